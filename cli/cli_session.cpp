#include "cli/cli_session.h"

#include "access/access_texts.h"
#include "modem/modem_texts.h"
#include "serial/com_port_names.h"
#include "serial/configured_port_path.h"
#include "update/device_table.h"
#include "update/firmware_image.h"
#include "update/service_record.h"
#include "update/update_texts.h"
#include "update/write_estimate.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>

#include <algorithm>

namespace {

constexpr int kSendTickMs = 350;
constexpr int kModemTickMs = 500;
constexpr int kStallCheckMs = 200;
constexpr int kGaugeExtra = 4;

const QString kAction[] = {QStringLiteral("info"), QStringLiteral("write"), QStringLiteral("start-update"),
                           QStringLiteral("modem-settings")};
// What a modem-settings service record names as its device.
const QString kModemLinkUnit = QStringLiteral("modem-link unit");

QString ActionOf(CliCommand command) {
    return kAction[static_cast<int>(command)];
}

} // namespace

TCliSession::TCliSession(const CliOptions& options, QString port, PortBackendFactory backends,
                         TCliReporter& reporter, QString programFolder, QObject* parent)
    : QObject(parent), options_(options), port_(std::move(port)), reporter_(reporter),
      programFolder_(std::move(programFolder)), prompt_(options.password),
      settingsPrompt_(options.modemSettings) {
    TConsoleWindow::Listener listener;
    listener.box = [this](BoxKind kind, const QString& text) { OnBox(kind, text); };
    listener.status = [this](const QString& text) { OnStatus(text); };
    listener.mainButtons = [this](bool on) { OnMainButtons(on); };
    listener.progress = [this](int progress, int max) {
        const int identification =
            DeviceAt(options_.device).identification == Identification::OneBlock ? 1 : 0;
        // The gauge also counts the seconds of a dial.
        if (phase_ == Phase::Running && options_.command == CliCommand::Write && max > kGaugeExtra) {
            reporter_.Progress(port_, std::max(progress - identification, 0), max - kGaugeExtra);
        }
    };
    listener.reopenPort = [this] {
        if (modem_->LinkInUse()) {
            engine_.OpenSendWindow();
        } else {
            OpenDirectPort();
        }
    };
    // After CONNECT: what arrives first is the unit's answer to the login, not the noise of a port opening.
    listener.receiveTelegrams = [this] {
        dispatch_.SetDiscardFirstChunk(false);
        InstallTelegramReceiver();
    };
    listener.writeRunning = [this] { return update_ && update_->WriteRunning(); };
    listener.modemLinkInUse = [this] { return modem_ && modem_->LinkInUse(); };
    // As the window's message 1424: the dialog opens outside the reply handler that ended the read chain.
    listener.modemSettingsMessage = [this] {
        QMetaObject::invokeMethod(this, &TCliSession::OnModemSettingsMessage, Qt::QueuedConnection);
    };
    window_ = std::make_unique<TConsoleWindow>(programFolder_, options_.device, options_.verify, options_.yes,
                                               options_.image, std::move(listener));

    engine_.SetSendingMode(options_.mode == CliSendingMode::Prompt ? SendingMode::ByPrompt
                                                                   : SendingMode::ByPc);
    engine_.SetReplyPaced(options_.mode == CliSendingMode::Reply);
    engine_.SetSendTickSwitch([this](bool on) { on ? sendTick_.start() : sendTick_.stop(); });

    engine_.Driver().SetBackendFactory(std::move(backends));
    const int com = ComNumberOf(port_);
    engine_.Driver().SetPortName(com > 0 ? ComPortName(com) : port_);
    engine_.SetTransmitObserver([this](auto telegram) { OnTransmitted(telegram); });
    engine_.Driver().OnPortLost = [this](TSerialPortDriver*) {
        const QString path = ConfiguredSystemPortPath(options_.iniFile, engine_.Driver().PortName());
        End(exit_code::kPort, QStringLiteral("port %1 was lost: the device is gone or its adapter was pulled")
                                  .arg(path == port_ ? port_ : QStringLiteral("%1 (%2)").arg(port_, path)));
    };
    if (!options_.traceFile.isEmpty()) {
        const QString file = options_.ports.size() > 1
                                 ? options_.traceFile + QLatin1Char('.') +
                                       QString(port_).replace(QLatin1Char('/'), QLatin1Char('_'))
                                 : options_.traceFile;
        trace_ = std::make_unique<TWireTrace>(file, engine_.Clock());
        dispatch_.SetTelegramObserver([this](auto telegram) { trace_->Received(telegram); });
    }

    update_ = std::make_unique<TFirmwareUpdate>(engine_, *window_, *window_, options_.packetLength);
    update_->SetReadBackMismatchHandler([this](const auto& mismatch) { OnReadBackMismatch(mismatch); });
    dispatch_.SetControllerReplyHandler([this](auto t) { update_->HandleControllerReply(t); });
    dispatch_.SetExpanderReplyHandler([this](auto t) { update_->HandleExpanderReply(t); });
    TModemPath modemPath =
        MakeModemPath(engine_, *window_, *window_, prompt_, settingsPrompt_, options_.iniFile, kModemTickMs);
    modem_ = std::move(modemPath.link);
    access_ = std::move(modemPath.access);
    settings_ = std::move(modemPath.settings);
    access_->SetWriteAccessClosedHandler([this] { OnWriteAccessClosed(); });
    modem_->AddLinkLostHandler([this] { OnLinkLost(); });
    dispatch_.SetParameterReplyHandler([this](auto t) { access_->HandleParameterReply(t); });

    sendTick_.setInterval(kSendTickMs);
    connect(&sendTick_, &QTimer::timeout, this, [this] { engine_.SendTick(); });
    modemTick_.setInterval(kModemTickMs);
    connect(&modemTick_, &QTimer::timeout, this, [this] { modem_->Tmr_ModemTimer(); });
    stallCheck_.setInterval(kStallCheckMs);
    connect(&stallCheck_, &QTimer::timeout, this, &TCliSession::CheckStall);
}

