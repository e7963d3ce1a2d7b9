#include "modem/modem_settings.h"

#include "common/cp1250.h"
#include "common/funkce.h"
#include "modem/at_command_record.h"
#include "modem/modem_config.h"
#include "modem/modem_texts.h"
#include "protocol/modem_link_parameters.h"

#include <QDir>

#include <algorithm>
#include <array>
#include <utility>

namespace {

using namespace modem_link;

// Where the texts lie in the data of entries 12 and 13: first byte and length.
struct TextField {
    int first;
    int length;
};
constexpr TextField kSoftwareVersionText{3, 4};
constexpr TextField kSoftwareText{8, 8};
constexpr TextField kHardwareText1{2, 4};
constexpr TextField kHardwareText2{10, 5};
// Each record entry carries half of the 32 stored bytes.
constexpr int kRecordHalf = at_record::kStoredBytes / 2;

// The data bytes a read's branch takes: a shorter reply answers nothing.
std::size_t BytesTakenFrom(int entry) {
    switch (entry) {
    case kSoftwareTextsEntry:
        return kSoftwareText.first + kSoftwareText.length;
    case kHardwareTextsEntry:
        return kHardwareText2.first + kHardwareText2.length;
    case kExpanderCountEntry:
    case kRingCountEntry:
        return 1;
    default:
        return kRecordHalf;
    }
}

std::uint8_t AccessBitsOf(int entry) {
    return entry == kSoftwareTextsEntry || entry == kHardwareTextsEntry ? kAccessDevice : kAccessSettings;
}

QByteArray Bytes(std::span<const std::uint8_t> data, int first, int length) {
    return QByteArray(reinterpret_cast<const char*>(data.data()) + first, length);
}

QString Text(std::span<const std::uint8_t> data, TextField field) {
    return Cp1250ToUnicode(Bytes(data, field.first, field.length));
}

// The buttons that queue device traffic, as SetMainButtons switches them.
constexpr std::array kMainButtons = {Control::Btn_Soubor, Control::Btn_NactiInfo, Control::Btn_ZapsatProgram,
                                     Control::Btn_SpustitUpdate};

// A record's first half is judged with its second.
bool IsFirstHalf(int entry) {
    return entry == kCommand1FirstEntry || entry == kCommand2FirstEntry;
}

QString CountText(const QByteArray& bytes) {
    return bytes.isEmpty() ? QString() : QString::number(static_cast<unsigned char>(bytes.front()));
}

// The setting whose last write `entry` is, with what the unit confirmed and what was written.
QString ConfirmedSetting(int entry, const QByteArray& written, const QByteArray& confirmed) {
    const auto command = [&](const QString& setting) {
        return modem_texts::kConfirmedSetting.arg(setting, Cp1250ToUnicode(ATRecordText(confirmed)),
                                                  Cp1250ToUnicode(ATRecordText(written)));
    };
    switch (entry) {
    case kExpanderCountEntry:
        return modem_texts::kConfirmedSetting.arg(modem_texts::kPocetExp, CountText(confirmed),
                                                  CountText(written));
    case kRingCountEntry:
        return modem_texts::kConfirmedSetting.arg(modem_texts::kPocetZvoneni, CountText(confirmed),
                                                  CountText(written));
    case kCommand1SecondEntry:
        return command(modem_texts::kPrikaz1Setting);
    default:
        return command(modem_texts::kPrikaz2Setting);
    }
}

} // namespace

TModemSettings::TModemSettings(TKomunikace& engine, MainWindowInterface& window, ProgramControl& control,
                               ModemSettingsPrompt& prompt, QString iniFile, std::function<bool()> linkUp,
                               WriteAccess writeAccess)
    : engine_(engine), window_(window), control_(control), prompt_(prompt), iniFile_(std::move(iniFile)),
      linkUp_(std::move(linkUp)), writeAccess_(std::move(writeAccess)) {}

