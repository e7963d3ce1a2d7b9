/*
 * Implements the shared helpers: typed configuration reads and writes over the ini_file layer,
 * file appends and sizes, loading a file in fixed blocks, and a few byte and version conversions.
 * ReadIniValue fetches one key's text with ReadIniString and converts it by TIniValueType.
 * WriteIniValue formats the value with IniTextOf, makes the folder, then hands the text to
 * WriteIniString. ReadIniValue, WriteIniValue, AppendToFile and FileSizeOf catch every exception
 * and report failure through their result, while CreateFolderPath and LoadFileBlocks throw.
 */
#include "common/funkce.h"

#include "common/ini_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <cstring>
#include <ios>
#include <optional>
#include <stdexcept>
#include <utility>

namespace {

int IntegerOr(const std::optional<QString>& text, int defaultValue) {
    bool ok = false;
    // Decimal only, after trimming: " 42 " gives 42, while "0x2A", "4.5" or a missing key fall
    // back to the default.
    const int value = text ? text->trimmed().toInt(&ok, 10) : 0;
    return ok ? value : defaultValue;
}

// Files written by a Czech Windows carry a decimal comma; we write a point and read either.
double FloatOr(const std::optional<QString>& text, double defaultValue) {
    if (!text) {
        return defaultValue;
    }
    bool ok = false;
    double value = text->trimmed().toDouble(&ok);
    if (!ok) {
        // The point form is tried first; "2,5" fails it and then reads as 2.5 once the comma is
        // swapped.
        value = text->trimmed().replace(u',', u'.').toDouble(&ok);
    }
    return ok ? value : defaultValue;
}

QString IniTextOf(TIniValueType type, const QVariant& value) {
    switch (type) {
    case TIniValueType::Integer:
        return QString::number(value.toLongLong());
    case TIniValueType::Float:
        // Shortest form that reads back to the same double, so 0.1 is stored as "0.1".
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    case TIniValueType::Boolean:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case TIniValueType::Text:
        break;
    }
    return value.toString();
}

} // namespace

QVariant ReadIniValue(const QString& iniFile, const QString& section, const QString& key, TIniValueType type,
                      const QVariant& defaultValue) {
    try {
        const std::optional<QString> text = ReadIniString(iniFile, section, key);
        switch (type) {
        case TIniValueType::Integer:
            return IntegerOr(text, defaultValue.toInt());
        case TIniValueType::Float:
            return FloatOr(text, defaultValue.toDouble());
        case TIniValueType::Boolean:
            // A boolean goes through the integer path: "2" is true, "0" is false, and "yes" falls
            // back to the default.
            return IntegerOr(text, defaultValue.toBool() ? 1 : 0) != 0;
        case TIniValueType::Text:
            return text.value_or(defaultValue.toString());
        }
    } catch (...) {
        // A configuration read falls back to the default, whatever went wrong.
    }
    return defaultValue;
}

bool WriteIniValue(const QString& iniFile, const QString& section, const QString& key, TIniValueType type,
                   const QVariant& value) noexcept {
    try {
        const QString folder = QFileInfo(iniFile).absolutePath();
        if (!FolderExists(folder)) {
            CreateFolderPath(folder);
        }
        return WriteIniString(iniFile, section, key, IniTextOf(type, value));
    } catch (...) {
        return false;
    }
}

bool AppendToFile(const QString& filePath, const QByteArray& bytes) noexcept {
    try {
        const QFileInfo info(filePath);
        // The folder is checked only when the file is missing.
        if (!info.exists() && !FolderExists(info.absolutePath())) {
            CreateFolderPath(info.absolutePath());
        }
        QFile file(filePath);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
            return false;
        }
        // A short write or a failed flush is reported as failure, though bytes already written
        // stay in the file.
        return file.write(bytes) == bytes.size() && file.flush();
    } catch (...) {
        return false;
    }
}

bool CreateFolderPath(const QString& folderPath) {
    if (folderPath.isEmpty()) {
        throw std::invalid_argument("Unable to create directory");
    }
    return QDir().mkpath(folderPath);
}

bool FolderExists(const QString& path) {
    return QFileInfo(path).isDir();
}

std::int64_t FileSizeOf(const QString& filePath) noexcept {
    try {
        QFile file(filePath);
        if (QFileInfo(filePath).isDir() || !file.open(QIODevice::ReadOnly)) {
            return -1;
        }
        return file.size();
    } catch (...) {
        return -1;
    }
}

void LoadFileBlocks(TBlockList& blocks, int blockSize, const QString& filePath) {
    if (blockSize < 1) {
        throw std::invalid_argument("LoadFileBlocks: block size below 1");
    }
    if (!QFileInfo::exists(filePath)) {
        return;
    }
    QFile file(filePath);
    if (QFileInfo(filePath).isDir() || !file.open(QIODevice::ReadOnly)) {
        throw std::ios_base::failure("Unable to open " + filePath.toStdString());
    }
    for (;;) {
        QByteArray block = file.read(blockSize);
        // A short block is the end of the file only when nothing failed: an image cut short by a read
        // error must not pass for a complete one.
        if (file.error() != QFileDevice::NoError) {
            throw std::ios_base::failure("Unable to read " + filePath.toStdString());
        }
        // Example: a 300-byte file with block size 128 yields two blocks and drops the last 44
        // bytes. A file of exactly 256 bytes also yields two, since the third read returns
        // nothing.
        if (block.size() < blockSize) {
            return;
        }
        blocks.push_back(std::move(block));
    }
}

void FreeBlockList(TBlockList& blocks) {
    blocks.clear();
}

void CopyBytes(const void* source, void* destination, std::size_t count) {
    // A zero count never reaches memmove, so empty or null ranges are not touched.
    if (count > 0) {
        std::memmove(destination, source, count);
    }
}

std::uint32_t ReadUInt24(const std::uint8_t* bytes) {
    // The caller must supply three readable bytes. Example: 0x34 0x12 0x01 gives 0x011234.
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16;
}

int VersionNumberOf(const QString& text) {
    bool ok = false;
    // "1.05" becomes "105", giving 105; "v1.2" becomes "v12", which is not a number, giving 0.
    const int number = text.left(4).remove(u'.').toInt(&ok, 10);
    return ok ? number : 0;
}
