/*
 * Drives a firmware write run against one chosen device. A button click checks and loads the
 * image, then queues the device's identification. Once the run is identified, the run writes one
 * sub-page at a time and waits for each confirmation, and for a read-back where verification
 * applies, before it moves on. Every reply passes through HandleReply, which accepts only the
 * reply held in awaited_ and dispatches on its kind; each step that queues a request replaces
 * awaited_. The presence of run_ marks a run in progress. Completion and cancel both reset it,
 * close the send window and drop this subsystem's requests before telling handlers or showing
 * boxes.
 */
#include "update/firmware_update.h"

#include "update/firmware_image.h"
#include "update/update_texts.h"

#include <algorithm>
#include <utility>

namespace {

// The gauge's range reaches this far beyond the sub-pages. A finished run stands at the sub-page count (one
// more for the controller's identification), a little short of full, as the tool has always shown it.
constexpr int kGaugeExtra = 4;

} // namespace

TFirmwareUpdate::TFirmwareUpdate(TKomunikace& engine, MainWindowInterface& window, ProgramControl& control,
                                 int packetLength)
    : engine_(engine), window_(window), control_(control), packetLength_(packetLength) {
    // Checked here so a bad length fails when the object is built, not at the first run's
    // TPageLayout.
    if (!TPageLayout::IsValidPacketLength(packetLength)) {
        throw std::invalid_argument("packet length must be 26, 52 or 130");
    }
}

// --- Replies ---

void TFirmwareUpdate::HandleControllerReply(std::span<const std::uint8_t> telegram) {
    // Controller and expander replies share one handler: the awaited reply, not the bus side,
    // decides what a telegram means.
    HandleReply(telegram);
}

void TFirmwareUpdate::HandleExpanderReply(std::span<const std::uint8_t> telegram) {
    HandleReply(telegram);
}

void TFirmwareUpdate::HandleReply(std::span<const std::uint8_t> telegram) {
    const auto reply = DecodeMemoryTelegram(telegram);
    // A telegram that does not decode, or answers a different request, is ignored and leaves
    // awaited_ untouched, so a late reply to an earlier request cannot move the run.
    if (!reply || !awaited_.IsAnsweredBy(*reply)) {
        return;
    }
    engine_.AcknowledgeRequest(awaited_.Request());
    // std::exchange empties awaited_ before the handler runs. Whatever the handler queues becomes
    // the new awaited reply, and a handler that queues nothing leaves nothing awaited.
    switch (std::exchange(awaited_, AwaitedReply{}).What()) {
    case AwaitedReply::Kind::Identification:
        OnControllerIdentification(*reply);
        break;
    case AwaitedReply::Kind::Confirmation:
        OnConfirmation(*reply);
        break;
    case AwaitedReply::Kind::ReadBack:
        OnReadBack(*reply);
        break;
    case AwaitedReply::Kind::Text:
        OnText(*reply);
        break;
    case AwaitedReply::Kind::CommandReply:
        OnCommandReply(*reply);
        break;
    case AwaitedReply::Kind::Nothing:
        break;
    }
}

void TFirmwareUpdate::QueueAwaited(AwaitedReply::Kind kind, std::uint8_t device, std::uint8_t group,
                                   std::uint32_t address, int n, bool withData) {
    // AwaitedReply keeps what the engine's queue call returns, and HandleReply later matches
    // replies against it and acknowledges it.
    awaited_ =
        AwaitedReply::To(kind, engine_.QueueMemoryTelegram(Requester::FirmwareUpdate, wire::kPcMemoryAddress,
                                                           device, withData, group, address, n));
}

// The telegrams of the access and modem exchanges stay where they are: they are awaited by others.
void TFirmwareUpdate::DropOwnRequests() {
    engine_.RemoveRequestsOf(Requester::FirmwareUpdate);
    awaited_ = {};
}

// --- The image ---

void TFirmwareUpdate::Btn_SouborClick() {
    // The old choice is cleared first, so a cancelled dialog leaves no file chosen, while the
    // label and the enabled write button stay as they were. A write click then is refused as
    // Missing.
    chosenFile_.clear();
    const QString chosen = window_.AskForImageFile(update_texts::kImageFilter, startFolder_);
    if (chosen.isEmpty()) {
        return;
    }
    chosenFile_ = chosen;
    window_.SetFileLabel(chosen);
    window_.SetEnabled(Control::Btn_ZapsatProgram, true);
}

