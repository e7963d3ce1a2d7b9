#pragma once

#include "common/funkce.h"
#include "common/main_window_interface.h"
#include "common/program_control.h"
#include "protocol/awaited_reply.h"
#include "protocol/komunikace.h"
#include "protocol/telegram.h"
#include "update/device_table.h"
#include "update/firmware_image.h"
#include "update/page_layout.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>

// The firmware update: the image choice, the write run (identification, sub-pages, confirmations, optional
// read-back, progress and log) and the identification and service commands of the devices.
//
// One request of this subsystem is in flight at a time, and `awaited_` says which reply answers it. Each
// reply handler checks that once, before anything else; every step that queues a request sets it. An
// expander's write run begins with its identification chain, so the run and the commands share the one
// awaited value instead of each keeping its own.
//
// Every handler settles what it awaits and what it has queued before it shows a box: a box runs an event
// loop in which further replies arrive and are judged against that.
class TFirmwareUpdate {
public:
    // A job that has ended: a write run, an info read or an update start, and how. Told once what it
    // awaits is settled and before any box about it is shown, so whoever ends on it never meets a run still
    // in progress.
    struct JobEnd {
        enum class Job { Write, Info, UpdateStart };
        enum class Outcome { Done, Cancelled, SerialNumberTooShort, ImageRefused, LinkLost };
        Job job;
        Outcome outcome;
        static inline const QString kDone = QStringLiteral("done");
        static inline const QString kLinkLost = QStringLiteral("modem link lost");
        // For the service record and for printing: kDone, or the text that told the operator why not.
        QString result;
        int subPages = 0;   // a write run's, all of them
        int mismatches = 0; // read-backs that differed from what was written
    };

    TFirmwareUpdate(TKomunikace& engine, MainWindowInterface& window, ProgramControl& control,
                    int packetLength);

    // --- The image ---
    void SetStartFolder(const QString& folder) { startFolder_ = folder; }
    void Btn_SouborClick();
    const QString& ChosenFile() const { return chosenFile_; }

    // --- The write run ---
    void Btn_ZapsatProgramClick();
    void Btn_PrerusitClick();
    bool WriteRunning() const { return run_.has_value(); }

    // --- Identification and service commands ---
    void Btn_NactiInfoClick();
    void Btn_SpustitUpdateClick();
    void Btn_ResetClick();
    void Btn_RestoreClick();

    // The modem's carrier is gone. A write run keeps its requests and goes on after the next login; an
    // info read or update start is dropped, and the buttons come back.
    void ModemLinkLost();

    // Told when a job ends, before its closing box opens.
    void SetJobEndedHandler(std::function<void(const JobEnd&)> handler) { jobEnded_ = std::move(handler); }

    // A controller sub-page read back different from what was written. A sub-page that never reads back
    // right is written again for ever: the window leaves that to the operator, who sees the log; a run
    // nobody watches counts `consecutive` to know when to give up.
    struct ReadBackMismatch {
        int page;
        int subPage;
        int consecutive; // this sub-page's mismatches in a row, from 1; a sub-page that verifies starts over

        // As the log names the sub-page: "0012/3".
        QString Position() const;
    };
    // Told before the sub-page is written again; the handler may cancel the run (Btn_PrerusitClick), and
    // the sub-page is then left as it is.
    void SetReadBackMismatchHandler(std::function<void(const ReadBackMismatch&)> handler) {
        readBackMismatch_ = std::move(handler);
    }

    // The device has identified itself for a write run: the sub-page to begin with, 0 for the first. The
    // chooser may ask the operator (the run may be cancelled meanwhile). Without one every run begins at 0.
    void SetResumeChooser(std::function<int(int totalSubPages)> chooser) {
        resumeChooser_ = std::move(chooser);
    }
    // Each sub-page confirmed in order (and read back right where that applies): how many are, of how many.
    void SetWriteProgressHandler(std::function<void(int confirmed, int total)> handler) {
        writeProgress_ = std::move(handler);
    }

    // --- Replies, as the receive dispatch routes them ---
    void HandleControllerReply(std::span<const std::uint8_t> telegram);
    void HandleExpanderReply(std::span<const std::uint8_t> telegram);

