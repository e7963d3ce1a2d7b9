// The identification reads and the expander's service commands.
#include "update/firmware_update.h"

#include "common/cp1250.h"
#include "update/update_texts.h"

namespace {

constexpr int kControllerTextLength = 16;
constexpr int kExpanderTextLength = 72;
// Characters 12-17 of the serial number (counting from 1) prove to the expander that the update start is
// meant for it.
constexpr int kSerialDigitsFrom = 11;
constexpr int kSerialDigitsCount = 6;
constexpr char kUpdateStartWord[] = "UpDate";
constexpr char kResetWord[] = "Reset";
constexpr char kDefaultDataWord[] = "DefData";

// The bytes up to the first zero, at most maxLength, and never more than the reply carries.
QByteArray TextOf(std::span<const std::uint8_t> bytes, std::size_t maxLength) {
    const auto usable = bytes.first(std::min(bytes.size(), maxLength));
    const auto end = std::find(usable.begin(), usable.end(), std::uint8_t{0});
    return QByteArray(reinterpret_cast<const char*>(usable.data()), static_cast<qsizetype>(end - usable.begin()));
}

std::span<const std::uint8_t> FieldOf(std::span<const std::uint8_t> block, std::size_t index) {
    const std::size_t from = index * kControllerTextLength;
    return from < block.size() ? block.subspan(from) : std::span<const std::uint8_t>();
}

} // namespace

void TFirmwareUpdate::ShowControllerIdentification(std::span<const std::uint8_t> block) {
    window_.SetInfoLabel(InfoLabel::Software, Cp1250ToUnicode(TextOf(FieldOf(block, 0), kControllerTextLength)));
    window_.SetInfoLabel(InfoLabel::Hardware, Cp1250ToUnicode(TextOf(FieldOf(block, 1), kControllerTextLength)));
    window_.SetInfoLabel(InfoLabel::VyrobniCislo, Cp1250ToUnicode(TextOf(FieldOf(block, 2), kControllerTextLength)));
}

void TFirmwareUpdate::Btn_NactiInfoClick() {
    if (WriteRunning()) {
        return;
    }
    DropOwnRequests();
    commandAwaited_ = Command::None;
    window_.SetMainButtons(false);
    window_.ShowInfoCaptions();
    window_.ReopenPort();
    const TDeviceRow& device = DeviceAt(window_.DevicePosition());
    if (device.controller) {
        controllerInfoAwaited_ = true;
        chain_ = Chain::None;
        const TVariableDescriptor& id = kControllerVariables[variable::kControllerIdentification];
        engine_.QueueMemoryTelegram(wire::kPcMemoryAddress, device.busAddress, false, wire::kGroupIdentification,
                                    id.address, static_cast<int>(id.length));
        return;
    }
    controllerInfoAwaited_ = false;
    chain_ = Chain::InfoOnly;
    QueueChainRead(device.busAddress, variable::kExpanderSoftware);
}

void TFirmwareUpdate::Btn_SpustitUpdateClick() {
    const TDeviceRow& device = DeviceAt(window_.DevicePosition());
    if (WriteRunning() || device.controller) {
        return;
    }
    if (!window_.Confirm(update_texts::kConfirmUpdateStart)) {
        return;
    }
    DropOwnRequests();
    controllerInfoAwaited_ = false;
    commandAwaited_ = Command::None;
    chain_ = Chain::UpdateStart;
    // After a finished or cancelled run the window is closed; the read must still go out.
    engine_.SetSendWindow(0, 65535);
    QueueChainRead(device.busAddress, variable::kExpanderSerialNumber);
}

void TFirmwareUpdate::Btn_ResetClick() {
    if (WriteRunning() || !window_.Confirm(update_texts::kConfirmReset)) {
        return;
    }
    QueueExpanderCommand(wire::kFirstExpanderAddress, variable::kExpanderReset,
                         QByteArray(kServiceCode) + kResetWord, Command::Reset);
}