bool TFirmwareUpdate::RefuseSource(const QString& path) {
    const SourceCheck check = CheckSourceFile(path);
    if (check == SourceCheck::Accepted) {
        return false;
    }
    RefuseImage(check);
    return true;
}

// A refused image is a write run that ended before its first telegram.
void TFirmwareUpdate::RefuseImage(SourceCheck check) {
    const QString message = SourceCheckMessage(check);
    // The end is told before the box opens, because the box's event loop may deliver further
    // replies.
    JobEnded(JobEnd::Job::Write, JobEnd::Outcome::ImageRefused, message);
    window_.ShowMessage(BoxKind::Error, message);
}

// --- The write run ---

void TFirmwareUpdate::Btn_ZapsatProgramClick() {
    // A click during a run does nothing. The source is checked before any button or run state
    // changes.
    if (WriteRunning() || RefuseSource(chosenFile_)) {
        return;
    }
    window_.SetMainButtons(false);

    FreeBlockList(pages_);
    LoadedImage image = LoadPageList(chosenFile_);
    // The file may fail on reading even though it passed the check. The run is refused and the
    // main buttons come back.
    if (image.check != SourceCheck::Accepted) {
        RefuseImage(image.check);
        window_.SetMainButtons(true);
        return;
    }
    pages_ = std::move(image.pages);

    const TDeviceRow& target = DeviceAt(window_.DevicePosition());
    // Verification needs both the row's permission and the checkbox, so expander runs never read
    // back. The run starts unidentified at page 0, sub-page 0.
    run_.emplace(Run{TPageLayout(packetLength_, static_cast<int>(pages_.size()), target.firmwareBase.address),
                     target, target.readBackApplies && window_.IsChecked(Control::Chk_VerifikujZapis), false,
                     0, 0, QByteArray()});
    // With S sub-pages per page and P pages (the parity page included), the gauge range is S*P +
    // 4.
    window_.SetGaugeMax(run_->layout.SubPagesPerPage() * run_->layout.PageCount() + kGaugeExtra);
    window_.SetGaugeProgress(0);
    window_.SetWriteMode(true);
    window_.SetEnabled(Control::Chk_SpojeniPresModem, false);
    window_.ClearInfoLabels();
    // A log failure is only reported after the identification is queued, as TellLogFailureOnce
    // requires.
    const bool logged = window_.Log(update_texts::kLogWriteStarted);

    // Stale requests of this subsystem go before the identification is queued; other requesters'
    // telegrams stay.
    DropOwnRequests();
    // A run after an earlier one finds the send window closed: open it, or nothing would ever leave.
    engine_.OpenSendWindow();
    // Makes the completed identification lead on to writing rather than only showing it.
    after_ = After::Writing;
    QueueIdentification(target);
    // A run on a clean line has no mismatch to tell it by: the operator hears of the log at the start.
    if (!logged) {
        TellLogFailureOnce();
    }
}

// Nothing is awaited while the chooser asks: replies that come meanwhile answer nothing.
void TFirmwareUpdate::StartWriting() {
    const int total = TotalSubPages();
    // The chooser's answer is clamped into 0..total-1. With total 40, an answer of 50 becomes 39
    // and -3 becomes 0; with total 0 it becomes 0. The chooser runs before run_ is looked at
    // because it may cancel the run.
    const int from = resumeChooser_ ? std::clamp(resumeChooser_(total), 0, std::max(total - 1, 0)) : 0;
    if (!run_) {
        return;
    }
    Run& run = *run_;
    run.identified = true;
    // A start of 13 with 5 sub-pages per page gives page 2, sub-page 3.
    run.page = from / run.layout.SubPagesPerPage();
    run.subPage = from % run.layout.SubPagesPerPage();
    run.resumedFrom = from;
    if (from > 0) {
        // The gauge jumps over the skipped sub-pages at once.
        window_.SetGaugeProgress(window_.GaugeProgress() + from);
        window_.Log(update_texts::kLogResumed + ReadBackMismatch{run.page, run.subPage, 0}.Position());
    }
    TellProgress();
    SendNextSubPage();
}

