#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

// The journal of a write run in progress, kept beside the log so that a run cut by the end of the program
// can go on from where it stood: which image went into which device over which port, in what packets, and
// how many sub-pages in order the device has confirmed (and, where it reads back, verified).
struct WriteJournal {
    QString imageSha256; // hex, lower case
    qint64 imageSize = 0;
    QString port;
    int device = 0; // position in the device list
    // The device's serial number, hardware and software texts, as it identified itself.
    QString serialNumber;
    QString hardware;
    QString software;
    int packetLength = 0;
    int confirmedSubPages = 0;
    int totalSubPages = 0;
    QDateTime savedAt; // UTC

    bool operator==(const WriteJournal&) const = default;
};

// A run cut longer ago than this may have been followed by anything: the device's contents are not trusted.
inline constexpr qint64 kWriteJournalMaxAgeS = 7 * 24 * 3600;

// The journal file of the runs into `device` over `port`, in `programFolder`: runs through other ports or
// into other devices keep theirs.
QString WriteJournalPath(const QString& programFolder, const QString& port, int device);

// Written to a new file that replaces the old one only once it is complete, so a program ended in the middle
// leaves the old journal or the new one, never half of one. False when it could not be written.
bool SaveWriteJournal(const QString& path, const WriteJournal& journal);
// Nothing when there is none, or when it is unreadable or damaged in any way: such a journal is never
// trusted.
std::optional<WriteJournal> LoadWriteJournal(const QString& path);

// Where a new run of `current` (confirmedSubPages unused) may go on from `journal`: the sub-page to write
// first, the last confirmed one written once more; nothing when the run must start from the beginning
// (another image, device, serial number, port or packet length, nothing confirmed yet, or a journal older
// than kWriteJournalMaxAgeS or dated in the future).
std::optional<int> ResumeSubPage(const WriteJournal& journal, const WriteJournal& current,
                                 const QDateTime& now);

// SHA-256 of the file as lower-case hex; empty when it cannot be read.
QString FileSha256(const QString& path);
