#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_targets.h"

#include "modem/at_command_record.h"
#include "modem/settings_count.h"

#include <QString>

// A user AT command record as the unit may send it, and a count as the operator may type it. A record the
// check accepts is exactly as long as its length byte says and holds an "AT" command; a rejected one is left
// alone or emptied; the text of any record lies inside it; what the unit keeps is always 32 bytes. A command
// the dialog would build passes the check and reads back as typed.
int FuzzModemSettings(const std::uint8_t* data, std::size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    QByteArray record = input;
    if (ValidateATRecord(record)) {
        KDT_FUZZ_CHECK(record.size() == static_cast<unsigned char>(record.front()) + 3);
        KDT_FUZZ_CHECK(IsATCommand(ATRecordText(record)));
    } else {
        KDT_FUZZ_CHECK(record.isEmpty() || record == input);
    }
    KDT_FUZZ_CHECK(ATRecordText(input).size() < qMax<qsizetype>(input.size(), 1));
    KDT_FUZZ_CHECK(StoredATRecord(input).size() == at_record::kStoredBytes);

    const QByteArray command = AsciiUpper(input.left(at_record::kMaxCommandLength));
    if (IsATCommand(command)) {
        QByteArray built = BuildATRecord(command);
        KDT_FUZZ_CHECK(built.size() <= at_record::kStoredBytes);
        KDT_FUZZ_CHECK(ValidateATRecord(built));
        KDT_FUZZ_CHECK(ATRecordText(built) == command);
        unsigned sum = 0;
        for (qsizetype i = 1; i < built.size(); ++i) {
            sum += static_cast<unsigned char>(built[i]);
        }
        KDT_FUZZ_CHECK((sum & 0xFFu) == 0);
    }

    const QString typed = QString::fromUtf8(input);
    if (const auto count = SettingsCountFromText(typed)) {
        bool ok = false;
        KDT_FUZZ_CHECK(typed.toUInt(&ok) == *count && ok);
    }
    return 0;
}