TCliSession::~TCliSession() {
    window_->SetTerminating();
    sendTick_.stop();
    modemTick_.stop();
    stallCheck_.stop();
}

bool TCliSession::OpenPort(std::uint32_t baud) {
    if (engine_.OpenPortAt(baud)) {
        return true;
    }
    const QString path = ConfiguredSystemPortPath(options_.iniFile, engine_.Driver().PortName());
    const QString reason = engine_.Driver().LastOpenErrorText();
    End(exit_code::kPort,
        QStringLiteral("port %1 (%2) could not be opened%3")
            .arg(port_, path, reason.isEmpty() ? QString() : QStringLiteral(": ") + reason));
    return false;
}

void TCliSession::OpenDirectPort() {
    engine_.ClosePort();
    if (!OpenPort(TKomunikace::kDirectBaud)) {
        return;
    }
    engine_.SetTransmitLineControl(true);
    dispatch_.SetDiscardFirstChunk(true);
    engine_.OpenSendWindow();
    engine_.FlushPort(true, true);
    InstallTelegramReceiver();
}

void TCliSession::InstallTelegramReceiver() {
    engine_.SetReceiveHandler([this](TSerialPortDriver* s, const std::uint8_t* d, std::uint32_t n) {
        dispatch_.TelegramReceiveData(s, d, n);
    });
}