void TFirmwareUpdate::SendNextSubPage() {
    Run& run = *run_;
    const QByteArray data = run.layout.SubPageData(pages_, run.page, run.subPage);
    for (int i = 0; i < packetLength_; ++i) {
        // The engine's data bytes are filled from index 1 up to packetLength_.
        engine_.SetDataByte(i + 1, static_cast<std::uint8_t>(data[i]));
    }
    QueueAwaited(AwaitedReply::Kind::Confirmation, run.target.busAddress, wire::kGroupMemory,
                 run.layout.AddressOf(run.page, run.subPage), packetLength_, true);
    // The bytes kept for the read-back compare are taken back from the engine's data bytes, not
    // from data.
    run.lastWrittenData.resize(packetLength_);
    for (int i = 0; i < packetLength_; ++i) {
        run.lastWrittenData[i] = static_cast<char>(engine_.GetDataByte(i + 1));
    }
}

void TFirmwareUpdate::OnConfirmation(const MemoryTelegramView& reply) {
    window_.Log(QStringLiteral("%1%2 %3 %4")
                    .arg(update_texts::kLogConfirmed)
                    .arg(reply.address)
                    .arg(run_->page)
                    .arg(run_->subPage));
    // With verification, the same address is read back without data instead of advancing.
    if (run_->verify) {
        QueueAwaited(AwaitedReply::Kind::ReadBack, run_->target.busAddress, wire::kGroupMemory, reply.address,
                     packetLength_, false);
        return;
    }
    AdvanceAfter(reply.address);
}

void TFirmwareUpdate::OnReadBack(const MemoryTelegramView& reply) {
    // A read-back shorter than the sub-page cannot prove it: it counts as a mismatch.
    const QByteArray& written = run_->lastWrittenData;
    const auto expected = std::span(reinterpret_cast<const std::uint8_t*>(written.constData()),
                                    static_cast<std::size_t>(written.size()));
    // The size test keeps std::equal inside the reply. A longer reply is compared on its first
    // bytes only.
    const bool equal = reply.data.size() >= expected.size() &&
                       std::equal(expected.begin(), expected.end(), reply.data.begin());
    if (equal) {
        AdvanceAfter(reply.address);
        return;
    }
    // mismatches counts the whole run; subPageMismatches counts in a row and is reset when a
    // sub-page advances.
    ++run_->mismatches;
    const ReadBackMismatch mismatch{run_->page, run_->subPage, ++run_->subPageMismatches};
    const bool logged = window_.Log(update_texts::kLogWriteError + mismatch.Position());
    if (readBackMismatch_) {
        readBackMismatch_(mismatch);
        // The handler may have cancelled the run, which resets run_; the sub-page is then not
        // written again.
        if (!run_) {
            return;
        }
    }
    // Position unchanged: the same sub-page is written again.
    SendNextSubPage();
    if (!logged) {
        TellLogFailureOnce();
    }
}

int TFirmwareUpdate::ConfirmedSubPages() const {
    // Page 2, sub-page 3 with 5 per page gives 13 confirmed.
    return run_ ? run_->page * run_->layout.SubPagesPerPage() + run_->subPage : 0;
}

int TFirmwareUpdate::TotalSubPages() const {
    return run_ ? run_->layout.PageCount() * run_->layout.SubPagesPerPage() : 0;
}

QString TFirmwareUpdate::ReadBackMismatch::Position() const {
    // Pads the page to four digits: page 12, sub-page 3 gives "0012/3".
    return QString::asprintf("%.4d/%.1d", page, subPage);
}

// Callers settle what they await first: the box's event loop carries the replies that come meanwhile.
void TFirmwareUpdate::TellLogFailureOnce() {
    // Reports only the first failure of the run; the flag is set whether or not it was already
    // set.
    if (!std::exchange(run_->logFailureTold, true)) {
        window_.ShowMessage(BoxKind::Plain, update_texts::kLogFileFailed);
    }
}

