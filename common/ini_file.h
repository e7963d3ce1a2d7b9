#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Our small INI module, with the semantics of the Windows private-profile calls that hand-written and
// Windows-written configuration files assume:
// - section and key names compare case-insensitively, with the blanks around them and around "=" ignored;
// - the first matching section and, within it, the first matching key count; later duplicates are kept but
//   never read or written;
// - lines starting with ";" are comments; lines that are neither a section, a key nor a comment are kept;
// - a value enclosed in matching single or double quotes is read without them; a value that would not read
//   back as written (blanks around it, or quotes of its own) is stored in double quotes;
// - a write changes the value of one line (or adds a line, or a section and a line) and keeps every other
//   byte, line ends included; new lines take the file's line end, CR LF for a new file;
// - values are stored in code page 1250; a file an editor saved in UTF-8 (recognised by its byte order mark,
//   or by text beyond ASCII that is valid UTF-8) or in UTF-16 with a byte order mark is read and written
//   in its own encoding.

// The pure text layer, on the bytes of a whole file.

// The value of the key, or nothing when the section or the key is missing.
std::optional<QString> FindIniValue(const QByteArray& content, const QString& section, const QString& key);

// The file with the key set to the value, or nothing when the names or the value cannot be stored on one
// line (a line break anywhere, "=" in the key, "]" in the section, an empty name): writing those would
// plant keys or sections the caller never meant. Nothing, too, for a UTF-16 file that does not decode
// cleanly: rewritten, its undecodable parts would be lost.
std::optional<QByteArray> WithIniValue(const QByteArray& content, const QString& section, const QString& key,
                                       const QString& value);

// The file layer: each call opens the file, does one key and closes it again.

// True when something stands at the path that cannot be read as a configuration file (a folder, a file
// the user may not read): every key then reads as missing, which the operator must be told.
bool IniFileUnreadable(const QString& iniFile);

// Nothing when the file cannot be read or the key is missing.
std::optional<QString> ReadIniString(const QString& iniFile, const QString& section, const QString& key);

// False, with the file left as it was, when the file is marked read-only or cannot be read back first, the
// names or value are unfit, or the new content cannot be written. The new content replaces the file in one
// step, so a failure half-way (disk full, a crash) never leaves a truncated configuration behind. Does not
// create folders.
bool WriteIniString(const QString& iniFile, const QString& section, const QString& key, const QString& value);
