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
    QJsonObject what{{QStringLiteral("command"), ServiceActionName(ActionOf(options_.command))}};
    if (options_.command != CliCommand::ModemSettings) {
        what[QStringLiteral("device")] = DeviceAt(options_.device).name;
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
// set bypass, and ends it by taking the send tick back, which would stop what started here.
void TCliSession::OnBypassSet() {
    if (!Ended() && phase_ == Phase::LoggingIn) {
        phase_ = Phase::Running;
        QMetaObject::invokeMethod(this, &TCliSession::RunCommand, Qt::QueuedConnection);
    }
}

void TCliSession::OnLinkLost(TSessionEvents::LinkLoss loss) {
    if (loss == TSessionEvents::LinkLoss::LoginRefusedForGood) {
        End(exit_code::kDeviceRefused, QStringLiteral("the device refused the password; the modem hung up"));
        return;
    }
    End(exit_code::kPort, QStringLiteral("the modem link was lost"));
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

const AwaitedReply& TCliSession::CurrentlyAwaited() const {
    const AwaitedReply* const awaited[] = {&session_->Update().Awaited(), &session_->Access().Awaited(),
                                           &session_->Settings().Awaited()};
    if (const auto inFlight = session_->Engine().TelegramInFlight()) {
        for (const AwaitedReply* a : awaited) {
            if (a->Awaits() && a->request == *inFlight) {
                return *a;
            }
        }
    }
    for (const AwaitedReply* a : awaited) {
        if (a->Awaits()) {
            return *a;
        }
    }
    return session_->Update().Awaited();
}

QString TCliSession::ProgressSignature() const {
    const TelegramBytes& awaited = CurrentlyAwaited().request;
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(awaited.data()),
                                          static_cast<qsizetype>(awaited.size()))
                                   .toHex()) +
           QString::number(window_->GaugeProgress()) + window_->StatusText();
}

QString TCliSession::AwaitedDescription() const {
    const AwaitedReply& awaited = CurrentlyAwaited();
    if (!awaited.Awaits()) {
        return QStringLiteral("nothing was sent");
    }
    return QStringLiteral("no answer from address %1 to %2")
        .arg(awaited.device)
        .arg(TWireTrace::Describe(awaited.request, true));
}

void TCliSession::CheckStall() {
    if (Ended() || phase_ == Phase::Dialling) {
        sinceProgress_.restart();
        return;
    }
    const QString signature = ProgressSignature();
    if (signature != lastSignature_) {
        lastSignature_ = signature;
        sinceProgress_.restart();
        return;
    }
    if (sinceProgress_.elapsed() < static_cast<qint64>(options_.stallTimeoutS) * 1000) {
        return;
    }
    const bool verifying = session_->Update().Awaited().kind == AwaitedReply::Kind::ReadBack;
    End(verifying ? exit_code::kVerificationIncomplete : exit_code::kNoAnswer,
        QStringLiteral("no progress for %1 s: %2").arg(options_.stallTimeoutS).arg(AwaitedDescription()));
}

void TCliSession::Cancel() {
    End(exit_code::kCancelled, update_texts::kLogCancelled);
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

void TCliSession::End(int exitCode, const QString& text) {
    if (Ended()) {
        return;
    }
    exitCode_ = exitCode;
    phase_ = Phase::Ended;
    // A dial still waiting for its modem gives up at once.
    window_->SetTerminating();
    session_->Engine().StopSending();
    stallCheck_.stop();
    session_->AbandonWrite(text);
    // Before the hang-up, while the record can still name the unit the settings came from.
    RecordEnd(exitCode, text);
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
