#include "session/session.h"

#include "modem/modem_texts.h"
#include "serial/com_port_names.h"
#include "session/modem_path.h"
#include "session/ticks.h"
#include "update/device_table.h"
#include "update/update_texts.h"

#include <QDir>

#include <algorithm>
#include <utility>

namespace {

// What a modem-settings service record names as its device.
const QString kModemLinkUnit = QStringLiteral("modem-link unit");

// Until an exchange has shown it: the device's answer and the PC's handling on a direct line.
constexpr std::uint32_t kUnseenLatencyMs = 5;
// The reckoning of the time so far weighs as much as a tenth of the run: enough to keep the first steps,
// whose timing is mostly the wait for the first send step, from swinging the time left.
constexpr std::uint32_t kReckoningWeightDivisor = 10;
// However the run has gone so far, the rest is reckoned no shorter than half and no longer than four times
// what the line's timing gives: a run held up by a lost call says little of its rest.
constexpr double kMinScale = 0.5;
constexpr double kMaxScale = 4.0;

} // namespace

TSession::TSession(TSessionSetup setup, TSessionEvents events)
    : setup_(std::move(setup)), events_(std::move(events)), history_(setup_.programFolder, setup_.clock),
      resume_(setup_.programFolder, setup_.window) {
    engine_ = std::make_unique<TKomunikace>(setup_.clock);
    engine_->Driver().SetBackendFactory(setup_.portBackends);
    engine_->Driver().OnPortLost = [this](TSerialPortDriver*) {
        if (events_.portLost) {
            events_.portLost();
        }
    };
    dispatch_ = std::make_unique<TReceiveDispatch>(*engine_);
    if (!setup_.traceFile.isEmpty()) {
        trace_ = std::make_unique<TWireTrace>(setup_.traceFile, setup_.clock);
    }
    dispatch_->SetTelegramObserver([this](auto telegram) {
        lineTiming_.Received(setup_.clock.Now(), telegram, engine_->LinkRate());
        if (trace_) {
            trace_->Received(telegram, WhyIgnored(telegram));
        }
    });
    engine_->SetTransmitObserver([this](auto telegram) {
        lineTiming_.Transmitted(setup_.clock.Now(), telegram);
        history_.Transmitted(telegram);
        if (trace_) {
            trace_->Sent(telegram);
        }
    });
    if (events_.telegramRouted) {
        dispatch_->SetTelegramRoutedHandler(events_.telegramRouted);
    }
    if (events_.handlerFailed) {
        dispatch_->SetHandlerErrorHandler(events_.handlerFailed);
    }
    Wire();
}

// The subsystems go before the dispatch and the engine they reach into.
TSession::~TSession() {
    route_.reset();
    settings_.reset();
    access_.reset();
    modem_.reset();
    update_.reset();
    dispatch_.reset();
    engine_.reset();
}

void TSession::Wire() {
    update_ = std::make_unique<TFirmwareUpdate>(*engine_, setup_.window, setup_.control, setup_.packetLength);
    dispatch_->SetControllerReplyHandler([this](auto telegram) { update_->HandleControllerReply(telegram); });
    dispatch_->SetExpanderReplyHandler([this](auto telegram) { update_->HandleExpanderReply(telegram); });
    update_->SetJobEndedHandler([this](const TFirmwareUpdate::JobEnd& end) { OnJobEnded(end); });
    update_->SetResumeChooser([this](int totalSubPages) {
        return resume_.Choose(update_->ChosenFile(), RecordedPortName(), setup_.packetLength, totalSubPages);
    });
    update_->SetWriteProgressHandler([this](int confirmed, int) { resume_.Confirmed(confirmed); });
    update_->SetProgressHandler([this] { TellTimeLeft(); });
    update_->SetReadBackMismatchHandler([this](const TFirmwareUpdate::ReadBackMismatch& mismatch) {
        if (events_.readBackMismatch) {
            events_.readBackMismatch(mismatch);
        }
    });

    TModemPath path = MakeModemPath(*engine_, setup_.window, setup_.control, setup_.passwordPrompt,
                                    setup_.settingsPrompt, setup_.iniFile, setup_.modemTickMs);
    modem_ = std::move(path.link);
    access_ = std::move(path.access);
    settings_ = std::move(path.settings);
    access_->SetWriteAccessClosedHandler([this] { OnWriteAccessClosed(); });
    access_->SetBypassSetHandler([this] {
        if (events_.bypassSet) {
            events_.bypassSet();
        }
    });
    settings_->SetNotStoredHandler([this] { settingsStored_ = false; });
    modem_->AddLinkLostHandler([this] { OnLinkLost(); });
    route_ = std::make_unique<TReplyRoute>(*access_, *settings_);
    dispatch_->SetParameterReplyHandler([this](auto telegram) { route_->HandleParameterReply(telegram); });
}

