/*
 * Tests how firmware image files are checked and loaded. CheckSourceFile sorts a path by whether
 * it exists, whether it can be read and whether its size is whole 256-byte pages within the limit,
 * and SourceCheckMessage gives each outcome its Czech message. LoadPageList splits an accepted
 * file into its pages and appends a parity page that is their byte-wise XOR. The load repeats the
 * check itself and yields no pages for anything the check refuses. Every file is written into a
 * temporary directory with WriteImageFile.
 */
#include "update/firmware_image.h"

#include "tests/support/image_file.h"
#include "update/update_texts.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace {

// One table row: a label printed on failure, the path to check and the outcome expected for it.
struct ImageCase {
    const char* what;
    QString path;
    SourceCheck expected;
};

TEST(FirmwareImage, SourceFileChecks) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The folder carries the image suffix, so only its being a directory can make it Unreadable.
    QDir(dir.path()).mkdir("folder.enc");
    // Sizes sit on both sides of the page rule. 300 is no multiple of 256 and 0 holds no page, so
    // both are WrongSize. 256 bytes is one page, 255 pages is the largest size accepted, and 256
    // pages (65536 bytes) is TooLarge. An empty QString, as when no file was chosen, counts as
    // Missing, like a file that does not exist.
    const ImageCase cases[] = {
        {"no name chosen", QString(), SourceCheck::Missing},
        {"missing file", dir.filePath("none.enc"), SourceCheck::Missing},
        {"a folder", dir.filePath("folder.enc"), SourceCheck::Unreadable},
        {"300 bytes", WriteImageFile(dir.filePath("a.enc"), QByteArray(300, 'x')), SourceCheck::WrongSize},
        {"0 bytes", WriteImageFile(dir.filePath("b.enc"), QByteArray()), SourceCheck::WrongSize},
        {"one page", WriteImageFile(dir.filePath("c.enc"), QByteArray(256, 'x')), SourceCheck::Accepted},
        {"255 pages", WriteImageFile(dir.filePath("d.enc"), QByteArray(255 * 256, 'x')),
         SourceCheck::Accepted},
        {"256 pages", WriteImageFile(dir.filePath("e.enc"), QByteArray(256 * 256, 'x')),
         SourceCheck::TooLarge},
    };
    for (const ImageCase& c : cases) {
        EXPECT_EQ(CheckSourceFile(c.path), c.expected) << c.what;
    }
#ifdef Q_OS_UNIX
    // Opening a pipe would wait for a writer for ever.
    const QString pipe = dir.filePath("pipe.enc");
    // The pipe exists but has no size of its own; the assertion stops the test here if the
    // platform will not make one.
    ASSERT_EQ(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    // A check that opened the pipe would hang the test here rather than fail it.
    EXPECT_EQ(CheckSourceFile(pipe), SourceCheck::Unreadable);
#endif
    // Each of the four refusals has its own message.
    EXPECT_EQ(SourceCheckMessage(SourceCheck::Missing), QStringLiteral("Zdrojový soubor neexistuje!"));
    EXPECT_EQ(SourceCheckMessage(SourceCheck::WrongSize),
              QStringLiteral("Nesprávná velikost zdrojového souboru!"));
    EXPECT_EQ(SourceCheckMessage(SourceCheck::TooLarge), QStringLiteral("Zdrojový soubor je příliš velký!"));
    EXPECT_EQ(SourceCheckMessage(SourceCheck::Unreadable), QStringLiteral("Zdrojový soubor nelze přečíst!"));
}

TEST(FirmwareImage, PagesAndTheParityPage) {
    QTemporaryDir dir;
    // The two pages differ at every byte, so the parity page equals neither of them. a counts 0 to
    // 255; b is 0xF0 XOR i*3, cut to a byte.
    QByteArray a(256, 0), b(256, 0);
    for (int i = 0; i < 256; ++i) {
        a[i] = static_cast<char>(i);
        b[i] = static_cast<char>(0xF0 ^ (i * 3));
    }
    // A Czech folder and name, as technicians file their images.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("Záznamy")));
    // The load must reach a file whose folder and name hold Czech letters.
    const TBlockList one =
        LoadPageList(WriteImageFile(dir.filePath(QStringLiteral("Záznamy/obraz_ěščřž.enc")), a)).pages;
    // One image page gives two pages: the page itself and its parity page.
    ASSERT_EQ(one.size(), 2u);
    EXPECT_EQ(one[1], a) << "with one page the parity page equals it";

    // a + b is 512 bytes, that is two pages, so the list holds three.
    const TBlockList two = LoadPageList(WriteImageFile(dir.filePath("two.enc"), a + b)).pages;
    ASSERT_EQ(two.size(), 3u);
    EXPECT_EQ(two[0], a);
    EXPECT_EQ(two[1], b);
    // For example at i = 1: a is 0x01 and b is 0xF0 ^ 3 = 0xF3, so the parity byte is 0xF2.
    for (int i = 0; i < 256; ++i) {
        ASSERT_EQ(two[2][i], static_cast<char>(a[i] ^ b[i])) << i;
    }
}

// The load checks what it read: a file that changed after its check, or cannot be read, never becomes a
// write run of part of it.
TEST(FirmwareImage, TheLoadRefusesWhatTheCheckWouldRefuse) {
    QTemporaryDir dir;
    QDir(dir.path()).mkdir("folder.enc");
    // 600 bytes is two whole pages and an 88-byte tail, so it is WrongSize, not a two-page image.
    const ImageCase cases[] = {
        {"empty", WriteImageFile(dir.filePath("empty.enc"), QByteArray()), SourceCheck::WrongSize},
        {"a tail beyond the whole pages", WriteImageFile(dir.filePath("tail.enc"), QByteArray(600, 'x')),
         SourceCheck::WrongSize},
        {"256 pages", WriteImageFile(dir.filePath("large.enc"), QByteArray(256 * 256, 'x')),
         SourceCheck::TooLarge},
        {"a folder", dir.filePath("folder.enc"), SourceCheck::Unreadable},
    };
    for (const ImageCase& c : cases) {
        // LoadedImage carries the check's outcome as well as the pages; every refusal here must
        // come with no pages at all.
        const LoadedImage image = LoadPageList(c.path);
        EXPECT_EQ(image.check, c.expected) << c.what;
        EXPECT_TRUE(image.pages.empty()) << c.what;
    }
}

} // namespace
