#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <cstddef>
#include <cstdint>
#include <vector>

// The helper routines every part of the tool shares: configuration values, files and folders, and a few
// conversions.

// --- Configuration values ---

enum class TIniValueType { Integer = 0, Text = 1, Float = 2, Boolean = 3 };

// The key's value as that type (int, QString, double, bool), or the default converted to it when the file,
// the section or the key is missing or the text is no number of that type. A boolean is an integer that is
// not 0. Opens the file for this one key and closes it. Never throws.
QVariant ReadIniValue(const QString& iniFile, const QString& section, const QString& key, TIniValueType type,
                      const QVariant& defaultValue);

// Stores the value as text (integers in decimal, booleans as 1 and 0, numbers with a point), creating the
// folder, the file and the section as needed. A failed write changes nothing and is not reported beyond the
// result: no caller's sequence may be cut off half-way by it. Never throws.
bool WriteIniValue(const QString& iniFile, const QString& section, const QString& key, TIniValueType type,
                   const QVariant& value) noexcept;

// --- Files and folders ---

// Appends the bytes in one write, creating the file and its missing folders first. False on any failure;
// never throws.
bool AppendToFile(const QString& filePath, const QByteArray& bytes) noexcept;

// Creates the folder and its missing parents from the top down; true when the folder exists afterwards.
// A failure to create is not otherwise reported. An empty path is misuse and throws std::invalid_argument.
bool CreateFolderPath(const QString& folderPath);

bool FolderExists(const QString& path);

// Size in bytes, or -1 when the file cannot be opened. Never throws.
std::int64_t FileSizeOf(const QString& filePath) noexcept;

using TBlockList = std::vector<QByteArray>;

// Appends the file's complete blocks of blockSize bytes to the list, in file order; a last incomplete block
// is left out. A missing file leaves the list as it was. A file that exists but cannot be opened or read
// throws std::ios_base::failure; a block size below 1 throws std::invalid_argument.
void LoadFileBlocks(TBlockList& blocks, int blockSize, const QString& filePath);

void FreeBlockList(TBlockList& blocks);

// --- Conversions ---

// Overlapping ranges are allowed.
void CopyBytes(const void* source, void* destination, std::size_t count);

// Three bytes, least significant first.
std::uint32_t ReadUInt24(const std::uint8_t* bytes);

// The first four characters with their dots removed, as a decimal number ("2.12a" gives 212); 0 when that is
// not a number.
int VersionNumberOf(const QString& text);