// Asked before the telegram is routed, so the trace keeps the order of the line even when a handler opens
// a dialog inside which later telegrams arrive.
std::optional<IgnoredReply> TSession::WhyIgnored(std::span<const std::uint8_t> telegram) const {
    if (IsMemoryPrompt(telegram)) {
        return std::nullopt;
    }
    bool taken = false;
    if (const auto memory = DecodeMemoryTelegram(telegram)) {
        taken = update_->Awaited().IsAnsweredBy(*memory);
    } else if (const auto parameter = DecodeParameterTelegram(telegram)) {
        if (parameter->IsPrompt()) {
            return std::nullopt;
        }
        taken = parameter->source == wire::kModemLinkAddress && route_->Takes(*parameter);
    }
    if (taken) {
        return std::nullopt;
    }
    return update_->Awaited().Awaits() || route_->Awaits() ? IgnoredReply::AnswersAnotherRequest
                                                           : IgnoredReply::NothingAwaited;
}

bool TSession::OpenDirectPort(const std::function<void(TKomunikace&)>& choosePort) {
    engine_->ClosePort();
    if (choosePort) {
        choosePort(*engine_);
    }
    if (!engine_->OpenPortAt(TKomunikace::kDirectBaud)) {
        return false;
    }
    // A dial left DTR to the modem; a line interface keyed by DTR would never transmit again.
    engine_->SetTransmitLineControl(true);
    dispatch_->SetDropOpeningNoise(true);
    engine_->OpenSendWindow();
    engine_->FlushPort(true, true);
    InstallTelegramReceiver();
    return true;
}

void TSession::ReceiveTelegrams() {
    dispatch_->SetDropOpeningNoise(false);
    InstallTelegramReceiver();
}

void TSession::InstallTelegramReceiver() {
    engine_->SetReceiveHandler(
        [this](TSerialPortDriver* sender, const std::uint8_t* data, std::uint32_t size) {
            const auto handle = [&] { dispatch_->TelegramReceiveData(sender, data, size); };
            if (events_.runReceiveHandler) {
                events_.runReceiveHandler(handle);
            } else {
                handle();
            }
        });
}

// A click a run in progress refuses leaves the run's count alone.
void TSession::BeginAction() {
    if (!update_->WriteRunning()) {
        history_.JobStarted();
        recorded_ = false;
        abandonReason_.reset();
    }
}

void TSession::StartWrite() {
    BeginAction();
    update_->Btn_ZapsatProgramClick();
    if (update_->WriteRunning()) {
        runStartedAt_ = setup_.clock.Now();
        LogWriteEstimate();
        TellTimeLeft();
    }
}

void TSession::ReadInfo() {
    BeginAction();
    update_->Btn_NactiInfoClick();
}

void TSession::StartUpdate() {
    BeginAction();
    update_->Btn_SpustitUpdateClick();
}

void TSession::OpenModemSettings() {
    BeginAction();
    settings_->Btn_NastaveniModemuClick();
}

void TSession::HandleModemSettingsMessage() {
    settingsStored_ = true;
    settings_->HandleModemSettingsMessage();
    settingsWriting_ = settings_->Writing();
    if (!settingsWriting_) {
        EndModemSettings();
    }
}