void TModemSettings::Btn_NastaveniModemuClick() {
    if (!linkUp_()) {
        control_.PostModemSettingsMessage();
        return;
    }
    // The writes take the one request of this subsystem in turn; a chain now would lose their place.
    if (!writes_.empty()) {
        return;
    }
    // Pressed again, the chain starts over rather than running twice.
    if (awaited_.Awaits()) {
        Acknowledge();
    }
    deviceRead_ = false;
    // A finished write run leaves the window closed; every read but entry 12's lies outside it.
    engine_.OpenSendWindow();
    QueueRead(kSoftwareTextsEntry);
}

void TModemSettings::QueueRead(int entry) {
    const std::uint8_t access = AccessBitsOf(entry);
    Await(AwaitedReply::Kind::Text, entry,
          engine_.QueueParameterTelegram(Requester::ModemSettings, wire::kPcParameterAddress,
                                         wire::kModemLinkAddress, false, access, entry));
}

void TModemSettings::Await(AwaitedReply::Kind kind, int entry, TelegramBytes request) {
    awaited_ = AwaitedReply::To(kind, std::move(request));
    awaitedEntry_ = entry;
}

void TModemSettings::Acknowledge() {
    engine_.AcknowledgeRequest(awaited_.Request());
    awaited_ = {};
}

void TModemSettings::HandleParameterReply(const ParameterTelegramView& reply) {
    if (!awaited_.IsAnsweredBy(reply)) {
        return;
    }
    if (awaited_.What() == AwaitedReply::Kind::Confirmation) {
        // Before the write has left, a confirmation can only be the late twin of an earlier one.
        if (engine_.TelegramInFlight() != awaited_.Request()) {
            return;
        }
        Acknowledge();
        WriteConfirmed(reply.data);
        return;
    }
    if (reply.data.size() < BytesTakenFrom(awaitedEntry_)) {
        return;
    }
    Acknowledge();
    TakeReply(reply.data);
}

void TModemSettings::TakeReply(std::span<const std::uint8_t> data) {
    switch (awaitedEntry_) {
    case kSoftwareTextsEntry:
        device_.softwareVersionText = Text(data, kSoftwareVersionText);
        device_.softwareText = Text(data, kSoftwareText);
        device_.softwareVersion = VersionNumberOf(device_.softwareVersionText);
        QueueRead(kHardwareTextsEntry);
        break;
    case kHardwareTextsEntry:
        device_.hardwareText1 = Text(data, kHardwareText1);
        device_.hardwareText2 = Text(data, kHardwareText2);
        QueueRead(kExpanderCountEntry);
        break;
    case kExpanderCountEntry:
        device_.expanderCount = data[0];
        QueueRead(device_.softwareVersion >= kRingCountVersion ? kRingCountEntry : kCommand1FirstEntry);
        break;
    case kRingCountEntry:
        device_.ringCount = data[0];
        QueueRead(kCommand1FirstEntry);
        break;
    case kCommand1FirstEntry:
        device_.command1Record = Bytes(data, 0, kRecordHalf);
        QueueRead(kCommand1SecondEntry);
        break;
    case kCommand1SecondEntry:
        device_.command1Record.append(Bytes(data, 0, kRecordHalf));
        ValidateATRecord(device_.command1Record);
        QueueRead(kCommand2FirstEntry);
        break;
    case kCommand2FirstEntry:
        device_.command2Record = Bytes(data, 0, kRecordHalf);
        QueueRead(kCommand2SecondEntry);
        break;
    case kCommand2SecondEntry:
        device_.command2Record.append(Bytes(data, 0, kRecordHalf));
        ValidateATRecord(device_.command2Record);
        ReadChainEnded();
        break;
    }
}

void TModemSettings::ReadChainEnded() {
    deviceRead_ = true;
    control_.PostModemSettingsMessage();
}