void TFirmwareUpdate::AdvanceAfter(std::uint32_t confirmedAddress) {
    AdvanceGauge();
    Run& run = *run_;
    run.subPageMismatches = 0;
    // After the last sub-page of a page, the position wraps to sub-page 0 of the next page.
    if (++run.subPage == run.layout.SubPagesPerPage()) {
        ++run.page;
        run.subPage = 0;
    }
    if (writeProgress_) {
        writeProgress_(ConfirmedSubPages(), TotalSubPages());
    }
    TellProgress();
    // PageCount includes the parity page, so the run completes only after its last sub-page.
    if (run.page < run.layout.PageCount()) {
        window_.Log(QStringLiteral("%1%2 %3 %4")
                        .arg(update_texts::kLogNextWrite)
                        .arg(confirmedAddress)
                        .arg(run.page)
                        .arg(run.subPage));
        SendNextSubPage();
        return;
    }
    CompleteRun();
}

void TFirmwareUpdate::CompleteRun() {
    // The end is built before run_ is reset, since it reads the run's counts.
    const JobEnd end = EndOf(JobEnd::Job::Write, JobEnd::Outcome::Done, JobEnd::kDone, &*run_);
    run_.reset();
    after_ = After::ShowOnly;
    window_.Log(update_texts::kLogCompleted);
    engine_.CloseSendWindow();
    DropOwnRequests();
    window_.SetVisible(Control::Gau_Prubeh, false);
    window_.SetMainButtons(true);
    window_.SetEnabled(Control::Btn_Prerusit, false);
    ReleaseModemChoice();
    // Told before the success box, so the handler never meets a run still in progress.
    TellJobEnded(end);
    window_.ShowMessage(BoxKind::Plain, update_texts::kWriteSucceeded);
}

void TFirmwareUpdate::Btn_PrerusitClick() {
    std::optional<JobEnd> end;
    // A cancel without a run tells no job end, but all the cleanup still runs.
    if (run_) {
        end = EndOf(JobEnd::Job::Write, JobEnd::Outcome::Cancelled, update_texts::kLogCancelled, &*run_);
    }
    run_.reset();
    after_ = After::ShowOnly;
    engine_.CloseSendWindow();
    DropOwnRequests();
    window_.SetWriteMode(false);
    ReleaseModemChoice();
    // Another image may be chosen or the device read; "SPUSTIT Update" stays off: the device holds half an
    // image.
    window_.SetEnabled(Control::Btn_Soubor, true);
    window_.SetEnabled(Control::Btn_NactiInfo, true);
    window_.Log(update_texts::kLogCancelled);
    if (end) {
        TellJobEnded(*end);
    }
}

TFirmwareUpdate::JobEnd TFirmwareUpdate::EndOf(JobEnd::Job job, JobEnd::Outcome outcome,
                                               const QString& result, const Run* run) const {
    JobEnd end{job, outcome, result};
    if (run != nullptr) {
        // The count covers every sub-page of every page, the parity page included, not only those
        // written.
        end.subPages = run->layout.SubPagesPerPage() * run->layout.PageCount();
        end.mismatches = run->mismatches;
    }
    return end;
}

void TFirmwareUpdate::JobEnded(JobEnd::Job job, JobEnd::Outcome outcome, const QString& result) const {
    TellJobEnded(EndOf(job, outcome, result));
}

void TFirmwareUpdate::TellJobEnded(const JobEnd& end) const {
    if (jobEnded_) {
        jobEnded_(end);
    }
}

// A run ended either way leaves the choice between the direct line and the modem free again, unless a modem
// link holds the port.
void TFirmwareUpdate::ReleaseModemChoice() {
    if (!control_.ModemLinkInUse()) {
        window_.SetEnabled(Control::Chk_SpojeniPresModem, true);
    }
}

std::optional<TFirmwareUpdate::RunPosition> TFirmwareUpdate::Position() const {
    if (!run_) {
        return std::nullopt;
    }
    const int perPage = run_->layout.SubPagesPerPage();
    // The expander flag follows the row's identification kind, so TextChain rows count as
    // expanders.
    return RunPosition{run_->identified,
                       run_->page * perPage + run_->subPage,
                       perPage * run_->layout.PageCount(),
                       run_->resumedFrom,
                       run_->verify,
                       run_->target.identification == Identification::TextChain};
}

void TFirmwareUpdate::TellProgress() const {
    if (progress_) {
        progress_();
    }
}

void TFirmwareUpdate::AdvanceGauge() {
    window_.SetGaugeProgress(window_.GaugeProgress() + 1);
}