void TSession::OnWriteAccessClosed() {
    settings_->WriteAccessClosed();
    if (settingsWriting_ && !settings_->Writing()) {
        settingsWriting_ = false;
        EndModemSettings();
    }
}

// The front end hears first, so that an end it knows better (a dialog refused) is the one recorded.
void TSession::EndModemSettings() {
    const TSessionEvents::ModemSettingsEnd end{settings_->ConfirmedOtherwise(), settingsStored_};
    if (events_.modemSettingsEnded) {
        events_.modemSettingsEnded(end);
    }
    QString result = TFirmwareUpdate::JobEnd::kDone;
    if (!end.confirmedOtherwise.isEmpty()) {
        result = modem_texts::kConfirmedOtherValue.arg(end.confirmedOtherwise.join(QStringLiteral(", ")));
    } else if (!end.pcStored) {
        result = modem_texts::kSettingsNotStored.arg(QDir::toNativeSeparators(setup_.iniFile));
    }
    RecordEnd(ServiceAction::ModemSettings, result);
}

void TSession::AbandonWrite(const QString& reason) {
    if (update_->WriteRunning()) {
        abandonReason_ = reason;
        update_->Btn_PrerusitClick();
    }
}

WriteLine TSession::CurrentLine() const {
    WriteLine line;
    line.bitsPerSecond = engine_->LinkRate();
    line.pacing = engine_->ReplyPaced()                      ? WritePacing::Reply
                  : engine_->Mode() == SendingMode::ByPrompt ? WritePacing::Prompt
                                                             : WritePacing::Tick;
    line.tickMs = static_cast<std::uint32_t>(kSendTick.count());
    line.promptPeriodMs = lineTiming_.PromptPeriodMs();
    line.latencyMs = lineTiming_.LatencyMs().value_or(kUnseenLatencyMs);
    return line;
}

std::uint32_t TSession::EstimateWriteMs(int imagePages, bool verify) const {
    const TDeviceRow& device = DeviceAt(setup_.window.DevicePosition());
    WriteWork work;
    work.packetLength = setup_.packetLength;
    work.verify = verify && device.readBackApplies;
    work.expander = device.identification == Identification::TextChain;
    work.subPagesLeft = SubPagesOf(imagePages, setup_.packetLength);
    return ::EstimateWriteMs(work, CurrentLine());
}

std::optional<std::uint32_t> TSession::TimeLeftMs() const {
    const std::optional<TFirmwareUpdate::RunPosition> position = update_->Position();
    if (!position) {
        return std::nullopt;
    }
    const WriteLine line = CurrentLine();
    WriteWork work;
    work.packetLength = setup_.packetLength;
    work.verify = position->verify;
    work.expander = position->expander;
    // A resumed run is reckoned from where it went on: what the cut run wrote took none of this run's time.
    work.subPagesLeft = position->subPages - position->resumedFrom;
    const std::uint32_t whole = ::EstimateWriteMs(work, line);
    work.identificationLeft = !position->identified;
    work.subPagesLeft = position->subPages - position->subPagesDone;
    work.from = !position->identified         ? WriteWork::From::Click
                : position->subPagesDone == 0 ? WriteWork::From::Identification
                                              : WriteWork::From::SubPage;
    const std::uint32_t left = ::EstimateWriteMs(work, line);
    const double reckonedSoFar = whole > left ? whole - left : 0;
    const double weight = static_cast<double>(whole / kReckoningWeightDivisor + 1);
    const double tookSoFar = MsElapsed(runStartedAt_, setup_.clock.Now());
    const double scale = std::clamp((tookSoFar + weight) / (reckonedSoFar + weight), kMinScale, kMaxScale);
    return static_cast<std::uint32_t>(left * scale);
}

void TSession::TellTimeLeft() {
    setup_.window.ShowTimeLeft(TimeLeftMs());
}

