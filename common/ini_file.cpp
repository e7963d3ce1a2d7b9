#include "common/ini_file.h"

#include "common/cp1250.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <vector>

namespace {

constexpr char kCommentMark = ';';
constexpr char kKeyValueSeparator = '=';
const QByteArray kDefaultLineEnd = QByteArrayLiteral("\r\n");
// Notepad may put one in front of a hand-edited file; it must not hide the first section header.
const QByteArray kUtf8ByteOrderMark = QByteArrayLiteral("\xEF\xBB\xBF");
const QByteArray kUtf16LeByteOrderMark = QByteArrayLiteral("\xFF\xFE");
const QByteArray kUtf16BeByteOrderMark = QByteArrayLiteral("\xFE\xFF");

// The code page is what the tool writes; the others are what an editor may have saved the file in. A file
// in UTF-16 is worked on as UTF-8 and saved in its own encoding again.
enum class IniEncoding { Cp1250, Utf8, Utf16Le, Utf16Be };

bool IsValidUtf8(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(bytes);
    return !decoder.hasError();
}

// A file with text beyond ASCII that reads as valid UTF-8 is UTF-8: Czech letters in code page 1250 never
// form valid UTF-8 sequences in real words, and reading UTF-8 as the code page would garble every one.
IniEncoding EncodingOf(const QByteArray& content) {
    if (content.startsWith(kUtf16LeByteOrderMark)) {
        return IniEncoding::Utf16Le;
    }
    if (content.startsWith(kUtf16BeByteOrderMark)) {
        return IniEncoding::Utf16Be;
    }
    const bool beyondAscii = std::any_of(content.begin(), content.end(), [](char c) { return c < 0; });
    return content.startsWith(kUtf8ByteOrderMark) || (beyondAscii && IsValidUtf8(content))
               ? IniEncoding::Utf8
               : IniEncoding::Cp1250;
}

QByteArray FileBytes(const QByteArray& working, IniEncoding encoding) {
    if (encoding != IniEncoding::Utf16Le && encoding != IniEncoding::Utf16Be) {
        return working;
    }
    QStringEncoder encoder(encoding == IniEncoding::Utf16Le ? QStringEncoder::Utf16LE
                                                            : QStringEncoder::Utf16BE,
                           QStringEncoder::Flag::WriteBom);
    return encoder(QString::fromUtf8(working));
}

// The bytes the lines are parsed in: the file itself, or a UTF-16 file as UTF-8 without its byte order
// mark, which goes back in front when the file is written. Nothing when a UTF-16 file would not be written
// back as it was (an odd byte, a lone surrogate): its undecodable parts would be lost.
std::optional<QByteArray> WorkingBytes(const QByteArray& content, IniEncoding encoding) {
    if (encoding != IniEncoding::Utf16Le && encoding != IniEncoding::Utf16Be) {
        return content;
    }
    QStringDecoder decoder(encoding == IniEncoding::Utf16Le ? QStringDecoder::Utf16LE
                                                            : QStringDecoder::Utf16BE);
    const QByteArray working = QString(decoder(content)).toUtf8();
    if (FileBytes(working, encoding) != content) {
        return std::nullopt;
    }
    return working;
}

QString TextOf(const QByteArray& bytes, IniEncoding encoding) {
    return encoding == IniEncoding::Cp1250 ? Cp1250ToUnicode(bytes) : QString::fromUtf8(bytes);
}

QByteArray BytesOf(const QString& text, IniEncoding encoding) {
    return encoding == IniEncoding::Cp1250 ? UnicodeToCp1250(text) : text.toUtf8();
}

struct Line {
    QByteArray text;
    QByteArray end; // "\r\n", "\n", or empty for a last line without a line end
};

enum class LineKind { Other, Section, Key };

struct ParsedLine {
    LineKind kind = LineKind::Other;
    QByteArray name;
    QByteArray value;
};

std::vector<Line> SplitLines(const QByteArray& content) {
    std::vector<Line> lines;
    qsizetype pos = 0;
    while (pos < content.size()) {
        const qsizetype newline = content.indexOf('\n', pos);
        if (newline < 0) {
            lines.push_back({content.mid(pos), {}});
            break;
        }
        qsizetype textEnd = newline;
        if (textEnd > pos && content[textEnd - 1] == '\r') {
            --textEnd;
        }
        lines.push_back({content.mid(pos, textEnd - pos), content.mid(textEnd, newline + 1 - textEnd)});
        pos = newline + 1;
    }
    return lines;
}

QByteArray JoinLines(const std::vector<Line>& lines) {
    QByteArray content;
    for (const Line& line : lines) {
        content += line.text;
        content += line.end;
    }
    return content;
}

ParsedLine Parse(const QByteArray& text, bool firstLine) {
    QByteArray trimmed = text.trimmed();
    if (firstLine && trimmed.startsWith(kUtf8ByteOrderMark)) {
        trimmed = trimmed.mid(kUtf8ByteOrderMark.size()).trimmed();
    }
    if (trimmed.startsWith('[')) {
        const qsizetype close = trimmed.indexOf(']');
        return {LineKind::Section, (close < 0 ? trimmed.mid(1) : trimmed.mid(1, close - 1)).trimmed(), {}};
    }
    const qsizetype separator = trimmed.indexOf(kKeyValueSeparator);
    if (trimmed.startsWith(kCommentMark) || separator < 0) {
        return {};
    }
    return {LineKind::Key, trimmed.left(separator).trimmed(), trimmed.mid(separator + 1).trimmed()};
}

bool SameName(const QByteArray& stored, const QString& wanted, IniEncoding encoding) {
    return TextOf(stored, encoding).compare(wanted.trimmed(), Qt::CaseInsensitive) == 0;
}

bool IsQuoted(const QString& value) {
    return value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
           value.back() == value.front();
}

QString Unquoted(const QString& value) {
    return IsQuoted(value) ? value.mid(1, value.size() - 2) : value;
}

// Blanks around a value, or quotes enclosing it, would be lost on reading; quoted, the value reads back as
// it was written, here and by Windows alike.
QByteArray StoredValue(const QString& value, IniEncoding encoding) {
    const QByteArray bytes = BytesOf(value, encoding);
    return value != value.trimmed() || IsQuoted(value) ? '"' + bytes + '"' : bytes;
}

bool HasLineBreak(const QString& text) {
    return text.contains(u'\r') || text.contains(u'\n');
}

bool CanStore(const QString& section, const QString& key, const QString& value) {
    const QString trimmedKey = key.trimmed();
    return !section.trimmed().isEmpty() && !trimmedKey.isEmpty() && !HasLineBreak(section) &&
           !HasLineBreak(key) && !HasLineBreak(value) && !section.contains(u']') &&
           !trimmedKey.contains(QChar(kKeyValueSeparator)) && !trimmedKey.startsWith(QChar(kCommentMark)) &&
           !trimmedKey.startsWith(u'[');
}

// The key keeps its spelling and the blanks around "=" as the file had them; only the value changes.
QByteArray WithValueReplaced(const QByteArray& keyLine, const QByteArray& value) {
    qsizetype start = keyLine.indexOf(kKeyValueSeparator) + 1;
    while (start < keyLine.size() && (keyLine[start] == ' ' || keyLine[start] == '\t')) {
        ++start;
    }
    return keyLine.left(start) + value;
}

QByteArray LineEndOf(const std::vector<Line>& lines) {
    for (const Line& line : lines) {
        if (!line.end.isEmpty()) {
            return line.end;
        }
    }
    return kDefaultLineEnd;
}

// Windows refuses to replace a file marked read-only, whoever asks, and so do we: its owner locked the
// settings on purpose, though the folder would let us swap a new file in (and root may write anything).
bool IsMarkedReadOnly(const QString& iniFile) {
    constexpr QFileDevice::Permissions kAnyWrite =
        QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    return !(QFile::permissions(iniFile) & kAnyWrite) || !QFileInfo(iniFile).isWritable();
}

// The working bytes with the key set, in the encoding's bytes.
QByteArray WithValueIn(const QByteArray& working, IniEncoding encoding, const QString& section,
                       const QString& key, const QString& value) {
    std::vector<Line> lines = SplitLines(working);
    const QByteArray lineEnd = LineEndOf(lines);
    const QByteArray stored = StoredValue(value, encoding);
    const QByteArray keyLine = BytesOf(key.trimmed(), encoding) + kKeyValueSeparator + stored;

    std::optional<std::size_t> insertAfter; // the section header or its last key line
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const ParsedLine parsed = Parse(lines[i].text, i == 0);
        if (parsed.kind == LineKind::Section) {
            if (insertAfter) {
                break;
            }
            if (SameName(parsed.name, section, encoding)) {
                insertAfter = i;
            }
        } else if (parsed.kind == LineKind::Key && insertAfter) {
            if (SameName(parsed.name, key, encoding)) {
                lines[i].text = WithValueReplaced(lines[i].text, stored);
                return JoinLines(lines);
            }
            insertAfter = i;
        }
    }

