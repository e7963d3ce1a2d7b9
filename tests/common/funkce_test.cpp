/*
 * Tests the shared helpers: reading version numbers from text, 24-bit little-endian reads, loading
 * a file as fixed-size blocks into a TBlockList, file sizes, making folder paths, appending to
 * files, and byte copies whose ranges overlap. Each test that touches files works in its own
 * QTemporaryDir, which is removed when the test ends. The local helpers write and read whole files
 * and build byte patterns for the block checks.
 */
#include "common/funkce.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>
#include <ios>
#include <stdexcept>

namespace {

QByteArray Pattern(int size) {
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i) {
        // i * 7 makes neighbouring bytes differ, and i / 256 shifts the pattern after each 256
        // bytes, so blocks taken from different offsets hold different bytes and a block read from
        // the wrong offset is caught.
        bytes[i] = static_cast<char>(i * 7 + i / 256);
    }
    return bytes;
}

void WriteAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    // A file that cannot be opened reads as empty, so a missing file compares equal to no content.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(Funkce, VersionNumberOf) {
    const struct {
        const char* text;
        int expected;
    } rows[] = {
        {"2.12", 212}, {"2.12 beta", 212}, {"12", 12},  {"1.2a", 0}, {"v2.1", 0},
        {"", 0},       {"12345", 1234},    {"..7.", 7}, {"....", 0},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(VersionNumberOf(QString::fromLatin1(row.text)), row.expected) << row.text;
    }
}

TEST(Funkce, ReadUInt24IsLittleEndian) {
    const struct {
        std::array<std::uint8_t, 3> bytes;
        std::uint32_t expected;
    } rows[] = {
        {{0x03, 0x00, 0x40}, 0x400003},
        {{0x00, 0x00, 0x00}, 0},
        {{0xFF, 0xFF, 0xFF}, 0xFFFFFF},
        {{0x01, 0x02, 0x80}, 0x800201},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(ReadUInt24(row.bytes.data()), row.expected);
    }
}

TEST(Funkce, LoadFileBlocksAppendsTheCompleteBlocksOnly) {
    const struct {
        int fileSize;
        int blockSize;
        std::size_t blocks;
    } rows[] = {
        {600, 256, 2}, {512, 256, 2}, {255, 256, 0}, {0, 256, 0}, {26, 13, 2},
    };
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("image.enc"));
    for (const auto& row : rows) {
        SCOPED_TRACE(row.fileSize);
        const QByteArray content = Pattern(row.fileSize);
        WriteAll(path, content);
        // The list starts with one entry, which shows that loading appends after what is there
        // rather than replacing it.
        TBlockList blocks{QByteArray("held before")};
        LoadFileBlocks(blocks, row.blockSize, path);
        ASSERT_EQ(blocks.size(), row.blocks + 1);
        EXPECT_EQ(blocks.front(), QByteArray("held before"));
        for (std::size_t i = 0; i < row.blocks; ++i) {
            // Entry i + 1 must hold blockSize bytes starting at i * blockSize, because entry 0 is
            // the one held before.
            EXPECT_EQ(blocks[i + 1], content.mid(static_cast<qsizetype>(i) * row.blockSize, row.blockSize));
        }
        // FreeBlockList empties the whole list, including the entry that was there before loading.
        FreeBlockList(blocks);
        EXPECT_TRUE(blocks.empty());
    }
}

TEST(Funkce, LoadFileBlocksFailures) {
    QTemporaryDir dir;
    TBlockList blocks;
    // A missing file throws nothing and adds nothing.
    LoadFileBlocks(blocks, 256, dir.filePath(QStringLiteral("missing.enc")));
    EXPECT_TRUE(blocks.empty());
    // Exists but cannot be opened as a file.
    EXPECT_THROW(LoadFileBlocks(blocks, 256, dir.path()), std::ios_base::failure);
    // The same folder path that throws an ios_base::failure with a block size of 256 throws
    // invalid_argument with 0, so the block size is checked before the file is opened.
    EXPECT_THROW(LoadFileBlocks(blocks, 0, dir.path()), std::invalid_argument);
    EXPECT_TRUE(blocks.empty());
}

TEST(Funkce, FileSizeOf) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("image.enc"));
    WriteAll(path, Pattern(600));
    EXPECT_EQ(FileSizeOf(path), 600);
    EXPECT_EQ(FileSizeOf(dir.filePath(QStringLiteral("missing.enc"))), -1);
    // Both a missing path and a folder give -1, so -1 cannot be mistaken for a real size.
    EXPECT_EQ(FileSizeOf(dir.path()), -1);
}

TEST(Funkce, CreateFolderPathCreatesTheMissingFoldersFromTheTop) {
    QTemporaryDir dir;
    const QString deep = dir.filePath(QStringLiteral("a/b/c/"));
    EXPECT_FALSE(FolderExists(deep));
    EXPECT_TRUE(CreateFolderPath(deep));
    EXPECT_TRUE(FolderExists(dir.filePath(QStringLiteral("a/b/c"))));
    EXPECT_TRUE(CreateFolderPath(deep)); // already there: nothing to do
    // The trailing slash made no extra entry: c is the only thing inside b.
    EXPECT_EQ(QDir(dir.filePath(QStringLiteral("a/b"))).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
              QStringList{QStringLiteral("c")});

    const QString plain = dir.filePath(QStringLiteral("plain"));
    WriteAll(plain, "x");
    EXPECT_FALSE(FolderExists(plain));
    // This fails because a regular file stands where a folder is needed.
    EXPECT_FALSE(CreateFolderPath(plain + QStringLiteral("/sub")));
    // An empty path is a caller error and throws instead of returning false.
    EXPECT_THROW(CreateFolderPath(QString()), std::invalid_argument);
}

TEST(Funkce, AppendToFileCreatesFileAndFoldersThenAppends) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("x/y/out.bin"));
    EXPECT_TRUE(AppendToFile(path, QByteArray("ab\r\n")));
    EXPECT_TRUE(AppendToFile(path, QByteArray("cd\r\n")));
    // The second call adds to the file instead of truncating it, and the bytes are stored as
    // given, CR LF included.
    EXPECT_EQ(ReadAll(path), QByteArray("ab\r\ncd\r\n"));

    const QString plain = dir.filePath(QStringLiteral("plain"));
    WriteAll(plain, "x");
    EXPECT_FALSE(AppendToFile(plain + QStringLiteral("/out.bin"), QByteArray("ab")));
    // A path that names an existing folder is refused as well.
    EXPECT_FALSE(AppendToFile(dir.filePath(QStringLiteral("x")), QByteArray("ab")));
    EXPECT_EQ(ReadAll(plain), QByteArray("x"));
}

TEST(Funkce, CopyBytesAllowsOverlap) {
    std::array<std::uint8_t, 6> bytes{1, 2, 3, 4, 5, 6};
    // The second pointer is the destination. Copying 4 bytes from index 0 to index 2 gives
    // 1,2,1,2,3,4, so the source is read before it is overwritten; a plain front-to-back loop
    // would give 1,2,1,2,1,2.
    CopyBytes(bytes.data(), bytes.data() + 2, 4);
    EXPECT_EQ(bytes, (std::array<std::uint8_t, 6>{1, 2, 1, 2, 3, 4}));
    // Here the destination lies before the source: bytes 2 to 5 (1,2,3,4) move to index 0 and give
    // 1,2,3,4,3,4.
    CopyBytes(bytes.data() + 2, bytes.data(), 4);
    EXPECT_EQ(bytes, (std::array<std::uint8_t, 6>{1, 2, 3, 4, 3, 4}));
}
