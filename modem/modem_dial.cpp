// The dial sequence up to "CONNECT", and the hang-up.
#include "modem/modem_link.h"

#include "common/cp1250.h"
#include "common/funkce.h"
#include "common/port_texts.h"
#include "modem/at_reply.h"
#include "modem/dial_times.h"
#include "modem/modem_config.h"
#include "modem/modem_texts.h"

namespace {

// Before the modem is spoken to it may still be settling from the port being opened or a hang-up.
constexpr std::chrono::milliseconds kSettle = std::chrono::seconds{1};
constexpr std::chrono::milliseconds kCommandTimeout = std::chrono::seconds{1};

// A CONNECT that named no speed has always meant the slowest connection; the engine's pacing must not
// assume a faster line than there may be.
constexpr std::uint32_t kUnnamedConnectSpeed = 300;

} // namespace

void TModemLink::Btn_VytocModemClick() {
    if (LinkInUse()) {
        return;
    }
    dialGauge_ = !control_.WriteRunning();
    if (dialGauge_) {
        window_.SetGaugeMax(dialGaugeMax_);
        window_.SetGaugeProgress(0);
        window_.SetGaugeShowText(false);
    }
    SetModemControls(true);
    // From here until CONNECT the port is the AT dialogue's: a telegram written into the modem now would
    // abort the call.
    engine_.UseModemLink();
    dialInProgress_ = true;
    dialAbandoned_ = false;
    // The last call's speed says nothing of this one.
    connectSpeed_ = 0;

    WaitFor(static_cast<std::uint32_t>(kSettle.count()), [] { return false; });
    if (control_.Terminating()) {
        dialInProgress_ = false;
        return;
    }
    try {
        if (Dial()) {
            Connected();
        }
    } catch (const std::exception&) {
        window_.ShowMessage(BoxKind::Plain, modem_texts::kDialException);
    }
    CleanUp();
}

// Steps up to the answer to the dial command; true on "CONNECT". Each failure has been reported.
bool TModemLink::Dial() {
    if (dialAbandoned_) {
        ReportDialFailed();
        return false;
    }
    portTakenOver_ = true;
    if (!engine_.OpenPortAt(TKomunikace::kModemBaud)) {
        window_.ShowMessage(BoxKind::Warning, port_texts::kPortUnavailable);
        return false;
    }
    engine_.SetReceiveHandler([this](TSerialPortDriver* sender, const std::uint8_t* data,
                                     std::uint32_t size) { ModemReceiveData(sender, data, size); });
    engine_.OpenSendWindow();
    engine_.SetTransmitLineControl(false);
    // The direct link's keying left DTR low, and a modem that heeds DTR neither shows DSR nor hears a
    // command while it is.
    engine_.SetDtr(true);

    if ((engine_.LineStatus() & lsDSR) == 0) {
        if (!control_.Terminating()) {
            window_.ShowMessage(BoxKind::Error, modem_texts::kModemNotConnected);
        }
        return false;
    }
    if (!CommandStep(at_command::kReset, at_reply::kOk, static_cast<std::uint32_t>(kCommandTimeout.count()),
                     modem_texts::kResetFailed)) {
        return false;
    }
    dialling_ = true;
    window_.SetStatusText(modem_texts::kDialling);

    using namespace modem_config;
    QString setup = ReadIniValue(iniFile_, kModem, kATSettings, TIniValueType::Text, QString()).toString();
    if (setup.isEmpty()) {
        setup = kDefaultATSettings;
    }
    if (!CommandStep(UnicodeToCp1250(setup), at_reply::kOk,
                     static_cast<std::uint32_t>(kCommandTimeout.count()), modem_texts::kSetupFailed)) {
        return false;
    }
    if (ReadIniValue(iniFile_, kModem, kZtlumit, TIniValueType::Boolean, kDefaultZtlumit).toBool() &&
        !CommandStep(at_command::kMute, at_reply::kOk, static_cast<std::uint32_t>(kCommandTimeout.count()),
                     modem_texts::kMuteFailed)) {
        return false;
    }

    const QString number =
        ReadIniValue(iniFile_, kModem, kCislo, TIniValueType::Text, kDefaultCislo).toString();
    const QString choice = ReadIniValue(iniFile_, kModem, kVolba, TIniValueType::Text, kTonova).toString();
    const QByteArray dial =
        (choice == kTonova ? at_command::kDialTone : at_command::kDialPulse) + UnicodeToCp1250(number);
    // BUSY, NO CARRIER and the like end the wait at once: the call cannot come any more.
    if (SendModemCommand(dial, at_reply::kConnect, static_cast<std::uint32_t>(kDialTimeout.count()))) {
        return true;
    }
    if (!control_.Terminating()) {
        ReportDialFailed();
    }
    return false;
}

