/*
 * Tests ReadIniValue and WriteIniValue, which read or change one key of an INI file and keep every
 * other byte, and IniFileUnreadable. The table kIniCases drives one test: each case gets a fresh
 * temporary folder and its own file, then either reads and checks that the file was not touched,
 * or writes and checks the exact bytes, whether the write was accepted, and that the value reads
 * back. Section and key names match regardless of case and blanks, the first of any duplicates
 * wins, and a write keeps the file's encoding and line-end style. Further tests cover typed
 * values, making folders, file permissions and places where nothing can be written.
 */
#include "common/funkce.h"
#include "common/ini_file.h"

#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace {

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// This default differs from every expected value in the table, the empty one included, so a read
// that falls back can be told apart from one that finds an empty value.
const QString kDefault = QStringLiteral("<default>");

// A file as Notepad saves it in "Unicode".
QByteArray Utf16LeFile(const QString& text) {
    QStringEncoder encoder(QStringEncoder::Utf16LE);
    // The UTF-16 little-endian byte order mark comes first, followed by the text without a mark of
    // its own.
    return QByteArrayLiteral("\xFF\xFE") + QByteArray(encoder(text));
}

// One access to one key of a file that holds `before` (no file at all when it is nothing). A read expects
// `expected` (nothing: the default); a write expects the file to hold `after` and, when accepted, to read
// the value back.
struct IniCase {
    const char* what;
    // No value here means that no file is written before the access.
    std::optional<QByteArray> before;
    const char* section;
    const char* key;
    // No value here makes the case a read; otherwise it is the text written.
    std::optional<QString> written;
    // No value here means the read must fall back to kDefault.
    std::optional<QString> expected;
    QByteArray after = {};
    // When false the write must be refused and the file left byte for byte as it was, so after
    // repeats before.
    bool accepted = true;
};

