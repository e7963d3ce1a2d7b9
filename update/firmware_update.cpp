#include "update/firmware_update.h"

#include "protocol/receive_dispatch.h"
#include "update/firmware_image.h"
#include "update/update_texts.h"

#include <algorithm>
#include <ios>

namespace {

// The gauge's range reaches this far beyond the sub-pages. A finished run stands at the sub-page count (one
// more for the controller's identification), a little short of full, as the tool has always shown it.
constexpr int kGaugeExtra = 4;

} // namespace

TFirmwareUpdate::TFirmwareUpdate(TKomunikace& engine, MainWindowInterface& window, int packetLength)
    : engine_(engine), window_(window), packetLength_(packetLength) {
    if (!TPageLayout::IsValidPacketLength(packetLength)) {
        throw std::invalid_argument("packet length must be 26, 52 or 130");
    }
}

void TFirmwareUpdate::Btn_SouborClick() {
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
    window_.ShowMessage(BoxKind::Error, SourceCheckMessage(check));
    return true;
}

void TFirmwareUpdate::Btn_ZapsatProgramClick() {
    if (WriteRunning() || RefuseSource(chosenFile_)) {
        return;
    }
    chain_ = Chain::None;
    commandAwaited_ = Command::None;
    controllerInfoAwaited_ = false;
    window_.SetMainButtons(false);

    FreeBlockList(pages_);
    try {
        pages_ = LoadPageList(chosenFile_);
    } catch (const std::ios_base::failure&) {
        pages_.clear();
    }
    // The file passed its check a moment ago; one that shrank or grew past the limit since is refused the
    // same way rather than left with the buttons off.
    if (pages_.empty() || pages_.size() > static_cast<std::size_t>(kMaxImagePages) + 1) {
        FreeBlockList(pages_);
        window_.ShowMessage(BoxKind::Error, update_texts::kSourceWrongSize);
        window_.SetMainButtons(true);
        return;
    }

    target_ = DeviceAt(window_.DevicePosition());
    layout_.emplace(packetLength_, static_cast<int>(pages_.size()), target_.firmwareBase.address);
    window_.SetGaugeMax(layout_->SubPagesPerPage() * layout_->PageCount() + kGaugeExtra);
    window_.SetGaugeProgress(0);
    window_.SetWriteMode(true);
    window_.SetEnabled(Control::Chk_SpojeniPresModem, false);
    window_.ClearInfoLabels();
    window_.Log(update_texts::kLogWriteStarted);

    // Requests of an earlier command that are still queued would never be answered as this run expects and
    // would hold the queue's head for ever.
    DropOwnRequests();
    // A run after an earlier one finds the send window closed: open it, or nothing would ever leave.
    engine_.SetSendWindow(0, 65535);
    phase_ = Phase::Identification;
    if (target_.controller) {
        verify_ = window_.IsChecked(Control::Chk_VerifikujZapis);
        const TVariableDescriptor& id = kControllerVariables[variable::kControllerIdentification];
        engine_.QueueMemoryTelegram(wire::kPcMemoryAddress, target_.busAddress, false, wire::kGroupIdentification,
                                    id.address, static_cast<int>(id.length));
    } else {
        verify_ = false;
        chain_ = Chain::WriteStart;
        QueueChainRead(target_.busAddress, variable::kExpanderSoftware);
    }
}

void TFirmwareUpdate::StartWriting() {
    page_ = 0;
    subPage_ = 0;
    SendNextSubPage();
}

void TFirmwareUpdate::SendNextSubPage() {
    const QByteArray data = layout_->SubPageData(pages_, page_, subPage_);
    for (int i = 0; i < packetLength_; ++i) {
        engine_.SetDataByte(i + 1, static_cast<std::uint8_t>(data[i]));
    }
    inFlightAddress_ = layout_->AddressOf(page_, subPage_);
    engine_.QueueMemoryTelegram(wire::kPcMemoryAddress, target_.busAddress, true, wire::kGroupMemory,
                                inFlightAddress_, packetLength_);
    lastWrittenData_.resize(packetLength_);
    for (int i = 0; i < packetLength_; ++i) {
        lastWrittenData_[i] = static_cast<char>(engine_.GetDataByte(i + 1));
    }
    phase_ = Phase::Writing;
}

void TFirmwareUpdate::HandleControllerReply(std::span<const std::uint8_t> telegram) {
    const auto reply = DecodeMemoryTelegram(telegram);
    if (!reply) {
        return;
    }
    if (reply->IsPrompt()) {
        AnswerPrompt(engine_);
        return;
    }
    if (reply->group == wire::kGroupIdentification) {
        if (reply->address != kControllerVariables[variable::kControllerIdentification].address) {
            return;
        }
        if (phase_ == Phase::Identification && target_.controller) {
            engine_.AcknowledgeHead();
            ShowControllerIdentification(reply->data);
            AdvanceGauge();
            StartWriting();
        } else if (controllerInfoAwaited_) {
            engine_.AcknowledgeHead();
            controllerInfoAwaited_ = false;
            ShowControllerIdentification(reply->data);
            window_.SetMainButtons(true);
        }
        return;
    }
    if (reply->group == wire::kGroupMemory) {
        HandleWriteReply(*reply);
    }
}

