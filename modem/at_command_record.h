#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// A user AT command as the modem-link unit keeps it: byte 1 the length of the text plus CR LF, the text,
// CR, LF, 2, and a check byte that makes everything after byte 1 add up to 0. The unit keeps 32 bytes per
// command (two 16-byte entries), the rest zero; no command is 32 zero bytes.
namespace at_record {

inline constexpr int kStoredBytes = 32;
// A longer text gives a record over the stored 32 bytes, and the unit would lose its end. It limits what the
// operator types; a unit set up otherwise may hold a longer text, which is shown and kept as it is.
inline constexpr int kMaxCommandLength = kStoredBytes - 5;

} // namespace at_record

// At least two characters, "AT" first: a text the unit can keep as a command.
bool IsATCommand(const QByteArray& text);

// A command as the operator gives it, in the dialog or on the command line, as the unit will keep it: upper
// case, empty for no command. Nothing unless it is empty or an AT command of at most kMaxCommandLength
// printable ASCII characters (0x20-0x7E): the modem reads ASCII, and any other character would reach it as
// something else.
std::optional<QByteArray> TypedATCommand(const QString& text);

// The record of a command text (upper case, "AT" first, at most kMaxCommandLength bytes).
QByteArray BuildATRecord(const QByteArray& command);

// Checks a record read from the unit and trims it to its own length: true for a well-formed one. A record
// too short for the length it gives (or without one) is left as it is; one whose text does not begin with
// "AT" becomes empty. The text is taken in upper case (letters a-z only, the check byte untouched).
bool ValidateATRecord(QByteArray& record);

// The command text of a record (without CR LF), cut where the record ends: a length byte may promise more
// than the record holds.
QByteArray ATRecordText(const QByteArray& record);

// The 32 bytes the unit keeps for a record: what lies past them is lost, what is missing is zero.
QByteArray StoredATRecord(const QByteArray& record);

// The letters a-z in upper case, every other byte or character as it is.
QByteArray AsciiUpper(QByteArray text);
