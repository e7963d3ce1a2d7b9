/*
 * Builds the entry of the run now starting, loads any journal kept for the same port and device,
 * and offers to go on when ResumeSubPage finds it fits. Confirmed then rewrites that entry after
 * each confirmation, and Discard deletes the file. Choose must come first: until it has made the
 * entry, Confirmed and Discard do nothing.
 */
#include "session/write_resume.h"

#include "update/update_texts.h"

#include <QFile>
#include <QFileInfo>

#include <utility>

TWriteResume::TWriteResume(QString programFolder, MainWindowInterface& window)
    : programFolder_(std::move(programFolder)), window_(window) {}

int TWriteResume::Choose(const QString& imagePath, const QString& port, int packetLength, int totalSubPages) {
    // Cleared first, so a run that starts over reports no resume point.
    resumedFrom_.reset();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    run_ = WriteJournal{FileSha256(imagePath),
                        QFileInfo(imagePath).size(),
                        port,
                        window_.DevicePosition(),
                        window_.InfoLabelText(InfoLabel::VyrobniCislo),
                        window_.InfoLabelText(InfoLabel::Hardware),
                        window_.InfoLabelText(InfoLabel::Software),
                        packetLength,
                        0,
                        totalSubPages,
                        now};
    // The file is named from the port and the device position, so one journal is kept per pair.
    path_ = WriteJournalPath(programFolder_, port, run_->device);
    const std::optional<WriteJournal> journal = LoadWriteJournal(path_);
    const std::optional<int> from = journal ? ResumeSubPage(*journal, *run_, now) : std::nullopt;
    if (from &&
        window_.Ask(update_texts::kResumeQuestion.arg(journal->confirmedSubPages).arg(totalSubPages))) {
        resumedFrom_ = from;
        return *from;
    }
    // Reached when there is no journal, it does not fit, or the operator declines; the stored file
    // goes in each case.
    QFile::remove(path_);
    return 0;
}

// A journal that cannot be written costs only the chance to resume; the run itself goes on.
void TWriteResume::Confirmed(int confirmed) {
    if (!run_) {
        return;
    }
    run_->confirmedSubPages = confirmed;
    run_->savedAt = QDateTime::currentDateTimeUtc();
    SaveWriteJournal(path_, *run_);
}

void TWriteResume::Discard() {
    if (run_) {
        QFile::remove(path_);
        run_.reset();
    }
}
