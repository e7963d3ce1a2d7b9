#pragma once

#include "common/main_window_interface.h"
#include "update/write_journal.h"

#include <QString>

#include <optional>
#include <utility>

// The resume journal of the write runs: kept up to date as sub-pages are confirmed, and consulted when a new
// run's device has identified itself. A run into the same device, over the same port, with the same image and
// packet length, cut no longer than a week ago, may go on from where it stood once the operator says so.
class TWriteResume {
public:
    TWriteResume(QString programFolder, MainWindowInterface& window);

    // The run's device has identified itself (the window shows its texts): the sub-page to begin with, 0 for
    // the first. Asks the operator only when the journal fits the run; a journal that does not, or that
    // cannot be read, is removed, since the device is about to hold something else.
    int Choose(const QString& imagePath, const QString& port, int packetLength, int totalSubPages);
    // `confirmed` sub-pages in order are confirmed (and verified where that applies).
    void Confirmed(int confirmed);
    // The run completed, or the operator cancelled it: there is nothing to go on from.
    void Discard();
    // Where the last run chosen went on from, when it did; cleared by the taking.
    std::optional<int> TakeResumedFrom() { return std::exchange(resumedFrom_, std::nullopt); }

private:
    const QString programFolder_;
    MainWindowInterface& window_;
    std::optional<WriteJournal> run_;
    QString path_;
    std::optional<int> resumedFrom_;
};
