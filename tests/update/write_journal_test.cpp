/*
 * Tests the journal that lets an interrupted firmware write go on where it stopped.
 * SaveWriteJournal stores a run's identity (image hash and size, port, device, the device's serial
 * number, hardware and software texts, packet length) together with its confirmed and total
 * sub-pages and the time it was saved. LoadWriteJournal reads the record back and returns nothing
 * for anything not exactly in that form. ResumeSubPage compares the saved journal with the current
 * run and the clock to decide whether the run goes on, and from which sub-page. WriteJournalPath
 * gives each port and device a file of its own.
 */
#include "update/write_journal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <functional>

namespace {

// A valid journal: a 64-character lowercase hash, a 510-page image, and 459 of 1020 sub-pages
// confirmed at packet length 130.
WriteJournal AJournal() {
    return WriteJournal{QString(64, u'a'),
                        510 * 256,
                        QStringLiteral("COM2"),
                        0,
                        QStringLiteral("SN 0012345678901234"),
                        QStringLiteral("HW 2.0"),
                        QStringLiteral("SW 3.41"),
                        130,
                        459,
                        1020,
                        QDateTime(QDate(2026, 3, 1), QTime(10, 0), QTimeZone::utc())};
}

// The saved bytes are returned so the damage cases can edit the real text; an unreadable file
// gives an empty array.
QByteArray Saved(const WriteJournal& journal, const QString& path) {
    EXPECT_TRUE(SaveWriteJournal(path, journal));
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(WriteJournal, WhatIsSavedLoadsAlikeAndReplacesTheOldOne) {
    QTemporaryDir dir;
    // The slashes of the port become underscores so the device path fits in one file name; the
    // device number 3 follows it.
    const QString path = WriteJournalPath(dir.path(), QStringLiteral("/dev/ttyUSB0"), 3);
    EXPECT_EQ(QFileInfo(path).fileName(), QStringLiteral("KDT350Update.resume._dev_ttyUSB0.3.json"));
    WriteJournal journal = AJournal();
    // The second save, with a changed count, must replace the first: the load returns it and the
    // folder still holds a single file.
    Saved(journal, path);
    journal.confirmedSubPages = 460;
    Saved(journal, path);
    EXPECT_EQ(LoadWriteJournal(path), journal);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1) << "no temporary file is left behind";
}

// A journal that is not exactly one of ours is never trusted.
TEST(WriteJournal, ADamagedJournalIsNotLoaded) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("journal.json"));
    const QByteArray good = Saved(AJournal(), path);
    // The fragment must be found before it is replaced, so a change in the saved format fails the
    // case instead of leaving it undamaged.
    const auto replaced = [&](const char* from, const char* to) {
        QByteArray text = good;
        EXPECT_TRUE(text.contains(from)) << from;
        return text.replace(from, to);
    };
    // Each case breaks one rule. The types (a number as text, a fraction), the range (-1, or 1021
    // against 1020 in all), the hash form (63 characters, upper case), device 16 and an unreadable
    // date are all refused. The last case stays valid JSON, since its padding is only whitespace,
    // and is refused on its size alone.
    const std::pair<const char*, QByteArray> cases[] = {
        {"truncated", good.left(good.size() / 2)},
        {"empty", QByteArray()},
        {"not JSON", QByteArray("image_sha256=aaaa\n")},
        {"an array", QByteArray("[1, 2]")},
        {"a field missing", replaced("\"packet_length\"", "\"packet_size\"")},
        {"a number as text", replaced("\"packet_length\": 130", "\"packet_length\": \"130\"")},
        {"a fraction", replaced("\"confirmed_sub_pages\": 459", "\"confirmed_sub_pages\": 459.5")},
        {"negative confirmed", replaced("\"confirmed_sub_pages\": 459", "\"confirmed_sub_pages\": -1")},
        {"more confirmed than there are",
         replaced("\"confirmed_sub_pages\": 459", "\"confirmed_sub_pages\": 1021")},
        {"a hash that is no SHA-256", replaced("aaaaaaaa\"", "aaaaaaa\"")},
        {"a hash in upper case", replaced(QByteArray(64, 'a').constData(), QByteArray(64, 'A').constData())},
        {"a device off the list", replaced("\"device\": 0", "\"device\": 16")},
        {"no date", replaced("2026-03-01", "yesterday")},
        {"too large", good + QByteArray(70000, ' ')},
    };
    // Every case overwrites the same file, truncating what the case before it left.
    for (const auto& [what, bytes] : cases) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        file.close();
        EXPECT_FALSE(LoadWriteJournal(path).has_value()) << what;
    }
    // A journal that does not exist loads as nothing, like a damaged one.
    EXPECT_FALSE(LoadWriteJournal(dir.filePath(QStringLiteral("none.json"))).has_value());
}

// The last confirmed sub-page is written once more; anything that makes it another run starts from the
// beginning.
TEST(WriteJournal, OnlyTheSameRunWithinAWeekGoesOn) {
    const WriteJournal journal = AJournal();
    // One hour after the save, well within the allowed age.
    const QDateTime now = journal.savedAt.addSecs(3600);
    // 459 confirmed means sub-pages 0 to 458, so the run goes on at 458 and writes that one again.
    EXPECT_EQ(ResumeSubPage(journal, journal, now), 458);

    // Each entry changes one field of the run's identity; any single one of them is enough to
    // refuse the resume.
    const std::pair<const char*, std::function<void(WriteJournal&)>> others[] = {
        {"another image", [](WriteJournal& j) { j.imageSha256 = QString(64, u'b'); }},
        {"another image size", [](WriteJournal& j) { j.imageSize += 256; }},
        {"another port", [](WriteJournal& j) { j.port = QStringLiteral("COM3"); }},
        {"another device", [](WriteJournal& j) { j.device = 1; }},
        {"another serial number", [](WriteJournal& j) { j.serialNumber += u'9'; }},
        {"another hardware", [](WriteJournal& j) { j.hardware = QStringLiteral("HW 2.1"); }},
        {"another software", [](WriteJournal& j) { j.software = QStringLiteral("SW 3.42"); }},
        {"another packet length", [](WriteJournal& j) { j.packetLength = 52; }},
    };
    for (const auto& [what, change] : others) {
        WriteJournal current = journal;
        change(current);
        EXPECT_FALSE(ResumeSubPage(journal, current, now).has_value()) << what;
    }

    WriteJournal nothingConfirmed = journal;
    nothingConfirmed.confirmedSubPages = 0;
    // With nothing confirmed there is nothing to resume.
    EXPECT_FALSE(ResumeSubPage(nothingConfirmed, journal, now).has_value());
    // The age limit is inclusive: exactly kWriteJournalMaxAgeS seconds old still resumes, and one
    // second more does not.
    EXPECT_EQ(ResumeSubPage(journal, journal, journal.savedAt.addSecs(kWriteJournalMaxAgeS)), 458);
    EXPECT_FALSE(
        ResumeSubPage(journal, journal, journal.savedAt.addSecs(kWriteJournalMaxAgeS + 1)).has_value())
        << "older than a week";
    // A save time 60 seconds ahead of the clock is refused as well.
    EXPECT_FALSE(ResumeSubPage(journal, journal, journal.savedAt.addSecs(-60)).has_value())
        << "dated after the clock: the clock or the journal is wrong";
}

} // namespace
