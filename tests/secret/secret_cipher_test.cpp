/*
 * Tests EncryptSecret and DecryptSecret, which turn a password into Base64 text and back. Fixed
 * vectors pin the exact output. The other tests rely on output being deterministic and byte for
 * byte: equal passwords give equal texts, equal prefixes give equal cipher prefixes, and text
 * length follows Base64 alone. Decryption drops incomplete Base64 groups, and a text with foreign
 * characters becomes the empty password, without any exception.
 */
#include "common/cp1250.h"
#include "secret/base64.h"
#include "secret/secret_cipher.h"

#include <gtest/gtest.h>

namespace {

QString FromCp1250(const QByteArray& bytes) {
    return Cp1250ToUnicode(bytes);
}

// Base64 text is ASCII, so toLatin1 keeps it whole, and decoding it yields the raw cipher bytes
// for byte-level checks.
QByteArray CipherBytes(const QString& password) {
    return Base64DecodeText(EncryptSecret(password).toLatin1());
}

} // namespace

TEST(SecretCipher, KnownTextForms) {
    // Made by another implementation of the same construction (SHA-1, Twofish, CFB-8, Base64).
    const std::pair<QString, QString> vectors[] = {
        {QStringLiteral("a"), QStringLiteral("bQ==")},
        {QStringLiteral("heslo"), QStringLiteral("ZP7nC8k=")},
        {QStringLiteral("KDT350"), QStringLiteral("R2BPCjFr")},
        {QStringLiteral("12345678"), QStringLiteral("PRe+6+ZquIo=")},
        {QStringLiteral("abcdefghij"), QStringLiteral("bT4Y1CKKhzfhfA==")},
        {QStringLiteral("servis-KDT350"), QStringLiteral("f8RoBPfUhSdNzJYH/Q==")},
        {QStringLiteral("Příliš žluťoučký kůň"), QStringLiteral("XEQeuedwe7XBZboiYFnzayTZoT8=")},
    };
    for (const auto& [password, text] : vectors) {
        EXPECT_EQ(EncryptSecret(password), text) << password.toStdString();
        EXPECT_EQ(DecryptSecret(text), password) << text.toStdString();
    }
}

TEST(SecretCipher, TheEmptyPasswordIsTheEmptyText) {
    EXPECT_EQ(EncryptSecret(QString()), QString());
    EXPECT_EQ(DecryptSecret(QString()), QString());
}

TEST(SecretCipher, PasswordsRoundTrip) {
    QByteArray everyByte;
    // Starts at 1 because the byte 0 has its own rows below; each byte goes through CP1250 into
    // the QString.
    for (int b = 1; b < 256; ++b) {
        everyByte.append(static_cast<char>(b));
    }
    const std::pair<const char*, QString> passwords[] = {
        {"1 byte", QStringLiteral("x")},
        {"2 bytes", QStringLiteral("xy")},
        {"3 bytes", QStringLiteral("xyz")},
        {"4 bytes", QStringLiteral("1234")},
        {"5 bytes", QStringLiteral("12345")},
        {"6 bytes", QStringLiteral("123456")},
        {"7 bytes", QStringLiteral("1234567")},
        {"8 bytes, the login size", QStringLiteral("KDT350AB")},
        {"9 bytes", QStringLiteral("KDT350ABC")},
        {"10 bytes", QStringLiteral("0123456789")},
        {"Czech letters", QStringLiteral("ďábelské ódy Ř")},
        {"the byte 0 inside", QString::fromLatin1("a\0b", 3)},
        {"only the byte 0", QString(QChar(0))},
        {"40 bytes", QStringLiteral("Ab3").repeated(13) + QStringLiteral("x")},
        {"every byte above 0", FromCp1250(everyByte)},
    };
    for (const auto& [why, password] : passwords) {
        const QString text = EncryptSecret(password);
        EXPECT_EQ(DecryptSecret(text), password) << why;
    }
}