void TModemSettings::HandleModemSettingsMessage() {
    // Inside an open dialog another would open over it, and the outer one, accepted last, would write its
    // stale values over the inner one's. During a write run the device's writes must not go out between its
    // sub-pages.
    if (dialogShowing_ || control_.WriteRunning()) {
        return;
    }
    const ModemSettingsValues shown = Shown();
    struct Showing {
        bool& flag;
        explicit Showing(bool& f) : flag(f) { flag = true; }
        ~Showing() { flag = false; }
    };
    std::optional<ModemSettingsValues> entered;
    {
        const Showing showing(dialogShowing_);
        entered = prompt_.ShowModal(shown);
    }
    if (!entered) {
        return;
    }
    const bool stored = WriteIni(*entered);
    // The link may have gone while the dialog was open.
    if (entered->device && linkUp_() && deviceRead_) {
        WriteChanged(*entered->device);
    }
    // After the device's writes are queued: the box's event loop may already carry their replies.
    if (!stored) {
        if (notStored_) {
            notStored_();
        }
        window_.ShowMessage(BoxKind::Error,
                            modem_texts::kSettingsNotStored.arg(QDir::toNativeSeparators(iniFile_)));
    }
}

ModemSettingsValues TModemSettings::Shown() const {
    using namespace modem_config;
    ModemSettingsValues shown;
    shown.cislo = ReadIniValue(iniFile_, kModem, kCislo, TIniValueType::Text, kDefaultCislo).toString();
    shown.ztlumit =
        ReadIniValue(iniFile_, kModem, kZtlumit, TIniValueType::Boolean, kDefaultZtlumit).toBool();
    shown.pulsni = ReadIniValue(iniFile_, kModem, kVolba, TIniValueType::Text, kTonova).toString() == kPulsni;
    if (!linkUp_() || !deviceRead_) {
        return shown;
    }
    DeviceModemSettings device;
    device.expanderCount = device_.expanderCount;
    if (device_.softwareVersion >= kRingCountVersion) {
        device.ringCount = device_.ringCount;
    }
    device.command1Record = device_.command1Record;
    device.command2Record = device_.command2Record;
    device.softwareText = device_.softwareVersionText + u' ' + device_.softwareText;
    device.hardwareText = device_.hardwareText1 + u' ' + device_.hardwareText2;
    shown.device = device;
    return shown;
}

bool TModemSettings::WriteIni(const ModemSettingsValues& entered) const {
    using namespace modem_config;
    const bool number = WriteIniValue(iniFile_, kModem, kCislo, TIniValueType::Text, entered.cislo);
    const bool mute = WriteIniValue(iniFile_, kModem, kZtlumit, TIniValueType::Boolean, entered.ztlumit);
    const bool dialling =
        WriteIniValue(iniFile_, kModem, kVolba, TIniValueType::Text, entered.pulsni ? kPulsni : kTonova);
    return number && mute && dialling;
}

void TModemSettings::WriteChanged(const DeviceModemSettings& entered) {
    std::deque<PendingWrite> writes;
    if (entered.expanderCount != device_.expanderCount) {
        writes.push_back({kExpanderCountEntry, QByteArray(1, static_cast<char>(entered.expanderCount))});
    }
    if (entered.ringCount && *entered.ringCount != device_.ringCount) {
        writes.push_back({kRingCountEntry, QByteArray(1, static_cast<char>(*entered.ringCount))});
    }
    // Compared as the unit keeps them, so a record read with its zero padding equals the one rebuilt.
    const auto addRecord = [&writes](const QByteArray& record, const QByteArray& held, int firstEntry) {
        const QByteArray stored = StoredATRecord(record);
        if (stored != StoredATRecord(held)) {
            writes.push_back({firstEntry, stored.left(kRecordHalf)});
            writes.push_back({firstEntry + 1, stored.mid(kRecordHalf)});
        }
    };
    addRecord(entered.command1Record, device_.command1Record, kCommand1FirstEntry);
    addRecord(entered.command2Record, device_.command2Record, kCommand2FirstEntry);
    if (writes.empty()) {
        return;
    }
    HoldMainButtons();
    writes_ = std::move(writes);
    writing_ = true;
    confirming_ = {};
    confirmedOtherwise_.clear();
    QueueNextWrite();
    writeAccess_.requestWriteEnable();
    window_.SetStatusText(modem_texts::kWritingSettings);
    window_.SetEnabled(Control::Btn_Prerusit, false);
}