    // --- For inspection ---
    const TBlockList& PageList() const { return pages_; }
    // The write position of the run in progress; 0, 0 when none is.
    int WritePage() const { return run_ ? run_->page : 0; }
    int WriteSubPage() const { return run_ ? run_->subPage : 0; }
    // Of the run in progress: the sub-pages confirmed (and read back where that applies), and all of them.
    int ConfirmedSubPages() const;
    int TotalSubPages() const;
    int PacketLength() const { return packetLength_; }
    const AwaitedReply& Awaited() const { return awaited_; }

    // How far the run in progress has come, for the time it has left.
    struct RunPosition {
        bool identified = false; // its sub-pages are being written
        int subPagesDone = 0;
        int subPages = 0;
        int resumedFrom = 0; // sub-pages confirmed by a cut run before this one went on from there
        bool verify = false;
        bool expander = false;
    };
    std::optional<RunPosition> Position() const;
    // Told each time the run's position moves on: its identification complete, a sub-page done. The handler
    // only looks: the run goes on right after it.
    void SetProgressHandler(std::function<void()> handler) { progress_ = std::move(handler); }

    // The expander's service code for reset and default data.
    static constexpr char kServiceCode[] = "482731";

private:
    // Where an identification read leads once it is complete.
    enum class After { ShowOnly, Writing, UpdateStart };

    // The run in progress, fixed when it was accepted.
    struct Run {
        TPageLayout layout;
        TDeviceRow target;
        bool verify;
        bool identified = false;
        int page = 0;
        int subPage = 0;
        QByteArray lastWrittenData;
        int mismatches = 0;
        int subPageMismatches = 0; // of the sub-page at the write position, in a row
        // A log that cannot be written is told once a run: a bad line can repeat a sub-page many times,
        // and a box for each would pile up one inside the other.
        bool logFailureTold = false;
        int resumedFrom = 0; // the sub-page a cut run's journal let this one go on from
    };

    void HandleReply(std::span<const std::uint8_t> telegram);
    void QueueAwaited(AwaitedReply::Kind kind, std::uint8_t device, std::uint8_t group, std::uint32_t address,
                      int n, bool withData);
    void DropOwnRequests();

    // Write run
    bool RefuseSource(const QString& path);
    void StartWriting();
    void SendNextSubPage();
    void OnConfirmation(const MemoryTelegramView& reply);
    void OnReadBack(const MemoryTelegramView& reply);
    void TellLogFailureOnce();
    void AdvanceAfter(std::uint32_t confirmedAddress);
    void CompleteRun();
    void ReleaseModemChoice();
    void AdvanceGauge();
    void TellProgress() const;

    // Identification and service
    void QueueIdentification(const TDeviceRow& device);
    void OnControllerIdentification(const MemoryTelegramView& reply);
    void OnText(const MemoryTelegramView& reply);
    void OnCommandReply(const MemoryTelegramView& reply);
    void IdentificationComplete();
    void SerialNumberStep(std::uint8_t expander, const QByteArray& serialNumber);
    void ShowControllerIdentification(std::span<const std::uint8_t> block);
    void QueueChainRead(std::uint8_t expander, int entry);
    void QueueExpanderCommand(std::uint8_t expander, int entry, const QByteArray& data);
    void RunServiceCommand(const QString& confirmation, int entry, const char* word);
    JobEnd EndOf(JobEnd::Job job, JobEnd::Outcome outcome, const QString& result,
                 const Run* run = nullptr) const;
    void JobEnded(JobEnd::Job job, JobEnd::Outcome outcome, const QString& result) const;
    void TellJobEnded(const JobEnd& end) const;
    void RefuseImage(SourceCheck check);

    TKomunikace& engine_;
    MainWindowInterface& window_;
    ProgramControl& control_;
    const int packetLength_;

    QString startFolder_;
    QString chosenFile_;
    TBlockList pages_;

    std::optional<Run> run_;
    After after_ = After::ShowOnly;
    AwaitedReply awaited_;
    std::function<void(const JobEnd&)> jobEnded_;
    std::function<void(const ReadBackMismatch&)> readBackMismatch_;
    std::function<int(int)> resumeChooser_;
    std::function<void(int, int)> writeProgress_;
    std::function<void()> progress_;
};