// The duplicate-section read gets the default because only the first [Modem] is searched, and that
// one has no Cislo. The duplicate-section write adds Volba to the first [Modem] and leaves the
// later Volba alone. A new key goes after the section's last key line, ahead of the blank line
// that separates sections. A missing line end on the last line is added before anything is
// appended. New text that the code page cannot hold, or whose code page bytes would also read as
// UTF-8, is written in UTF-8.
const IniCase kIniCases[] = {
    // Reads.
    {"CR LF and case differences",
     "[Komunikace]\r\nDelkaPaketu=52\r\n",
     "KOMUNIKACE",
     "delkapaketu",
     {},
     "52"},
    {"blanks around the key, =, and value",
     "[Program]\r\n  Cekej na vyzvu  =  1  \r\n",
     "Program",
     "Cekej na vyzvu",
     {},
     "1"},
    {"comment line that looks like the key",
     "[Program]\r\n;Zarizeni=5\r\nZarizeni=3\r\n",
     "Program",
     "Zarizeni",
     {},
     "3"},
    {"same key in two sections",
     "[Modem]\r\nCislo=555\r\n\r\n[ComPort]\r\nCislo=4\r\n",
     "ComPort",
     "Cislo",
     {},
     "4"},
    {"duplicate key: the first counts", "[Modem]\r\nCislo=1\r\nCislo=2\r\n", "Modem", "Cislo", {}, "1"},
    {"duplicate section: the first counts",
     "[Modem]\r\nVolba=Tonova\r\n[Modem]\r\nCislo=2\r\n",
     "Modem",
     "Cislo",
     {},
     std::nullopt},
    {"key before any section is in none", "Cislo=7\r\n[ComPort]\r\n", "ComPort", "Cislo", {}, std::nullopt},
    {"missing key", "[Modem]\r\nCislo=1\r\n", "Modem", "Heslo", {}, std::nullopt},
    {"missing file", std::nullopt, "Modem", "Cislo", {}, std::nullopt},
    {"empty value is a value", "[Modem]\r\nHeslo=\r\n", "Modem", "Heslo", {}, ""},
    {"no line end after the last line", "[Modem]\r\nVolba=Pulsni", "Modem", "Volba", {}, "Pulsni"},
    {"quotes around the value",
     "[Modem]\r\nATSettings=\"AT&F E0\"\r\n",
     "Modem",
     "ATSettings",
     {},
     "AT&F E0"},
    {"code page 1250 text",
     "[Program]\r\nAdresar=C:\\Zkou\x9Aka\\\r\n",
     "Program",
     "Adresar",
     {},
     QStringLiteral("C:\\Zkouška\\")},
    {"byte order mark before the first section",
     "\xEF\xBB\xBF[Komunikace]\r\nDelkaPaketu=26\r\n",
     "Komunikace",
     "DelkaPaketu",
     {},
     "26"},
    {"LF line ends", "[ComPort]\nCislo=3\n", "ComPort", "Cislo", {}, "3"},
    {"UTF-8 text",
     "[Program]\r\nAdresar=C:\\Zkouška\\\r\n",
     "Program",
     "Adresar",
     {},
     QStringLiteral("C:\\Zkouška\\")},
    {"UTF-16 with its byte order mark",
     Utf16LeFile(QStringLiteral("[Modem]\r\nVolba=Pulsni\r\n")),
     "Modem",
     "Volba",
     {},
     "Pulsni"},

    // Writes.
    {"value replaced, every other line kept",
     "; nastaveni\r\n[Komunikace]\r\nDelkaPaketu = 130\r\n\r\n[ComPort]\r\nCislo=1\r\n",
     "ComPort",
     "Cislo",
     "3",
     {},
     "; nastaveni\r\n[Komunikace]\r\nDelkaPaketu = 130\r\n\r\n[ComPort]\r\nCislo=3\r\n"},
    {"key keeps its spelling and blanks",
     "[comport]\r\n  CISLO = 1\r\n",
     "ComPort",
     "Cislo",
     "2",
     {},
     "[comport]\r\n  CISLO = 2\r\n"},
    {"key with blanks",
     "[Program]\r\nCekej na vyzvu=0\r\n",
     "Program",
     "Cekej na vyzvu",
     "1",
     {},
     "[Program]\r\nCekej na vyzvu=1\r\n"},
    {"new key after the section's last key",
     "[Program]\r\nZarizeni=0\r\n\r\n[Modem]\r\nPouzit=1\r\n",
     "Program",
     "Adresar",
     "C:\\x\\",
     {},
     "[Program]\r\nZarizeni=0\r\nAdresar=C:\\x\\\r\n\r\n[Modem]\r\nPouzit=1\r\n"},
    {"new section after a last line without line end",
     "[Modem]\r\nPouzit=1",
     "Program",
     "Zarizeni",
     "2",
     {},
     "[Modem]\r\nPouzit=1\r\n[Program]\r\nZarizeni=2\r\n"},
    {"new key after a last line without line end",
     "[Modem]\r\nPouzit=1",
     "Modem",
     "Cislo",
     "123",
     {},
     "[Modem]\r\nPouzit=1\r\nCislo=123\r\n"},
    {"duplicate key: the first is written",
     "[Modem]\r\nCislo=1\r\nCislo=2\r\n",
     "Modem",
     "Cislo",
     "9",
     {},
     "[Modem]\r\nCislo=9\r\nCislo=2\r\n"},
    {"duplicate section: the first is written",
     "[Modem]\r\nCislo=1\r\n[Modem]\r\nVolba=Tonova\r\n",
     "Modem",
     "Volba",
     "Pulsni",
     {},
     "[Modem]\r\nCislo=1\r\nVolba=Pulsni\r\n[Modem]\r\nVolba=Tonova\r\n"},
    {"Czech text stored in code page 1250",
     std::nullopt,
     "Program",
     "Adresar",
     QStringLiteral("C:\\Zkouška\\"),
     {},
     "[Program]\r\nAdresar=C:\\Zkou\x9Aka\\\r\n"},
    {"UTF-8 file stays UTF-8",
     "[Program]\r\nAdresar=C:\\Zkouška\\\r\n",
     "Program",
     "Adresar",
     QStringLiteral("D:\\Měření\\"),
     {},
     "[Program]\r\nAdresar=D:\\Měření\\\r\n"},
    {"UTF-8 byte order mark: new Czech text in UTF-8",
     "\xEF\xBB\xBF[Modem]\r\nCislo=1\r\n",
     "Modem",
     "Volba",
     QStringLiteral("Tónová"),
     {},
     "\xEF\xBB\xBF[Modem]\r\nCislo=1\r\nVolba=Tónová\r\n"},
    {"UTF-16 file stays UTF-16",
     Utf16LeFile(QStringLiteral("[Modem]\r\nCislo=1\r\n")),
     "Modem",
     "Cislo",
     QStringLiteral("Měření"),
     {},
     Utf16LeFile(QStringLiteral("[Modem]\r\nCislo=Měření\r\n"))},
    {"UTF-16 with an odd byte is never rewritten: the byte would be lost",
     Utf16LeFile(QStringLiteral("[Modem]\r\nCislo=1\r\n")) + QByteArray(1, 'x'),
     "Modem",
     "Cislo",
     "2",
     {},
     Utf16LeFile(QStringLiteral("[Modem]\r\nCislo=1\r\n")) + QByteArray(1, 'x'),
     false},
    {"code page letters that would form UTF-8 are written in UTF-8",
     "[Program]\r\nZarizeni=0\r\n",
     "Program",
     "Adresar",
     QStringLiteral("ÉšÉš"),
     {},
     "[Program]\r\nZarizeni=0\r\nAdresar=ÉšÉš\r\n"},
    {"LF file gets LF lines",
     "[ComPort]\nCislo=1\n",
     "Modem",
     "Pouzit",
     "0",
     {},
     "[ComPort]\nCislo=1\n[Modem]\nPouzit=0\n"},
    {"blanks and quotes of the value survive",
     "[Modem]\r\nATSettings=x\r\n",
     "Modem",
     "ATSettings",
     QStringLiteral(" 'AT&F' "),
     {},
     "[Modem]\r\nATSettings=\" 'AT&F' \"\r\n"},
    {"line break in the value is refused",
     "[Modem]\r\nCislo=1\r\n",
     "Modem",
     "Cislo",
     QStringLiteral("1\r\n[ComPort]\r\nCislo=9"),
     {},
     "[Modem]\r\nCislo=1\r\n",
     false},
    {"= in the key is refused",
     "[Modem]\r\nCislo=1\r\n",
     "Modem",
     "Cislo=",
     "2",
     {},
     "[Modem]\r\nCislo=1\r\n",
     false},
};

} // namespace

