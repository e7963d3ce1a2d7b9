#include "cli/cli_session.h"

#include "modem/modem_texts.h"
#include "serial/com_port_names.h"
#include "serial/configured_port_path.h"
#include "session/ticks.h"
#include "update/device_table.h"
#include "update/firmware_image.h"
#include "update/update_texts.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <tuple>

namespace {

constexpr int kStallCheckMs = 200;

ServiceAction ActionOf(CliCommand command) {
    switch (command) {
    case CliCommand::Info:
        return ServiceAction::Info;
    case CliCommand::Write:
        return ServiceAction::Write;
    case CliCommand::StartUpdate:
        return ServiceAction::StartUpdate;
    case CliCommand::ModemSettings:
        break;
    }
    return ServiceAction::ModemSettings;
}

} // namespace

TCliSession::TCliSession(const CliOptions& options, QString port, PortBackendFactory backends,
                         TCliReporter& reporter, QString programFolder, QObject* parent)
    : QObject(parent), options_(options), port_(std::move(port)), reporter_(reporter),
      programFolder_(std::move(programFolder)), prompt_(options.password),
      settingsPrompt_(options.modemSettings) {
    TConsoleWindow::Listener listener;
    listener.box = [this](BoxKind, const QString& text) { OnBox(text); };
    listener.status = [this](const QString& text) { OnStatus(text); };
    listener.timeLeft = [this](std::optional<std::uint32_t> ms) {
        const auto position = session_ ? session_->Update().Position() : std::nullopt;
        if (phase_ == Phase::Running && ms && position) {
            reporter_.Progress(port_, position->subPagesDone, position->subPages, *ms);
        }
    };
    listener.reopenPort = [this] {
        if (session_->ModemLinkInUse()) {
            session_->Engine().OpenSendWindow();
        } else {
            OpenDirectPort();
        }
    };
    listener.receiveTelegrams = [this] { session_->ReceiveTelegrams(); };
    listener.writeRunning = [this] { return session_ && session_->WriteRunning(); };
    listener.modemLinkInUse = [this] { return session_ && session_->ModemLinkInUse(); };
    // As the window's message 1424: the dialog opens outside the reply handler that ended the read chain.
    listener.modemSettingsMessage = [this] {
        QMetaObject::invokeMethod(this, &TCliSession::OnModemSettingsMessage, Qt::QueuedConnection);
    };
    window_ = std::make_unique<TConsoleWindow>(programFolder_, options_.device, options_.verify, options_.yes,
                                               options_.image, std::move(listener));
    window_->SetQuestionAnswer(options_.resume);
    session_ = std::make_unique<TSession>(
        TSessionSetup{*window_, *window_, prompt_, settingsPrompt_, MillisecondClock::System(),
                      std::move(backends), programFolder_, options_.iniFile, options_.packetLength,
                      TraceFile(), static_cast<int>(kModemTick.count())},
        Events());

    TKomunikace& engine = session_->Engine();
    engine.SetSendingMode(options_.mode == CliSendingMode::Prompt ? SendingMode::ByPrompt
                                                                  : SendingMode::ByPc);
    engine.SetReplyPaced(options_.mode == CliSendingMode::Reply);
    engine.SetSendTickSwitch([this](bool on) { on ? sendTick_.start() : sendTick_.stop(); });
    const int com = ComNumberOf(port_);
    engine.Driver().SetPortName(com > 0 ? ComPortName(com) : port_);

    sendTick_.setInterval(kSendTick);
    connect(&sendTick_, &QTimer::timeout, this, [this] { session_->Engine().SendTick(); });
    modemTick_.setInterval(kModemTick);
    connect(&modemTick_, &QTimer::timeout, this, [this] { session_->Modem().Tmr_ModemTimer(); });
    stallCheck_.setInterval(kStallCheckMs);
    connect(&stallCheck_, &QTimer::timeout, this, &TCliSession::CheckStall);
}

TCliSession::~TCliSession() {
    window_->SetTerminating();
    sendTick_.stop();
    modemTick_.stop();
    stallCheck_.stop();
}

TSessionEvents TCliSession::Events() {
    TSessionEvents events;
    events.jobEnded = [this](const TFirmwareUpdate::JobEnd& end) { OnJobEnded(end); };
    events.readBackMismatch = [this](const auto& mismatch) { OnReadBackMismatch(mismatch); };
    events.bypassSet = [this] { OnBypassSet(); };
    events.linkLost = [this](TSessionEvents::LinkLoss loss) { OnLinkLost(loss); };
    events.portLost = [this] { OnPortLost(); };
    events.modemSettingsEnded = [this](const auto& end) { OnModemSettingsEnded(end); };
    return events;
}