bool TModemLink::CommandStep(const QByteArray& command, const QByteArray& expected, std::uint32_t timeoutMs,
                             const QString& failure) {
    if (SendModemCommand(command, expected, timeoutMs)) {
        return true;
    }
    if (dialAbandoned_) {
        ReportDialFailed();
    } else if (!control_.Terminating()) {
        window_.ShowMessage(BoxKind::Error, failure);
    }
    return false;
}

// A dial that did not connect: timed out, refused by the modem or the line, or given up by the operator.
void TModemLink::ReportDialFailed() {
    dialling_ = false;
    if (dialGauge_) {
        window_.SetGaugeShowText(true);
    }
    engine_.SetDtr(false);
    window_.SetStatusText(modem_texts::kDialFailed);
    window_.ShowMessage(BoxKind::Error, modem_texts::kDialFailed);
}

void TModemLink::Connected() {
    connected_ = true;
    // Telegrams now cross the telephone line at the connect speed, not the port's 115 200 Bd.
    engine_.SetLinkRate(connectSpeed_ != 0 ? connectSpeed_ : kUnnamedConnectSpeed);
    engine_.SetRts(true);
    window_.SetStatusText(modem_texts::kConnected.arg(connectSpeed_) + LineStatusText());
    // The unit forwards nothing to the devices before it has its password: the login goes first.
    engine_.CarrierUp();
    for (const auto& handler : linkConnected_) {
        handler();
    }
    if (!control_.Terminating()) {
        control_.ReceiveTelegrams();
    }
    // A run that went on through a lost carrier keeps its controls, so it can still be cancelled.
    if (!control_.WriteRunning()) {
        window_.SetVisible(Control::Gau_Prubeh, false);
        window_.SetEnabled(Control::Btn_ZapsatProgram, true);
        window_.SetEnabled(Control::Btn_Prerusit, false);
    }
}

// Run on every way out of a dial attempt once the modem has been spoken to.
void TModemLink::CleanUp() {
    dialling_ = false;
    dialInProgress_ = false;
    if (dialGauge_) {
        window_.SetGaugeShowText(true);
    }
    if (!connected_) {
        SetModemControls(false);
    }
}

QString TModemLink::LineStatusText() {
    const TLineStatus lines = engine_.LineStatus();
    const auto state = [lines](TLineStatus bit, const char* name) {
        return QString::fromLatin1(name) +
               ((lines & bit) != 0 ? QStringLiteral(" ON ") : QStringLiteral(" OFF "));
    };
    return state(lsCTS, "CTS") + state(lsDSR, "DSR") + state(lsRING, "RING") + state(lsCD, "CD");
}

// The modem, set up with "&D2", hangs up when DTR drops; the carrier watch notices the line go. A dial is
// given up without waiting for the modem to say so: not every modem reports a call it abandoned.
void TModemLink::Btn_OdpojModemClick() {
    if (dialInProgress_ && !connected_) {
        dialAbandoned_ = true;
    }
    engine_.SetDtr(false);
}