TEST(IniFile, ReadsAndWritesOneKeyAsWindowsDoes) {
    for (const IniCase& c : kIniCases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString ini = dir.filePath(QStringLiteral("KDT350Update.ini"));
        // A case with no before bytes starts with no file at all.
        if (c.before) {
            WriteAll(ini, *c.before);
        }
        const QString section = QString::fromLatin1(c.section);
        const QString key = QString::fromLatin1(c.key);
        if (!c.written) {
            EXPECT_EQ(ReadIniValue(ini, section, key, TIniValueType::Text, kDefault).toString(),
                      c.expected.value_or(kDefault));
            // A read must never create or change the file, and a file that was never there must
            // still be missing, which ReadAll reports as empty.
            EXPECT_EQ(ReadAll(ini), c.before.value_or(QByteArray()));
            continue;
        }
        EXPECT_EQ(WriteIniValue(ini, section, key, TIniValueType::Text, *c.written), c.accepted);
        EXPECT_EQ(ReadAll(ini), c.after);
        if (c.accepted) {
            // The value must come back exactly. The case " 'AT&F' " is stored inside double
            // quotes, and the reader removes that one pair, so the blanks and single quotes
            // survive.
            EXPECT_EQ(ReadIniValue(ini, section, key, TIniValueType::Text, kDefault).toString(), *c.written);
        }
    }
}

