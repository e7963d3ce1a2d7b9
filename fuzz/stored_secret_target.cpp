#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_targets.h"

#include "common/cp1250.h"
#include "secret/base64.h"
#include "secret/secret_cipher.h"

#include <QByteArray>

// Whatever stands in the configuration file, decoding it never fails; and any password stored comes back as
// it was.
int FuzzStoredSecret(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    Base64DecodeText(bytes);
    DecryptSecret(QString::fromLatin1(bytes));
    const QString password = Cp1250ToUnicode(bytes);
    KDT_FUZZ_CHECK(DecryptSecret(EncryptSecret(password)) == password);
    return 0;
}