void TFirmwareUpdate::HandleExpanderReply(std::span<const std::uint8_t> telegram) {
    const auto reply = DecodeMemoryTelegram(telegram);
    if (!reply || reply->group != wire::kGroupMemory) {
        return;
    }
    const std::uint32_t address = reply->address;
    const bool command = address == kExpanderVariables[variable::kExpanderUpdateStart].address ||
                         address == kExpanderVariables[variable::kExpanderReset].address ||
                         address == kExpanderVariables[variable::kExpanderDefaultData].address;
    if (reply->dataFlag && !command) {
        HandleWriteReply(*reply);
    } else {
        HandleServiceReply(*reply);
    }
}

void TFirmwareUpdate::HandleWriteReply(const MemoryTelegramView& reply) {
    const bool fromTarget = reply.source == target_.busAddress && reply.address == inFlightAddress_;
    const bool confirmation = phase_ == Phase::Writing && reply.dataFlag;
    const bool readBack = phase_ == Phase::Verifying && !reply.dataFlag;
    if (!fromTarget || !(confirmation || readBack)) {
        return;
    }
    engine_.AcknowledgeHead();
    if (confirmation) {
        window_.Log(QStringLiteral("%1%2 %3 %4").arg(update_texts::kLogConfirmed).arg(reply.address).arg(page_).arg(subPage_));
        if (verify_) {
            engine_.QueueMemoryTelegram(wire::kPcMemoryAddress, target_.busAddress, false, wire::kGroupMemory,
                                        reply.address, packetLength_);
            phase_ = Phase::Verifying;
            return;
        }
        AdvanceAfter(reply.address);
        return;
    }
    // A read-back shorter than the sub-page cannot prove it: it counts as a mismatch.
    const auto expected = std::span(reinterpret_cast<const std::uint8_t*>(lastWrittenData_.constData()),
                                    static_cast<std::size_t>(lastWrittenData_.size()));
    const bool equal = reply.data.size() >= expected.size() &&
                       std::equal(expected.begin(), expected.end(), reply.data.begin());
    if (equal) {
        AdvanceAfter(reply.address);
        return;
    }
    const QString position = QString::asprintf("%.4d/%.1d", page_, subPage_);
    if (!window_.Log(update_texts::kLogWriteError + position)) {
        window_.ShowMessage(BoxKind::Plain, update_texts::kLogFileFailed);
    }
    SendNextSubPage();
}

void TFirmwareUpdate::AdvanceAfter(std::uint32_t confirmedAddress) {
    AdvanceGauge();
    if (++subPage_ == layout_->SubPagesPerPage()) {
        ++page_;
        subPage_ = 0;
    }
    if (page_ < layout_->PageCount()) {
        window_.Log(QStringLiteral("%1%2 %3 %4").arg(update_texts::kLogNextWrite).arg(confirmedAddress).arg(page_).arg(subPage_));
        SendNextSubPage();
        return;
    }
    CompleteRun();
}

void TFirmwareUpdate::CompleteRun() {
    phase_ = Phase::Idle;
    window_.Log(update_texts::kLogCompleted);
    engine_.SetSendWindow(0, 0);
    engine_.ClearQueue();
    window_.SetSendTimerEnabled(false);
    window_.SetVisible(Control::Gau_Prubeh, false);
    window_.SetMainButtons(true);
    window_.SetEnabled(Control::Btn_Prerusit, false);
    window_.ShowMessage(BoxKind::Plain, update_texts::kWriteSucceeded);
}

void TFirmwareUpdate::Btn_PrerusitClick() {
    phase_ = Phase::Idle;
    chain_ = Chain::None;
    engine_.SetSendWindow(0, 0);
    window_.SetWriteMode(false);
    if (!window_.IsChecked(Control::Chk_SpojeniPresModem)) {
        window_.SetEnabled(Control::Chk_SpojeniPresModem, true);
    }
    engine_.ClearQueue();
    window_.SetSendTimerEnabled(false);
    window_.Log(update_texts::kLogCancelled);
}

void TFirmwareUpdate::AdvanceGauge() { window_.SetGaugeProgress(window_.GaugeProgress() + 1); }


void TFirmwareUpdate::DropOwnRequests() {
    // Only this subsystem sends memory telegrams; the parameter telegrams of the access and modem
    // exchanges stay where they are.
    engine_.RemoveQueuedIf([](const TelegramBytes& t) { return !t.empty() && t[0] == wire::kMemoryStart; });
}