// What the operator may expect, next to the run's start in the log, so a run that takes far longer stands
// out. The page list holds the image's pages and one more.
void TSession::LogWriteEstimate() {
    const std::uint32_t ms = EstimateWriteMs(static_cast<int>(update_->PageList().size()) - 1,
                                             setup_.window.IsChecked(Control::Chk_VerifikujZapis));
    setup_.window.Log(update_texts::kLogWriteEstimate.arg((ms + 500) / 1000));
}

void TSession::OnJobEnded(const TFirmwareUpdate::JobEnd& end) {
    static constexpr ServiceAction kActions[] = {ServiceAction::Write, ServiceAction::Info,
                                                 ServiceAction::StartUpdate};
    ServiceRecord record = RecordOf(kActions[static_cast<int>(end.job)]);
    if (end.job == TFirmwareUpdate::JobEnd::Job::Write) {
        record.subPages = end.subPages;
        record.mismatches = end.mismatches;
        record.resumedFrom = resume_.TakeResumedFrom();
        // Cut by anything but the operator, the run may go on later from its journal.
        using Outcome = TFirmwareUpdate::JobEnd::Outcome;
        if (end.outcome == Outcome::Done || (end.outcome == Outcome::Cancelled && !abandonReason_)) {
            resume_.Discard();
        }
    }
    record.result = abandonReason_.value_or(end.result);
    abandonReason_.reset();
    if (end.job == TFirmwareUpdate::JobEnd::Job::Write) {
        setup_.window.ShowTimeLeft(std::nullopt);
    }
    history_.Append(record);
    recorded_ = true;
    if (events_.jobEnded) {
        events_.jobEnded(end);
    }
}

void TSession::RecordEnd(ServiceAction action, const QString& result,
                         const std::function<void(ServiceRecord&)>& adjust) {
    if (recorded_) {
        return;
    }
    ServiceRecord record = RecordOf(action);
    record.result = result;
    if (adjust) {
        adjust(record);
    }
    history_.Append(record);
    recorded_ = true;
}

// The record as far as the window shows it; a job's counts come with its end.
ServiceRecord TSession::RecordOf(ServiceAction action) const {
    const TDeviceRow& device = DeviceAt(setup_.window.DevicePosition());
    ServiceRecord record;
    record.action = ServiceActionName(action);
    record.port = RecordedPortName();
    record.device = device.name;
    record.redials = redials_;
    for (const InfoLabel label : {InfoLabel::Software, InfoLabel::Hardware, InfoLabel::IdZarizeni,
                                  InfoLabel::VyrobniCislo, InfoLabel::DatumVyroby}) {
        if (const QString text = setup_.window.InfoLabelText(label); !text.isEmpty()) {
            record.identification << text;
        }
    }
    if (action == ServiceAction::ModemSettings) {
        record.device = modem_->ModemConnected() ? kModemLinkUnit : QString();
        record.identification.clear();
        if (settings_->DeviceRead()) {
            const TModemSettings::DeviceValues& unit = settings_->Device();
            record.identification =
                QStringList{unit.softwareText, unit.hardwareText1 + u' ' + unit.hardwareText2};
        }
    }
    if (action == ServiceAction::Write) {
        record.imagePath = update_->ChosenFile();
        record.packetLength = setup_.packetLength;
        record.verify = device.readBackApplies && setup_.window.IsChecked(Control::Chk_VerifikujZapis);
    }
    return record;
}

// The port as the operator names it: COM n where it is one.
QString TSession::RecordedPortName() const {
    const QString portName = engine_->Driver().PortName();
    const int com = ComNumberOf(portName);
    return com > 0 ? QStringLiteral("COM%1").arg(com) : portName;
}

// A refused login hangs up only after the third refusal, which the access reports as such; anything else
// that ends the call is the line's doing.
void TSession::OnLinkLost() {
    update_->ModemLinkLost();
    if (events_.linkLost) {
        events_.linkLost(access_->RefusedForGood() ? TSessionEvents::LinkLoss::LoginRefusedForGood
                                                   : TSessionEvents::LinkLoss::Line);
    }
}