void TModemSettings::QueueNextWrite() {
    const PendingWrite& write = writes_.front();
    for (qsizetype i = 0; i < write.data.size(); ++i) {
        engine_.SetDataByte(static_cast<int>(i) + 1, static_cast<std::uint8_t>(write.data[i]));
    }
    Await(AwaitedReply::Kind::Confirmation, write.entry,
          engine_.QueueParameterTelegram(Requester::ModemSettings, wire::kPcParameterAddress,
                                         wire::kModemLinkAddress, true, kAccessSettings, write.entry));
}

// The unit confirms with what it now holds. The next write, or the withdrawal, is queued before a difference
// is told: the box's event loop carries the replies to come.
void TModemSettings::WriteConfirmed(std::span<const std::uint8_t> confirmed) {
    const PendingWrite write = writes_.front();
    writes_.pop_front();
    confirming_.written.append(write.data);
    confirming_.confirmed.append(
        Bytes(confirmed, 0, static_cast<int>(std::min<std::size_t>(confirmed.size(), write.data.size()))));
    std::optional<QString> otherwise;
    if (!IsFirstHalf(write.entry)) {
        if (confirming_.confirmed != confirming_.written) {
            otherwise = ConfirmedSetting(write.entry, confirming_.written, confirming_.confirmed);
            confirmedOtherwise_.append(*otherwise);
        }
        confirming_ = {};
    }
    if (!writes_.empty()) {
        QueueNextWrite();
    } else {
        writeAccess_.closeWriteAccess();
    }
    if (otherwise) {
        window_.ShowMessage(BoxKind::Error, modem_texts::kConfirmedOtherValue.arg(*otherwise));
    }
}

void TModemSettings::WriteAccessClosed() {
    writing_ = false;
    GiveMainButtonsBack();
}

void TModemSettings::HoldMainButtons() {
    if (heldButtons_) {
        return;
    }
    std::map<Control, bool> held;
    for (Control button : kMainButtons) {
        held[button] = window_.IsEnabled(button);
    }
    heldButtons_ = std::move(held);
    window_.SetMainButtons(false);
}

// Whoever switched the main buttons off before the writes (an identification under way) gives them back
// itself. Otherwise they come back together, as SetMainButtons gives them, and those that were off on
// their own go off again; "SPUSTIT Update" held off by the device chosen stays as the window keeps it.
void TModemSettings::GiveMainButtonsBack() {
    const auto held = std::exchange(heldButtons_, std::nullopt);
    if (!held || !held->at(Control::Btn_NactiInfo)) {
        return;
    }
    window_.SetMainButtons(true);
    for (const auto& [button, wasOn] : *held) {
        if (!wasOn && window_.IsEnabled(button)) {
            window_.SetEnabled(button, false);
        }
    }
}

// A write of the last link would go out on the next one without write enable, never be answered, and hold
// the queue for good; what was read describes a unit that may not be the next one's.
void TModemSettings::ForgetLink() {
    engine_.RemoveRequestsOf(Requester::ModemSettings);
    awaited_ = {};
    writes_.clear();
    writing_ = false;
    deviceRead_ = false;
    if (heldButtons_) {
        GiveMainButtonsBack();
        // Programming waits for the next call, as the modem controls left it.
        window_.SetEnabled(Control::Btn_ZapsatProgram, false);
    }
}