// Several ports at once each get a trace of their own.
QString TCliSession::TraceFile() const {
    if (options_.traceFile.isEmpty() || options_.ports.size() <= 1) {
        return options_.traceFile;
    }
    return options_.traceFile + QLatin1Char('.') + QString(port_).replace(QLatin1Char('/'), QLatin1Char('_'));
}

void TCliSession::OpenDirectPort() {
    if (session_->OpenDirectPort()) {
        return;
    }
    const TSerialPortDriver& driver = session_->Engine().Driver();
    const QString path = ConfiguredSystemPortPath(options_.iniFile, driver.PortName());
    const QString reason = driver.LastOpenErrorText();
    End(exit_code::kPort,
        QStringLiteral("port %1 (%2) could not be opened%3")
            .arg(port_, path, reason.isEmpty() ? QString() : QStringLiteral(": ") + reason));
}

void TCliSession::OnPortLost() {
    const QString path = ConfiguredSystemPortPath(options_.iniFile, session_->Engine().Driver().PortName());
    End(exit_code::kPort, QStringLiteral("port %1 was lost: the device is gone or its adapter was pulled")
                              .arg(path == port_ ? port_ : QStringLiteral("%1 (%2)").arg(port_, path)));
}

void TCliSession::Start() {
    session_->BeginAction();
    sinceProgress_.start();
    deviceTime_.start();
    QJsonObject what{{QStringLiteral("command"), ServiceActionName(ActionOf(options_.command))}};
    if (options_.command != CliCommand::ModemSettings) {
        QStringList names;
        for (const int device : options_.devices) {
            names << DeviceAt(device).name;
        }
        what[QStringLiteral("device")] = names.join(QStringLiteral(", "));
    }
    if (options_.command == CliCommand::Write) {
        what[QStringLiteral("image")] = options_.image;
        // Through a modem the rate is known only after CONNECT, and told then.
        if (!options_.dialNumber) {
            const std::uint32_t estimate = session_->EstimateWriteMs(
                static_cast<int>(QFileInfo(options_.image).size() / kPageSize), options_.verify);
            what[QStringLiteral("estimate_s")] = static_cast<int>((estimate + 500) / 1000);
        }
    }
    reporter_.Start(port_, what);
    stallCheck_.start();

    if (!options_.dialNumber && options_.command == CliCommand::ModemSettings) {
        // Without a modem link only the configuration file is read and written: no port is needed.
        RunCommand();
        return;
    }
    if (!options_.dialNumber) {
        OpenDirectPort();
        if (!Ended()) {
            RunCommand();
        }
        return;
    }
    phase_ = Phase::Dialling;
    window_->SetChecked(Control::Chk_SpojeniPresModem, true);
    // The dial takes its number from the configuration, as the window's does: one not stored there would
    // dial whatever number the file still holds.
    if (!WriteIniValue(options_.iniFile, QStringLiteral("Modem"), QStringLiteral("Cislo"),
                       TIniValueType::Text, *options_.dialNumber)) {
        End(exit_code::kUsage,
            QStringLiteral("the number to dial cannot be stored in the configuration file %1")
                .arg(QDir::toNativeSeparators(options_.iniFile)));
        return;
    }
    modemTick_.start();
    session_->Modem().Btn_VytocModemClick();
    if (Ended()) {
        return;
    }
    if (!session_->Modem().ModemConnected()) {
        End(exit_code::kPort, QStringLiteral("the modem did not connect: ") + window_->StatusText());
        return;
    }
    phase_ = Phase::LoggingIn;
}

void TCliSession::RunCommand() {
    if (Ended()) {
        return;
    }
    phase_ = Phase::Running;
    sinceProgress_.restart();
    switch (options_.command) {
    case CliCommand::Info:
        session_->ReadInfo();
        break;
    case CliCommand::Write:
        RunWrite();
        break;
    case CliCommand::StartUpdate:
        if (!options_.yes) {
            End(exit_code::kCancelled,
                QStringLiteral("start-update needs --yes in place of the confirmation"));
            return;
        }
        session_->StartUpdate();
        break;
    case CliCommand::ModemSettings:
        session_->OpenModemSettings();
        break;
    }
}

void TCliSession::RunWrite() {
    session_->Update().Btn_SouborClick();
    session_->StartWrite();
    if (options_.dialNumber && session_->WriteRunning()) {
        const std::uint32_t estimate = session_->EstimateWriteMs(
            static_cast<int>(session_->Update().PageList().size()) - 1, options_.verify);
        reporter_.Message(port_, QStringLiteral("estimated at %1 bit/s: %2 s")
                                     .arg(session_->Engine().LinkRate())
                                     .arg((estimate + 500) / 1000));
    }
}