void TFirmwareUpdate::Btn_RestoreClick() {
    if (WriteRunning() || !window_.Confirm(update_texts::kConfirmRestore)) {
        return;
    }
    QueueExpanderCommand(wire::kFirstExpanderAddress, variable::kExpanderDefaultData,
                         QByteArray(kServiceCode) + kDefaultDataWord, Command::DefaultData);
}

void TFirmwareUpdate::QueueChainRead(std::uint8_t expander, int entry) {
    const TVariableDescriptor& text = kExpanderVariables[static_cast<std::size_t>(entry)];
    chainDevice_ = expander;
    chainAwaits_ = text.address;
    engine_.QueueMemoryTelegram(wire::kPcMemoryAddress, expander, false, wire::kGroupMemory, text.address,
                                static_cast<int>(text.length));
}

void TFirmwareUpdate::QueueExpanderCommand(std::uint8_t expander, int entry, const QByteArray& data,
                                           Command command) {
    const TVariableDescriptor& target = kExpanderVariables[static_cast<std::size_t>(entry)];
    for (int i = 0; i < data.size(); ++i) {
        engine_.SetDataByte(i + 1, static_cast<std::uint8_t>(data[i]));
    }
    engine_.QueueMemoryTelegram(wire::kPcMemoryAddress, expander, true, wire::kGroupMemory, target.address,
                                static_cast<int>(target.length));
    commandAwaited_ = command;
    commandDevice_ = expander;
}

void TFirmwareUpdate::HandleServiceReply(const MemoryTelegramView& reply) {
    const auto confirms = [&](Command command, int entry) {
        return commandAwaited_ == command && reply.source == commandDevice_ &&
               reply.address == kExpanderVariables[static_cast<std::size_t>(entry)].address;
    };
    const std::pair<Command, std::pair<int, const QString*>> commands[] = {
        {Command::UpdateStart, {variable::kExpanderUpdateStart, &update_texts::kUpdateStarted}},
        {Command::Reset, {variable::kExpanderReset, &update_texts::kResetDone}},
        {Command::DefaultData, {variable::kExpanderDefaultData, &update_texts::kDefaultDataRestored}},
    };
    for (const auto& [command, what] : commands) {
        if (confirms(command, what.first)) {
            engine_.AcknowledgeHead();
            commandAwaited_ = Command::None;
            window_.ShowMessage(BoxKind::Information, *what.second);
            return;
        }
    }
    if (chain_ != Chain::None && !reply.dataFlag && reply.source == chainDevice_ && reply.address == chainAwaits_) {
        HandleChainText(reply);
    }
}

void TFirmwareUpdate::HandleChainText(const MemoryTelegramView& reply) {
    engine_.AcknowledgeHead();
    const QByteArray text = TextOf(reply.data, kExpanderTextLength);
    const QString shown = Cp1250ToUnicode(text);
    switch (reply.address - kExpanderVariables[variable::kExpanderSoftware].address) {
    case 0:
        window_.SetInfoLabel(InfoLabel::Software, shown);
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
    default: {
        window_.SetInfoLabel(InfoLabel::DatumVyroby, shown);
        const Chain ended = chain_;
        chain_ = Chain::None;
        if (ended == Chain::InfoOnly) {
            window_.SetMainButtons(true);
        } else if (ended == Chain::WriteStart && phase_ == Phase::Identification) {
            StartWriting();
        }
        break;
    }
    }
}

void TFirmwareUpdate::SerialNumberStep(std::uint8_t expander, const QByteArray& serialNumber) {
    if (chain_ != Chain::UpdateStart) {
        QueueChainRead(expander, variable::kExpanderDate);
        return;
    }
    chain_ = Chain::None;
    if (serialNumber.size() < kSerialDigitsFrom + kSerialDigitsCount) {
        window_.ShowMessage(BoxKind::Error, update_texts::kSerialNumberTooShort);
        return;
    }
    QueueExpanderCommand(expander, variable::kExpanderUpdateStart,
                         serialNumber.mid(kSerialDigitsFrom, kSerialDigitsCount) + kUpdateStartWord,
                         Command::UpdateStart);
}