TEST(SecretCipher, TextLengthIsFourCharactersPerThreeBytes) {
    const std::tuple<int, int, const char*> rows[] = {
        {1, 4, "=="}, {2, 4, "="}, {3, 4, ""}, {4, 8, "=="}, {8, 12, "="}, {9, 12, ""}, {40, 56, "=="},
    };
    for (const auto& [bytes, characters, padding] : rows) {
        // Each password is that many copies of 'p'. The text length is 4 * ceil(bytes / 3): 40
        // bytes are 14 groups, 56 characters, and the single byte in the last group gives "==".
        const QString text = EncryptSecret(QString(bytes, QLatin1Char('p')));
        EXPECT_EQ(text.size(), characters) << bytes << " bytes";
        const qsizetype padStart = text.size() - static_cast<qsizetype>(std::strlen(padding));
        EXPECT_EQ(text.mid(padStart), QLatin1String(padding)) << bytes << " bytes";
        // The character before the padding must not be '=', so the padding is exactly as long as
        // expected.
        EXPECT_NE(text.at(padStart - 1), QLatin1Char('=')) << bytes << " bytes";
    }
}

TEST(SecretCipher, TheSamePasswordAlwaysGivesTheSameText) {
    EXPECT_EQ(EncryptSecret(QStringLiteral("heslo")), EncryptSecret(QStringLiteral("heslo")));
    EXPECT_NE(EncryptSecret(QStringLiteral("heslo")), EncryptSecret(QStringLiteral("hesla")));
}

TEST(SecretCipher, EqualPrefixesGiveEqualCiphertextPrefixes) {
    const QByteArray a = CipherBytes(QStringLiteral("KDT350-servis"));
    const QByteArray b = CipherBytes(QStringLiteral("KDT350-modem"));
    // The two passwords share their first 7 characters, so the first 7 cipher bytes agree, and
    // byte 7, the first that differs, changes.
    EXPECT_EQ(a.left(7), b.left(7));
    EXPECT_NE(a.at(7), b.at(7));
}

TEST(SecretCipher, ShortOrTruncatedTextsDropTheirIncompleteGroup) {
    // 6 bytes give 8 characters. 3 characters hold no whole group and decode to nothing. 6
    // characters hold one whole group, 3 bytes, plus 2 dropped characters.
    const QString full = EncryptSecret(QStringLiteral("123456")); // two whole groups
    EXPECT_EQ(DecryptSecret(full.left(3)), QString());
    EXPECT_EQ(DecryptSecret(full.left(1)), QString());
    EXPECT_EQ(DecryptSecret(full.left(6)), QStringLiteral("123"));
}

TEST(SecretCipher, AHandEditedTextYieldsSomethingAndNeverThrows) {
    const QString full = EncryptSecret(QStringLiteral("heslo123"));
    QString edited = full;
    // Swaps character 1 for another alphabet letter, so the text stays valid Base64 of the same
    // length.
    edited[1] = edited[1] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
    QString decrypted;
    EXPECT_NO_THROW(decrypted = DecryptSecret(edited));
    // Still 8 bytes, since only the bytes change, not their number.
    EXPECT_EQ(decrypted.size(), 8);
    EXPECT_NE(decrypted, QStringLiteral("heslo123"));
}

TEST(SecretCipher, ATextWithCharactersOutsideBase64IsTheEmptyPassword) {
    // A space, a carriage return, punctuation, a letter outside ASCII and a CJK character each
    // make the whole text decode to nothing.
    const QString rows[] = {
        QStringLiteral("ZP7n C8k="), QStringLiteral("ZP7nC8k=\r"),    QStringLiteral("heslo!"),
        QStringLiteral("ŽP7nC8k="),  QStringLiteral("ZP7n\u4E2D8k="),
    };
    for (const QString& text : rows) {
        EXPECT_EQ(DecryptSecret(text), QString()) << text.toStdString();
    }
}
