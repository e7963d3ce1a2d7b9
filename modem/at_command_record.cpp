/*
 * Builds, checks, reads and pads the unit's AT command records. BuildATRecord writes the length
 * byte, text, CR LF, end byte and check byte. ValidateATRecord, ATRecordText and StoredATRecord
 * read records back through that same length byte.
 */
#include "modem/at_command_record.h"

#include "modem/at_reply.h"

#include <algorithm>

namespace {

constexpr char kCr = 13;
constexpr char kLf = 10;
// The byte every record carries after its CR LF.
constexpr char kRecordEnd = 2;
// Byte 1 counts the text and CR LF; the whole record adds the length byte, the end byte and the check byte.
constexpr int kLengthOverText = 2;
constexpr int kRecordOverLength = 3;

// Read unsigned, so a byte above 127 counts up to 255 rather than negative; callers rule out an
// empty record first.
int LengthByte(const QByteArray& record) {
    return static_cast<unsigned char>(record.front());
}
int RecordLength(const QByteArray& record) {
    return LengthByte(record) + kRecordOverLength;
}

} // namespace

bool IsATCommand(const QByteArray& text) {
    return text.startsWith(at_command::kPrefix);
}

std::optional<QByteArray> TypedATCommand(const QString& text) {
    // Checked on the QString before toLatin1, so no character can be replaced in the conversion.
    const bool printable = std::ranges::all_of(text, [](QChar c) { return c >= u' ' && c <= u'~'; });
    if (!printable || text.size() > at_record::kMaxCommandLength) {
        return std::nullopt;
    }
    const QByteArray command = AsciiUpper(text.toLatin1());
    if (!command.isEmpty() && !IsATCommand(command)) {
        return std::nullopt;
    }
    return command;
}

QByteArray BuildATRecord(const QByteArray& command) {
    QByteArray record;
    record.append(static_cast<char>(command.size() + kLengthOverText));
    record.append(command);
    record.append(kCr).append(kLf).append(kRecordEnd);
    unsigned sum = 0;
    // Example: "AT" gives 04 41 54 0D 0A 02; the bytes after the length byte sum to 0xAE, so the
    // check byte is 0x52 and the sum from byte 1 on is 0x100, 0 modulo 256.
    for (qsizetype i = 1; i < record.size(); ++i) {
        sum += static_cast<unsigned char>(record[i]);
    }
    record.append(static_cast<char>((0u - sum) & 0xFFu));
    return record;
}

bool ValidateATRecord(QByteArray& record) {
    // Example: a length byte of 6 needs 9 bytes; a shorter record fails here unchanged, and a
    // longer one is cut to 9 below.
    if (record.isEmpty() || LengthByte(record) < kLengthOverText || record.size() < RecordLength(record)) {
        return false;
    }
    const int textLength = LengthByte(record) - kLengthOverText;
    // Only the text changes case; the check byte is not recomputed.
    record.replace(1, textLength, AsciiUpper(record.mid(1, textLength)));
    // The text alone: an empty one followed by "AT" in the bytes past it is no command.
    if (!IsATCommand(record.mid(1, textLength))) {
        record.clear();
        return false;
    }
    record.truncate(RecordLength(record));
    return true;
}

QByteArray ATRecordText(const QByteArray& record) {
    if (record.isEmpty()) {
        return {};
    }
    // A length byte of 0 or 1 gives an empty text.
    const int textLength = std::max(LengthByte(record) - kLengthOverText, 0);
    return record.mid(1, textLength);
}

QByteArray StoredATRecord(const QByteArray& record) {
    QByteArray stored = record.left(at_record::kStoredBytes);
    stored.append(at_record::kStoredBytes - stored.size(), '\0');
    return stored;
}

QByteArray AsciiUpper(QByteArray text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return text;
}
