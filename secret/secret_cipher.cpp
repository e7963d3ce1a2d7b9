#include "secret/secret_cipher.h"

#include "common/cp1250.h"
#include "secret/sha1.h"
#include "secret/twofish.h"

namespace {

// Fixed in every installed copy of the tool: changing it makes every stored password unreadable.
const QByteArray kPassPhrase = QByteArrayLiteral("KVMR");

// A fresh cipher per call, so each text starts from the initialisation vector and no chaining state
// outlives the call.
template <class Operation> QByteArray WithSecretCipher(Operation operation) {
    TTwofish cipher;
    cipher.SetKeyFromPassphrase(kPassPhrase, HashClassOf<TSha1>());
    QByteArray result = operation(cipher);
    cipher.WipeKey();
    return result;
}

} // namespace

QString EncryptSecret(const QString& password) {
    const QByteArray plain = UnicodeToCp1250(password);
    return QString::fromLatin1(WithSecretCipher([&](TTwofish& cipher) { return cipher.EncryptText(plain); }));
}

QString DecryptSecret(const QString& text) {
    const QByteArray stored = UnicodeToCp1250(text);
    return Cp1250ToUnicode(WithSecretCipher([&](TTwofish& cipher) { return cipher.DecryptText(stored); }));
}