    // A new line must not be glued onto a last line that has no line end.
    if (insertAfter) {
        if (lines[*insertAfter].end.isEmpty()) {
            lines[*insertAfter].end = lineEnd;
        }
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(*insertAfter + 1), Line{keyLine, lineEnd});
    } else {
        if (!lines.empty() && lines.back().end.isEmpty()) {
            lines.back().end = lineEnd;
        }
        lines.push_back({'[' + BytesOf(section.trimmed(), encoding) + ']', lineEnd});
        lines.push_back({keyLine, lineEnd});
    }
    return JoinLines(lines);
}

} // namespace

std::optional<QString> FindIniValue(const QByteArray& content, const QString& section, const QString& key) {
    const IniEncoding encoding = EncodingOf(content);
    bool inSection = false;
    bool firstLine = true;
    for (const Line& line : SplitLines(WorkingBytes(content, encoding).value_or(QByteArray()))) {
        const ParsedLine parsed = Parse(line.text, firstLine);
        firstLine = false;
        if (parsed.kind == LineKind::Section) {
            if (inSection) {
                return std::nullopt; // only the first of duplicate sections counts
            }
            inSection = SameName(parsed.name, section, encoding);
        } else if (parsed.kind == LineKind::Key && inSection && SameName(parsed.name, key, encoding)) {
            return Unquoted(TextOf(parsed.value, encoding));
        }
    }
    return std::nullopt;
}