void TCliSession::Start() {
    history_.JobStarted();
    sinceProgress_.start();
    QJsonObject what{{QStringLiteral("command"), ActionOf(options_.command)}};
    if (options_.command != CliCommand::ModemSettings) {
        what[QStringLiteral("device")] = DeviceAt(options_.device).name;
    }
    if (options_.command == CliCommand::Write) {
        what[QStringLiteral("image")] = options_.image;
        const QFileInfo image(options_.image);
        const TDeviceRow& device = DeviceAt(options_.device);
        const std::uint32_t estimate = EstimateWriteMs(
            {static_cast<int>(image.size() / kPageSize), options_.packetLength,
             options_.verify && device.readBackApplies, device.identification == Identification::TextChain,
             TKomunikace::kDirectBaud, options_.mode == CliSendingMode::Reply});
        what[QStringLiteral("estimate_s")] = static_cast<int>((estimate + 500) / 1000);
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
    modem_->Btn_VytocModemClick();
    if (Ended()) {
        return;
    }
    if (!modem_->ModemConnected()) {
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
        update_->Btn_NactiInfoClick();
        break;
    case CliCommand::Write:
        update_->Btn_SouborClick();
        update_->Btn_ZapsatProgramClick();
        break;
    case CliCommand::StartUpdate:
        if (!options_.yes) {
            End(exit_code::kCancelled,
                QStringLiteral("start-update needs --yes in place of the confirmation"));
            return;
        }
        update_->Btn_SpustitUpdateClick();
        break;
    case CliCommand::ModemSettings:
        settings_->Btn_NastaveniModemuClick();
        break;
    }
}

void TCliSession::OnModemSettingsMessage() {
    if (Ended()) {
        return;
    }
    settings_->HandleModemSettingsMessage();
    if (!settingsPrompt_.Refusal().isEmpty()) {
        End(exit_code::kDeviceRefused, settingsPrompt_.Refusal());
    } else if (!settings_->Writing()) {
        EndModemSettings();
    }
}

void TCliSession::OnWriteAccessClosed() {
    settings_->WriteAccessClosed();
    if (!Ended() && options_.command == CliCommand::ModemSettings && settingsPrompt_.Entered() &&
        !settings_->Writing()) {
        EndModemSettings();
    }
}

// A setting the unit confirmed otherwise is refused as one it does not have: the unit does not hold what
// was asked.
void TCliSession::EndModemSettings() {
    if (!settings_->ConfirmedOtherwise().isEmpty()) {
        End(exit_code::kDeviceRefused, modem_texts::kConfirmedOtherValue.arg(
                                           settings_->ConfirmedOtherwise().join(QStringLiteral(", "))));
        return;
    }
    if (!settingsNotStored_.isEmpty()) {
        End(exit_code::kUsage, settingsNotStored_);
        return;
    }
    const bool written = settingsPrompt_.Entered().has_value();
    End(exit_code::kDone,
        written ? QStringLiteral("modem settings written") : QStringLiteral("modem settings read"));
}

void TCliSession::OnBox(BoxKind kind, const QString& text) {
    if (Ended()) {
        return;
    }
    if (text == update_texts::kWriteSucceeded || text == update_texts::kUpdateStarted) {
        End(exit_code::kDone, text);
        return;
    }
    if (text == update_texts::kSerialNumberTooShort) {
        End(exit_code::kDeviceRefused, text);
        return;
    }
    // The device's own writes may still be on their way: they finish before the session ends.
    if (text == modem_texts::kSettingsNotStored.arg(QDir::toNativeSeparators(options_.iniFile))) {
        settingsNotStored_ = text;
        return;
    }
    if (phase_ == Phase::Running && options_.command == CliCommand::Write && kind == BoxKind::Error &&
        !update_->WriteRunning()) {
        End(exit_code::kImageRefused, text);
        return;
    }
    reporter_.Message(port_, text);
}

void TCliSession::OnStatus(const QString& text) {
    if (Ended()) {
        return;
    }
    reporter_.Message(port_, text);
    if (phase_ == Phase::LoggingIn && text == access_texts::kBypassSet) {
        // As an operator's click after the status bar said so: the device access is still handling the reply
        // that set bypass, and ends it by taking the send tick back, which would stop what started here.
        phase_ = Phase::Running;
        QMetaObject::invokeMethod(this, &TCliSession::RunCommand, Qt::QueuedConnection);
    }
}

// A refused login hangs up only after the third refusal, which the access reports as such; anything else
// that ends the call is the line's doing.
void TCliSession::OnLinkLost() {
    if (access_->RefusedForGood()) {
        End(exit_code::kDeviceRefused, QStringLiteral("the device refused the password; the modem hung up"));
        return;
    }
    End(exit_code::kPort, QStringLiteral("the modem link was lost"));
}

void TCliSession::OnMainButtons(bool on) {
    if (on && !Ended() && phase_ == Phase::Running && options_.command == CliCommand::Info) {
        End(exit_code::kDone, QStringLiteral("identification read"));
    }
}

// The stall check cannot see a sub-page that never reads back right: the request awaited alternates between
// the write and the read-back, so the run looks busy for ever.
void TCliSession::OnReadBackMismatch(const TFirmwareUpdate::ReadBackMismatch& mismatch) {
    ++mismatches_;
    reporter_.Mismatch(port_, mismatch.Position(), mismatch.consecutive);
    if (mismatch.consecutive >= options_.maxRewrites) {
        End(exit_code::kVerificationIncomplete,
            QStringLiteral("sub-page %1 read back wrong %2 times in a row (--max-rewrites)")
                .arg(mismatch.Position())
                .arg(mismatch.consecutive));
    }
}

void TCliSession::OnTransmitted(std::span<const std::uint8_t> telegram) {
    history_.Transmitted(telegram);
    if (trace_) {
        trace_->Sent(telegram);
    }
}

const AwaitedReply& TCliSession::CurrentlyAwaited() const {
    const AwaitedReply* const awaited[] = {&update_->Awaited(), &access_->Awaited(), &settings_->Awaited()};
    if (const auto inFlight = engine_.TelegramInFlight()) {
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
    return update_->Awaited();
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
    const bool verifying = update_->Awaited().kind == AwaitedReply::Kind::ReadBack;
    End(verifying ? exit_code::kVerificationIncomplete : exit_code::kNoAnswer,
        QStringLiteral("no progress for %1 s: %2").arg(options_.stallTimeoutS).arg(AwaitedDescription()));
}

void TCliSession::Cancel() {
    if (Ended()) {
        return;
    }
    if (update_->WriteRunning()) {
        update_->Btn_PrerusitClick();
    }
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

void TCliSession::End(int exitCode, const QString& text) {
    if (Ended()) {
        return;
    }
    exitCode_ = exitCode;
    phase_ = Phase::Ended;
    // A dial still waiting for its modem gives up at once.
    window_->SetTerminating();
    engine_.StopSending();
    stallCheck_.stop();
    if (update_->WriteRunning()) {
        update_->Btn_PrerusitClick();
    }
    if (options_.hangUp && modem_->ModemConnected()) {
        modem_->Btn_OdpojModemClick();
    }
    modemTick_.stop();

    QJsonObject identification = Identification();
    ServiceRecord record;
    record.action = ActionOf(options_.command);
    record.port = port_;
    record.device = DeviceAt(options_.device).name;
    for (auto it = identification.begin(); it != identification.end(); ++it) {
        record.identification << it.value().toString();
    }
    if (options_.command == CliCommand::ModemSettings) {
        const auto& values = settingsPrompt_.Entered() ? settingsPrompt_.Entered() : settingsPrompt_.Shown();
        record.device = options_.dialNumber ? kModemLinkUnit : QString();
        if (values) {
            identification = ModemSettingsReport(*values);
            if (values->device) {
                record.identification =
                    QStringList{values->device->softwareText, values->device->hardwareText};
            }
        }
    }
    if (options_.command == CliCommand::Write) {
        record.imagePath = options_.image;
        record.packetLength = options_.packetLength;
        record.verify = options_.verify && DeviceAt(options_.device).readBackApplies;
        record.subPages = std::max(window_->GaugeMax() - kGaugeExtra, 0);
        record.mismatches = mismatches_;
    }
    record.result = exitCode == exit_code::kDone ? TFirmwareUpdate::JobEnd::kDone : text;
    history_.Append(record);

    QJsonObject details = identification;
    details[QStringLiteral("duration_ms")] = static_cast<qint64>(history_.MsSinceStart());
    details[QStringLiteral("repetitions")] = history_.Repetitions();
    reporter_.End(port_, exitCode, text, details);
    engine_.ClosePort();
    emit Finished();
}
