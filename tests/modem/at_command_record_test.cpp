/*
 * Checks the 32-byte AT command record: building it from a command, validating and trimming what
 * the unit reads back, cutting out its text, vetting a command the operator types, and padding or
 * cutting a record for storage. The simulator's own record builder serves as a second reference,
 * and most tests run tables of cases in a loop.
 */
#include "modem/at_command_record.h"

#include "simulator/family_config.h"

#include <gtest/gtest.h>

namespace {

// Copies the simulator's separately built record into a QByteArray so it compares directly with
// BuildATRecord's output.
QByteArray Record(std::string_view command) {
    const std::vector<std::uint8_t> record = AtCommandRecord(command);
    return QByteArray(reinterpret_cast<const char*>(record.data()), static_cast<qsizetype>(record.size()));
}

// As the unit hands a record back: its 32 bytes, zero after the record.
QByteArray Stored(QByteArray record) {
    record.append(32 - record.size(), '\0');
    return record;
}

TEST(ATRecord, IsLengthTextLineEndMarkAndCheckByte) {
    // The length byte 5 counts the three letters and CR LF; the mark and check byte follow, so a
    // record is its text plus five bytes.
    EXPECT_EQ(BuildATRecord("ATZ"), QByteArray("\x05"
                                               "ATZ\r\n\x02\xF8",
                                               8));
    // The simulated unit builds its records on its own; the longest command still fits the unit's 32 bytes.
    const QByteArray longest = "AT&F&C1&D2S0=1X4M0L0E0Q0V1W2";
    ASSERT_EQ(longest.size(), 28);
    // 27 letters make 27 + 5 = 32 bytes exactly, while the 28-letter command would need 33.
    const QByteArray fitting = longest.left(at_record::kMaxCommandLength);
    EXPECT_EQ(BuildATRecord(fitting), Record(fitting.toStdString()));
    EXPECT_EQ(BuildATRecord(fitting).size(), at_record::kStoredBytes);
    EXPECT_GT(BuildATRecord(longest).size(), at_record::kStoredBytes) << "why the fields stop at 27";
}

TEST(ATRecord, ValidationTrimsAWellFormedRecordAndRefusesTheRest) {
    struct Case {
        const char* what;
        QByteArray read;
        QByteArray after;
        bool valid;
    };
    // Lowers the six text bytes after the length byte but leaves the check byte as it was computed
    // for the upper-case text.
    const QByteArray lowerCase = [] {
        QByteArray record = Record("ATS0=1");
        record.replace(1, 6, "ats0=1");
        return record;
    }();
    const Case cases[] = {
        {"a record with its padding", Stored(Record("ATZ")), Record("ATZ"), true},
        // Its check byte is the letter a: only the text is taken in upper case.
        {"a text in lower case", Stored(lowerCase), Record("ATS0=1"), true},
        {"no command", QByteArray(32, '\0'), QByteArray(32, '\0'), false},
        {"nothing read", QByteArray(), QByteArray(), false},
        {"a length byte past the record", Stored(Record("ATZ")).replace(0, 1, "\x1E"),
         Stored(Record("ATZ")).replace(0, 1, "\x1E"), false},
        {"a text that is no AT command", Stored(Record("XYZ")), QByteArray(), false},
        {"an empty text with AT past its end",
         Stored(QByteArray("\x02"
                           "AT\r\n\x02\x00",
                           6)),
         QByteArray(), false},
    };
    // Validation works in place, so a copy is passed and each case also checks the record it
    // leaves behind: trimmed, untouched or emptied.
    for (const Case& c : cases) {
        QByteArray record = c.read;
        EXPECT_EQ(ValidateATRecord(record), c.valid) << c.what;
        EXPECT_EQ(record, c.after) << c.what;
    }
}

TEST(ATRecord, TheTextIsCutWhereTheRecordEnds) {
    EXPECT_EQ(ATRecordText(Record("ATZ")), QByteArray("ATZ"));
    // The length 0x20 asks for more than the nine bytes present, so all nine come back.
    EXPECT_EQ(ATRecordText(QByteArray("\x20"
                                      "ATDT12345",
                                      10)),
              QByteArray("ATDT12345"));
    // A length byte of 1 gives no text at all.
    EXPECT_EQ(ATRecordText(QByteArray("\x01"
                                      "AT",
                                      3)),
              QByteArray());
    EXPECT_EQ(ATRecordText(QByteArray()), QByteArray());
}

// The one rule for a command the operator gives, in the dialog and on the command line alike.
TEST(ATRecord, ATypedCommandIsPrintableAsciiAtFirstAndFitsTheRecord) {
    struct Case {
        QString typed;
        std::optional<QByteArray> command;
    };
    // An empty entry yields an empty command rather than none; anything else must start with AT,
    // keep to printable ASCII from space to tilde and stay within 27 characters, and its lower
    // case is raised.
    const Case cases[] = {
        {"", QByteArray()},
        {"ats0=2", QByteArray("ATS0=2")},
        {"AT", QByteArray("AT")},
        {"AT &~", QByteArray("AT &~")},
        {QString(27, u'A').replace(1, 1, u'T'), QByteArray(27, 'A').replace(1, 1, "T")},
        {QString(28, u'A').replace(1, 1, u'T'), std::nullopt},
        {"A", std::nullopt},
        {" AT", std::nullopt},
        {"XYZ", std::nullopt},
        {QStringLiteral("ATDTž"), std::nullopt},
        {QStringLiteral("ATé"), std::nullopt},
        {"AT\t1", std::nullopt},
        {"AT\x7F", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TypedATCommand(c.typed), c.command) << c.typed.toStdString();
    }
}

TEST(ATRecord, IsStoredInThirtyTwoBytes) {
    EXPECT_EQ(StoredATRecord(QByteArray()), QByteArray(32, '\0'));
    EXPECT_EQ(StoredATRecord(Record("ATZ")), Stored(Record("ATZ")));
    // An oversized input is cut to its first 32 bytes rather than refused.
    EXPECT_EQ(StoredATRecord(QByteArray(40, 'x')), QByteArray(32, 'x'));
}

} // namespace
