// The identification reads and the expander's service commands.
#include "update/firmware_update.h"

#include "common/cp1250.h"
#include "update/update_texts.h"

namespace {

// Width of each field in the controller's one-block identification, which holds software, hardware
// and serial number in turn.
constexpr int kControllerTextLength = 16;
// Upper bound on each expander text read by OnText.
constexpr int kExpanderTextLength = 72;
// Characters 12-17 of the serial number (counting from 1) prove to the expander that the update start is
// meant for it.
constexpr int kSerialDigitsFrom = 11;
constexpr int kSerialDigitsCount = 6;
// Words appended to the command payloads sent to the expander.
constexpr char kUpdateStartWord[] = "UpDate";
constexpr char kResetWord[] = "Reset";
constexpr char kDefaultDataWord[] = "DefData";

// The bytes up to the first zero, at most maxLength, and never more than the reply carries.
QByteArray TextOf(std::span<const std::uint8_t> bytes, std::size_t maxLength) {
    // Clamping to the span's size first keeps a short reply in bounds. A 10-byte reply with a
    // limit of 72 yields at most 10 bytes, and the bytes A, B, zero, C give just AB.
    const auto usable = bytes.first(std::min(bytes.size(), maxLength));
    const auto end = std::find(usable.begin(), usable.end(), std::uint8_t{0});
    return QByteArray(reinterpret_cast<const char*>(usable.data()),
                      static_cast<qsizetype>(end - usable.begin()));
}

std::span<const std::uint8_t> FieldOf(std::span<const std::uint8_t> block, std::size_t index) {
    // Field 2 starts at byte 32. A block shorter than that gives an empty span, so the label is
    // set empty instead of being read past the end. The span runs to the end of the block, and
    // TextOf caps it at 16 bytes.
    const std::size_t from = index * kControllerTextLength;
    return from < block.size() ? block.subspan(from) : std::span<const std::uint8_t>();
}

} // namespace

void TFirmwareUpdate::ShowControllerIdentification(std::span<const std::uint8_t> block) {
    window_.SetInfoLabel(InfoLabel::Software,
                         Cp1250ToUnicode(TextOf(FieldOf(block, 0), kControllerTextLength)));
    window_.SetInfoLabel(InfoLabel::Hardware,
                         Cp1250ToUnicode(TextOf(FieldOf(block, 1), kControllerTextLength)));
    window_.SetInfoLabel(InfoLabel::VyrobniCislo,
                         Cp1250ToUnicode(TextOf(FieldOf(block, 2), kControllerTextLength)));
}

void TFirmwareUpdate::QueueIdentification(const TDeviceRow& device) {
    // One-block devices return all controller fields in a single read. Any other device is walked
    // text by text through OnText, starting at the software text.
    if (device.identification == Identification::OneBlock) {
        const TVariableDescriptor& id = kControllerVariables[variable::kControllerIdentification];
        QueueAwaited(AwaitedReply::Kind::Identification, device.busAddress, wire::kGroupIdentification,
                     id.address, static_cast<int>(id.length), false);
        return;
    }
    QueueChainRead(device.busAddress, variable::kExpanderSoftware);
}

void TFirmwareUpdate::OnControllerIdentification(const MemoryTelegramView& reply) {
    ShowControllerIdentification(reply.data);
    // An identification that precedes writing counts as one gauge step.
    if (after_ == After::Writing) {
        AdvanceGauge();
    }
    IdentificationComplete();
}

void TFirmwareUpdate::IdentificationComplete() {
    // Writing follows only while the run is still on. Otherwise the flow falls back to ShowOnly,
    // the info job is recorded as done and the main buttons are enabled again.
    if (after_ == After::Writing && run_) {
        StartWriting();
        return;
    }
    after_ = After::ShowOnly;
    JobEnded(JobEnd::Job::Info, JobEnd::Outcome::Done, JobEnd::kDone);
    window_.SetMainButtons(true);
}

void TFirmwareUpdate::Btn_NactiInfoClick() {
    // Ignored while a write runs.
    if (WriteRunning()) {
        return;
    }
    // Any of its own requests still queued are dropped first, so the new read starts without them.
    DropOwnRequests();
    after_ = After::ShowOnly;
    window_.SetMainButtons(false);
    window_.ShowInfoCaptions();
    control_.ReopenPort();
    QueueIdentification(DeviceAt(window_.DevicePosition()));
}

void TFirmwareUpdate::ModemLinkLost() {
    if (WriteRunning() || !awaited_.Awaits()) {
        return;
    }
    const bool command = awaited_.What() == AwaitedReply::Kind::CommandReply;
    // An update start is under way either while its serial number is being read, with after_ at
    // UpdateStart, or while the reply to the update-start command is awaited.
    const bool updateStart =
        after_ == After::UpdateStart ||
        (command && awaited_.Address() == kExpanderVariables[variable::kExpanderUpdateStart].address);
    DropOwnRequests();
    after_ = After::ShowOnly;
    // Reset and default data keep no record.
    if (updateStart || !command) {
        JobEnded(updateStart ? JobEnd::Job::UpdateStart : JobEnd::Job::Info, JobEnd::Outcome::LinkLost,
                 JobEnd::kLinkLost);
    }
    window_.SetMainButtons(true);
    // Programming waits for the next call.
    window_.SetEnabled(Control::Btn_ZapsatProgram, false);
}