void TCliSession::OnJobEnded(const TFirmwareUpdate::JobEnd& end) {
    if (Ended()) {
        return;
    }
    using Outcome = TFirmwareUpdate::JobEnd::Outcome;
    using Job = TFirmwareUpdate::JobEnd::Job;
    switch (end.outcome) {
    case Outcome::Done:
        End(exit_code::kDone, end.job == Job::Write         ? update_texts::kWriteSucceeded
                              : end.job == Job::UpdateStart ? update_texts::kUpdateStarted
                                                            : QStringLiteral("identification read"));
        break;
    case Outcome::SerialNumberTooShort:
        End(exit_code::kDeviceRefused, end.result);
        break;
    case Outcome::ImageRefused:
        End(exit_code::kImageRefused, end.result);
        break;
    // The session's own cancel, or the lost link, which is told on its own and decides the exit.
    case Outcome::Cancelled:
    case Outcome::LinkLost:
        break;
    }
}

void TCliSession::OnModemSettingsMessage() {
    if (!Ended()) {
        session_->HandleModemSettingsMessage();
    }
}

// A setting the unit confirmed otherwise is refused as one it does not have: the unit does not hold what
// was asked. The PC's part not stored is the configuration file's fault, as a number to dial would be.
void TCliSession::OnModemSettingsEnded(const TSessionEvents::ModemSettingsEnd& end) {
    if (Ended()) {
        return;
    }
    if (!settingsPrompt_.Refusal().isEmpty()) {
        End(exit_code::kDeviceRefused, settingsPrompt_.Refusal());
    } else if (!end.confirmedOtherwise.isEmpty()) {
        End(exit_code::kDeviceRefused,
            modem_texts::kConfirmedOtherValue.arg(end.confirmedOtherwise.join(QStringLiteral(", "))));
    } else if (!end.pcStored) {
        End(exit_code::kUsage,
            modem_texts::kSettingsNotStored.arg(QDir::toNativeSeparators(options_.iniFile)));
    } else {
        End(exit_code::kDone, settingsPrompt_.Entered() ? QStringLiteral("modem settings written")
                                                        : QStringLiteral("modem settings read"));
    }
}

void TCliSession::OnBox(const QString& text) {
    if (!Ended()) {
        reporter_.Message(port_, text);
    }
}

void TCliSession::OnStatus(const QString& text) {
    if (!Ended()) {
        reporter_.Message(port_, text);
    }
}

// As an operator's click after the status bar said so: the device access is still handling the reply that
// set bypass, and ends it by taking the send tick back, which would stop what started here. A write run cut
// by a lost call kept its requests and goes on by itself.
void TCliSession::OnBypassSet() {
    if (Ended() || phase_ != Phase::LoggingIn) {
        return;
    }
    phase_ = Phase::Running;
    sinceProgress_.restart();
    if (!session_->WriteRunning()) {
        QMetaObject::invokeMethod(this, &TCliSession::RunCommand, Qt::QueuedConnection);
    }
}

// The stall check cannot see a sub-page that never reads back right: the request awaited alternates between
// the write and the read-back, so the run looks busy for ever.
void TCliSession::OnReadBackMismatch(const TFirmwareUpdate::ReadBackMismatch& mismatch) {
    reporter_.Mismatch(port_, mismatch.Position(), mismatch.consecutive);
    if (mismatch.consecutive >= options_.maxRewrites) {
        End(exit_code::kVerificationIncomplete,
            QStringLiteral("sub-page %1 read back wrong %2 times in a row (--max-rewrites)")
                .arg(mismatch.Position())
                .arg(mismatch.consecutive));
    }
}

// The operator's cancel, as "Zrušit zápis": the run is ended here, not abandoned, so no journal is kept.
void TCliSession::Cancel() {
    if (!Ended() && session_->WriteRunning()) {
        session_->Update().Btn_PrerusitClick();
    }
    End(exit_code::kCancelled, update_texts::kLogCancelled);
}

// Not the operator's cancel: the run is abandoned, so its journal stays for the next run to go on from.
void TCliSession::Terminate() {
    End(exit_code::kCancelled,
        QStringLiteral("the program was ended (SIGTERM); a write may go on from its journal"));
}

QJsonObject TCliSession::Identification() const {
    QJsonObject labels;
    const std::pair<InfoLabel, const char*> names[] = {{InfoLabel::Software, "software"},
                                                       {InfoLabel::Hardware, "hardware"},
                                                       {InfoLabel::IdZarizeni, "device_id"},
                                                       {InfoLabel::VyrobniCislo, "serial_number"},
                                                       {InfoLabel::DatumVyroby, "date_of_manufacture"}};
    for (const auto& [label, name] : names) {
        const QString text = window_->InfoLabelText(label);
        if (!text.isEmpty()) {
            labels[QString::fromLatin1(name)] = text;
        }
    }
    return labels;
}