TEST(IniFile, TypedValuesFallBackToTheDefaultWhenTheTextIsNoNumber) {
    struct Row {
        const char* text;
        TIniValueType type;
        QVariant defaultValue;
        QVariant expected;
    };
    // " -3 " gives -3 once trimmed; "12abc", "" and "99999999999", which is beyond int, give the
    // default. Any nonzero number is true, as "2" shows, and "ano" gives false. A comma works as
    // the decimal mark as well as a dot.
    const Row rows[] = {
        {"52", TIniValueType::Integer, 130, 52},       {" -3 ", TIniValueType::Integer, 130, -3},
        {"12abc", TIniValueType::Integer, 130, 130},   {"", TIniValueType::Integer, 130, 130},
        {"99999999999", TIniValueType::Integer, 1, 1}, {"1", TIniValueType::Boolean, false, true},
        {"0", TIniValueType::Boolean, true, false},    {"2", TIniValueType::Boolean, false, true},
        {"ano", TIniValueType::Boolean, false, false}, {"2.5", TIniValueType::Float, 0.0, 2.5},
        {"2,5", TIniValueType::Float, 0.0, 2.5},       {"x", TIniValueType::Float, 1.5, 1.5},
    };
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("KDT350Update.ini"));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        WriteAll(ini, QByteArray("[S]\r\nK=") + row.text + "\r\n");
        const QVariant value = ReadIniValue(ini, "S", "K", row.type, row.defaultValue);
        // The type is compared too, so an Integer read must return an int QVariant, and a fallback
        // keeps the type of the default.
        EXPECT_EQ(value.typeId(), row.expected.typeId());
        EXPECT_EQ(value, row.expected);
    }
}

TEST(IniFile, TypedValuesAreWrittenAsText) {
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("KDT350Update.ini"));
    EXPECT_TRUE(WriteIniValue(ini, "Komunikace", "DelkaPaketu", TIniValueType::Integer, 52));
    EXPECT_TRUE(WriteIniValue(ini, "Modem", "Pouzit", TIniValueType::Boolean, true));
    EXPECT_TRUE(WriteIniValue(ini, "Modem", "Ztlumit", TIniValueType::Boolean, false));
    EXPECT_TRUE(WriteIniValue(ini, "Modem", "Pomer", TIniValueType::Float, 2.5));
    // true is stored as 1, false as 0 and 2.5 as "2.5". With no file to copy from, CR LF is used,
    // and new sections follow each other in the order they were first written.
    EXPECT_EQ(ReadAll(ini),
              QByteArray("[Komunikace]\r\nDelkaPaketu=52\r\n[Modem]\r\nPouzit=1\r\nZtlumit=0\r\n"
                         "Pomer=2.5\r\n"));
}

TEST(IniFile, WriteCreatesTheMissingFolders) {
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("a/b/KDT350Update.ini"));
    // Both a and b are made before the file is written.
    EXPECT_TRUE(WriteIniValue(ini, "ComPort", "Cislo", TIniValueType::Integer, 4));
    EXPECT_EQ(ReadIniValue(ini, "ComPort", "Cislo", TIniValueType::Integer, 1).toInt(), 4);
}