void TFirmwareUpdate::Btn_SpustitUpdateClick() {
    const TDeviceRow& device = DeviceAt(window_.DevicePosition());
    if (WriteRunning() || !device.hasUpdateStart) {
        return;
    }
    if (!window_.Confirm(update_texts::kConfirmUpdateStart)) {
        return;
    }
    DropOwnRequests();
    after_ = After::UpdateStart;
    // After a finished or cancelled run the window is closed; the read must still go out.
    engine_.OpenSendWindow();
    // The serial number is read first; SerialNumberStep sends the update-start command once it
    // arrives.
    QueueChainRead(device.busAddress, variable::kExpanderSerialNumber);
}

void TFirmwareUpdate::Btn_ResetClick() {
    RunServiceCommand(update_texts::kConfirmReset, variable::kExpanderReset, kResetWord);
}

void TFirmwareUpdate::Btn_RestoreClick() {
    RunServiceCommand(update_texts::kConfirmRestore, variable::kExpanderDefaultData, kDefaultDataWord);
}

// The hidden service buttons always address the first expander.
void TFirmwareUpdate::RunServiceCommand(const QString& confirmation, int entry, const char* word) {
    if (WriteRunning() || !window_.Confirm(confirmation)) {
        return;
    }
    DropOwnRequests();
    after_ = After::ShowOnly;
    // Payload: kServiceCode followed by the command word.
    QueueExpanderCommand(wire::kFirstExpanderAddress, entry, QByteArray(kServiceCode) + word);
}

void TFirmwareUpdate::QueueChainRead(std::uint8_t expander, int entry) {
    const TVariableDescriptor& text = kExpanderVariables[static_cast<std::size_t>(entry)];
    // Replies of the Text kind come back through OnText.
    QueueAwaited(AwaitedReply::Kind::Text, expander, wire::kGroupMemory, text.address,
                 static_cast<int>(text.length), false);
}

void TFirmwareUpdate::QueueExpanderCommand(std::uint8_t expander, int entry, const QByteArray& data) {
    const TVariableDescriptor& target = kExpanderVariables[static_cast<std::size_t>(entry)];
    // Payload bytes go into data bytes from index 1 upward; the command is then queued for the
    // target variable's address and length.
    for (int i = 0; i < data.size(); ++i) {
        engine_.SetDataByte(i + 1, static_cast<std::uint8_t>(data[i]));
    }
    QueueAwaited(AwaitedReply::Kind::CommandReply, expander, wire::kGroupMemory, target.address,
                 static_cast<int>(target.length), true);
}

void TFirmwareUpdate::OnCommandReply(const MemoryTelegramView& reply) {
    // The reply's address tells which command it answers; a reply that matches none of them shows
    // nothing.
    const std::pair<int, const QString*> commands[] = {
        {variable::kExpanderUpdateStart, &update_texts::kUpdateStarted},
        {variable::kExpanderReset, &update_texts::kResetDone},
        {variable::kExpanderDefaultData, &update_texts::kDefaultDataRestored},
    };
    for (const auto& [entry, text] : commands) {
        if (reply.address == kExpanderVariables[static_cast<std::size_t>(entry)].address) {
            // Only the update start is recorded as a job; reset and default data just show their
            // message.
            if (entry == variable::kExpanderUpdateStart) {
                JobEnded(JobEnd::Job::UpdateStart, JobEnd::Outcome::Done, JobEnd::kDone);
            }
            window_.ShowMessage(BoxKind::Information, *text);
            return;
        }
    }
}

void TFirmwareUpdate::OnText(const MemoryTelegramView& reply) {
    const QByteArray text = TextOf(reply.data, kExpanderTextLength);
    const QString shown = Cp1250ToUnicode(text);
    // The reply's address, counted from the software text's address, picks the step: 0 software, 1
    // hardware, 2 device id, 3 serial number. Each step shows its label and queues the next read.
    // Any other offset is shown as the date and ends identification.
    switch (reply.address - kExpanderVariables[variable::kExpanderSoftware].address) {
    case 0:
        window_.SetInfoLabel(InfoLabel::Software, shown);
        // The next read goes back to the expander that sent this reply.
        QueueChainRead(reply.source, variable::kExpanderHardware);
        break;
    case 1:
        window_.SetInfoLabel(InfoLabel::Hardware, shown);
        QueueChainRead(reply.source, variable::kExpanderDeviceId);
        break;
    case 2:
        window_.SetInfoLabel(InfoLabel::IdZarizeni, shown);
        QueueChainRead(reply.source, variable::kExpanderSerialNumber);
        break;
    case 3:
        window_.SetInfoLabel(InfoLabel::VyrobniCislo, shown);
        SerialNumberStep(reply.source, text);
        break;
    default:
        window_.SetInfoLabel(InfoLabel::DatumVyroby, shown);
        IdentificationComplete();
        break;
    }
}

void TFirmwareUpdate::SerialNumberStep(std::uint8_t expander, const QByteArray& serialNumber) {
    // Outside an update start, the chain goes on to the date.
    if (after_ != After::UpdateStart) {
        QueueChainRead(expander, variable::kExpanderDate);
        return;
    }
    // Reset before either exit, so neither the error path nor the command path leaves the flow in
    // UpdateStart.
    after_ = After::ShowOnly;
    // At least 17 characters are needed; a 17-character serial gives exactly the six characters at
    // indexes 11 to 16.
    if (serialNumber.size() < kSerialDigitsFrom + kSerialDigitsCount) {
        JobEnded(JobEnd::Job::UpdateStart, JobEnd::Outcome::SerialNumberTooShort,
                 update_texts::kSerialNumberTooShort);
        window_.ShowMessage(BoxKind::Error, update_texts::kSerialNumberTooShort);
        return;
    }
    // Payload: those six characters followed by UpDate.
    QueueExpanderCommand(expander, variable::kExpanderUpdateStart,
                         serialNumber.mid(kSerialDigitsFrom, kSerialDigitsCount) + kUpdateStartWord);
}