// A run that ended without its job telling so: what the command line saw is its result.
void TCliSession::RecordEnd(int exitCode, const QString& text) {
    session_->RecordEnd(ActionOf(options_.command),
                        exitCode == exit_code::kDone ? TFirmwareUpdate::JobEnd::kDone : text,
                        [this](ServiceRecord& record) {
                            if (options_.command == CliCommand::Write) {
                                record.imagePath = options_.image;
                            }
                        });
}

// One device of several has ended: its record and its row, then the next device through the same port and
// call. What ends the line (the port, the call, a cancel, an image refused) ends them all: false. An expander
// that never answered, when every expander was asked for, is skipped with a note and no record.
bool TCliSession::EndDevice(int exitCode, const QString& text) {
    const bool deviceLevel =
        phase_ == Phase::Running &&
        (exitCode == exit_code::kDone || exitCode == exit_code::kNoAnswer ||
         exitCode == exit_code::kDeviceRefused || exitCode == exit_code::kVerificationIncomplete);
    const bool absent = options_.everyExpander && exitCode == exit_code::kNoAnswer &&
                        window_->InfoLabelText(InfoLabel::Software).isEmpty();
    session_->AbandonWrite(text);
    if (absent) {
        reporter_.Message(port_, QStringLiteral("%1 did not answer: skipped").arg(DeviceAt(Device()).name));
    } else {
        RecordEnd(exitCode, text);
        deviceRows_.push_back({DeviceAt(Device()).name, window_->InfoLabelText(InfoLabel::VyrobniCislo),
                               exitCode, text, deviceTime_.elapsed()});
    }
    if (!deviceLevel || deviceIndex_ + 1 >= options_.devices.size()) {
        return false;
    }
    ++deviceIndex_;
    window_->SetDevicePosition(Device());
    window_->ClearInfoLabels();
    lastSignature_.clear();
    sinceProgress_.restart();
    deviceTime_.restart();
    QMetaObject::invokeMethod(this, &TCliSession::RunCommand, Qt::QueuedConnection);
    return true;
}

// The command's end after several devices: the worst of their codes, with the text of the first that had it.
std::pair<int, QString> TCliSession::SummaryEnd(int exitCode, const QString& text) {
    for (qsizetype i = deviceIndex_ + 1; i < options_.devices.size(); ++i) {
        deviceRows_.push_back(
            {DeviceAt(options_.devices.at(i)).name, QString(), exitCode, QStringLiteral("not reached"), 0});
    }
    reporter_.Summary(port_, deviceRows_);
    const auto worst = std::ranges::max_element(deviceRows_, {}, &TCliReporter::DeviceRow::exitCode);
    if (worst == deviceRows_.end()) {
        return {exitCode, text};
    }
    if (worst->exitCode == exit_code::kDone) {
        return {exit_code::kDone, QStringLiteral("%1 devices done").arg(deviceRows_.size())};
    }
    return {std::max(worst->exitCode, exitCode), QStringLiteral("%1: %2").arg(worst->device, worst->result)};
}

void TCliSession::End(int code, const QString& endText) {
    if (Ended()) {
        return;
    }
    int exitCode = code;
    QString text = endText;
    if (options_.devices.size() > 1) {
        if (EndDevice(code, endText)) {
            return;
        }
        std::tie(exitCode, text) = SummaryEnd(code, endText);
    }
    exitCode_ = exitCode;
    phase_ = Phase::Ended;
    // A dial still waiting for its modem gives up at once.
    window_->SetTerminating();
    session_->Engine().StopSending();
    stallCheck_.stop();
    session_->AbandonWrite(text);
    // Before the hang-up, while the record can still name the unit the settings came from. Several devices
    // have each been recorded as they ended.
    if (options_.devices.size() <= 1) {
        RecordEnd(exitCode, text);
    }
    if (options_.hangUp && session_->Modem().ModemConnected()) {
        session_->Modem().Btn_OdpojModemClick();
    }
    modemTick_.stop();

    QJsonObject details = Identification();
    if (options_.command == CliCommand::ModemSettings) {
        const auto& values = settingsPrompt_.Entered() ? settingsPrompt_.Entered() : settingsPrompt_.Shown();
        if (values) {
            details = ModemSettingsReport(*values);
        }
    }
    details[QStringLiteral("duration_ms")] = static_cast<qint64>(session_->History().MsSinceStart());
    details[QStringLiteral("repetitions")] = session_->History().Repetitions();
    reporter_.End(port_, exitCode, text, details);
    session_->Engine().ClosePort();
    emit Finished();
}