std::optional<QByteArray> WithIniValue(const QByteArray& content, const QString& section, const QString& key,
                                       const QString& value) {
    if (!CanStore(section, key, value)) {
        return std::nullopt;
    }
    const IniEncoding encoding = EncodingOf(content);
    const std::optional<QByteArray> working = WorkingBytes(content, encoding);
    if (!working) {
        return std::nullopt;
    }
    const QByteArray updated = WithValueIn(*working, encoding, section, key, value);
    // Code page letters that happen to form UTF-8 would read back as other letters; the file is then UTF-8
    // throughout, and the value is written in UTF-8 too.
    if (encoding == IniEncoding::Cp1250 && EncodingOf(updated) != IniEncoding::Cp1250) {
        return WithValueIn(*working, IniEncoding::Utf8, section, key, value);
    }
    return FileBytes(updated, encoding);
}

bool IniFileUnreadable(const QString& iniFile) {
    QFile file(iniFile);
    return file.exists() && !file.open(QIODevice::ReadOnly);
}

std::optional<QString> ReadIniString(const QString& iniFile, const QString& section, const QString& key) {
    QFile file(iniFile);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    return FindIniValue(file.readAll(), section, key);
}

bool WriteIniString(const QString& iniFile, const QString& section, const QString& key,
                    const QString& value) {
    QByteArray content;
    QFile existing(iniFile);
    if (existing.exists()) {
        if (IsMarkedReadOnly(iniFile)) {
            return false;
        }
        // Never write back a file we could not read whole: every other key would be lost.
        if (!existing.open(QIODevice::ReadOnly)) {
            return false;
        }
        content = existing.readAll();
        if (existing.error() != QFileDevice::NoError) {
            return false;
        }
        existing.close();
    }
    const std::optional<QByteArray> updated = WithIniValue(content, section, key, value);
    if (!updated) {
        return false;
    }
    QSaveFile out(iniFile);
    // A folder we may not create files in still lets us rewrite a file we may write, as Windows would.
    out.setDirectWriteFallback(true);
    if (!out.open(QIODevice::WriteOnly) || out.write(*updated) != updated->size()) {
        return false;
    }
    // The file holds the stored device password: one we create is for its owner only; one that exists
    // keeps the permissions its owner gave it.
    if (!existing.exists()) {
        out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    return out.commit();
}