// The file will hold the stored device password: a new one is its owner's alone, an existing one keeps
// what its owner set.
TEST(IniFile, ANewFileIsForItsOwnerOnlyAndAnExistingOneKeepsItsPermissions) {
    QTemporaryDir dir;
    const QString created = dir.filePath(QStringLiteral("new.ini"));
    ASSERT_TRUE(WriteIniValue(created, "Modem", "Heslo", TIniValueType::Text, QStringLiteral("ZP7nC8k=")));
    const QFileDevice::Permissions others =
        QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther;
    // A new file gives no read or write to group or others.
    EXPECT_EQ(QFile::permissions(created) & others, QFileDevice::Permissions());
    EXPECT_TRUE(QFile::permissions(created) & QFileDevice::ReadOwner);

    const QString existing = dir.filePath(QStringLiteral("existing.ini"));
    WriteAll(existing, "[ComPort]\r\nCislo=2\r\n");
    const QFileDevice::Permissions shared =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    ASSERT_TRUE(QFile::setPermissions(existing, shared));
    ASSERT_TRUE(WriteIniValue(existing, "Modem", "Heslo", TIniValueType::Text, QStringLiteral("ZP7nC8k=")));
    // The existing file keeps exactly the bits that were set: group and others can still read, and
    // nothing is added.
    EXPECT_EQ(QFile::permissions(existing) & (shared | others), shared);
}

// The tests run as root, whom file permissions do not stop; these obstacles stop anyone.
TEST(IniFile, UnwritablePlaceFailsSilentlyAndChangesNothing) {
    QTemporaryDir dir;

    // A folder standing where the file should be: its content must survive.
    const QString folderIni = dir.filePath(QStringLiteral("KDT350Update.ini"));
    ASSERT_TRUE(QDir().mkpath(folderIni));
    WriteAll(folderIni + QStringLiteral("/inside.txt"), "keep");
    EXPECT_FALSE(WriteIniValue(folderIni, "ComPort", "Cislo", TIniValueType::Integer, 4));
    EXPECT_TRUE(QFileInfo(folderIni).isDir());
    EXPECT_EQ(ReadAll(folderIni + QStringLiteral("/inside.txt")), QByteArray("keep"));
    EXPECT_EQ(ReadIniValue(folderIni, "ComPort", "Cislo", TIniValueType::Integer, 1).toInt(), 1);
    EXPECT_TRUE(IniFileUnreadable(folderIni));
    // A single entry in the temporary folder shows that the failed write left no temporary or
    // backup file behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size(), 1);

    // A regular file standing where the folder should be.
    const QString plain = dir.filePath(QStringLiteral("plain"));
    WriteAll(plain, "[ComPort]\r\nCislo=2\r\n");
    // The write fails because no folder can be made through a regular file, and that file keeps
    // its content.
    EXPECT_FALSE(WriteIniValue(plain + QStringLiteral("/KDT350Update.ini"), "ComPort", "Cislo",
                               TIniValueType::Integer, 4));
    EXPECT_EQ(ReadAll(plain), QByteArray("[ComPort]\r\nCislo=2\r\n"));
    EXPECT_FALSE(IniFileUnreadable(plain));
    // IniFileUnreadable is true only for something that exists and cannot be read as a file; a
    // readable file and a missing path both give false.
    EXPECT_FALSE(IniFileUnreadable(dir.filePath(QStringLiteral("none.ini"))));

    // A file its owner marked read-only, in a folder that would let a new file be swapped in.
    const QString locked = dir.filePath(QStringLiteral("locked.ini"));
    WriteAll(locked, "[ComPort]\r\nCislo=2\r\n");
    const QFileDevice::Permissions readOnly =
        QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    ASSERT_TRUE(QFile::setPermissions(locked, readOnly));
    // Even though the folder would let a new file replace this one, the write is refused, the
    // content stays, and no write bit is added.
    EXPECT_FALSE(WriteIniValue(locked, "ComPort", "Cislo", TIniValueType::Integer, 4));
    EXPECT_EQ(ReadAll(locked), QByteArray("[ComPort]\r\nCislo=2\r\n"));
    EXPECT_FALSE(QFile::permissions(locked) &
                 (QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther));
    EXPECT_EQ(ReadIniValue(locked, "ComPort", "Cislo", TIniValueType::Integer, 1).toInt(), 2);
}
