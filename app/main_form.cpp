#include "app/main_form.h"

#include "app/main_window_texts.h"
#include "app/port_open_failure.h"
#include "common/configuration_keys.h"
#include "common/funkce.h"
#include "common/ini_file.h"
#include "common/operation_log.h"
#include "common/port_texts.h"
#include "ports/configured_port_backends.h"
#include "serial/com_port_names.h"
#include "serial/configured_port_path.h"
#include "session/program_settings.h"
#include "session/ticks.h"
#include "update/device_table.h"
#include "update/page_layout.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QScreen>

#include <algorithm>

namespace {

// The window's own message that opens the modem settings dialog.
constexpr auto kModemSettingsMessage = static_cast<QEvent::Type>(1424);

QString WithTrailingSeparator(const QString& folder) {
    const QString absolute = QDir(folder).absolutePath();
    return absolute.endsWith(u'/') ? absolute : absolute + u'/';
}

// The folder part of a path, separator included; empty for a bare file name.
QString FolderPartOf(const QString& path) {
    const qsizetype separator = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return path.left(separator + 1);
}

} // namespace

TMainForm::TMainForm(const FileLocations& files, DialogPresenter& dialogs, PortBackendFactory portBackends,
                     const MillisecondClock& clock, QWidget* parent)
    : QWidget(parent), files_{WithTrailingSeparator(files.configFolder),
                              WithTrailingSeparator(files.stateFolder)},
      crashLog_(files_.stateFolder), dialogs_(dialogs), portBackends_(std::move(portBackends)), clock_(clock),
      ui_(CreateMainFormControls(*this)) {
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("KDT350 Update"));
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                   Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    ConnectControls();
    FormCreate();
}

TMainForm::~TMainForm() {
    if (released_) {
        return;
    }
    if (closeRequested_) {
        FinishClose();
        return;
    }
    StopTimersAndTerminate();
    Release();
}

QString TMainForm::IniFilePath() const {
    return files_.configFolder + QString::fromLatin1(config_keys::kIniFileName);
}

void TMainForm::ConnectControls() {
    // Only the operator's choices: the program calls these handlers itself where it needs them.
    connect(ui_.Cmb_ComPort, &QComboBox::activated, this,
            [this] { RunHandler([this] { Cmb_ComPortChange(); }); });
    connect(ui_.Cmb_Zarizeni, &QComboBox::activated, this, &TMainForm::Cmb_ZarizeniChange);
    connect(ui_.Rgp_Odesilani, &TRadioGroup::Clicked, this, &TMainForm::Rgp_OdesilaniClick);
    connect(ui_.Chk_SpojeniPresModem, &QCheckBox::clicked, this, &TMainForm::Chk_SpojeniPresModemClick);
    connect(ui_.Btn_VytocModem, &QPushButton::clicked, this, &TMainForm::Btn_VytocModemClick);
    connect(ui_.Btn_OdpojModem, &QPushButton::clicked, this, &TMainForm::Btn_OdpojModemClick);
    connect(ui_.Btn_NastaveniModemu, &QPushButton::clicked, this, &TMainForm::Btn_NastaveniModemuClick);
    connect(ui_.Led_Prijem, &TLedIndicator::OnTimer, this, &TMainForm::Led_PrijemTimer);
    connect(ui_.Btn_Soubor, &QPushButton::clicked, this, &TMainForm::Btn_SouborClick);
    connect(ui_.Btn_ZapsatProgram, &QPushButton::clicked, this, &TMainForm::Btn_ZapsatProgramClick);
    connect(ui_.Btn_Prerusit, &QPushButton::clicked, this, &TMainForm::Btn_PrerusitClick);
    connect(ui_.Btn_NactiInfo, &QPushButton::clicked, this, &TMainForm::Btn_NactiInfoClick);
    connect(ui_.Btn_SpustitUpdate, &QPushButton::clicked, this, &TMainForm::Btn_SpustitUpdateClick);
    connect(ui_.Btn_Reset, &QPushButton::clicked, this, &TMainForm::Btn_ResetClick);
    connect(ui_.Btn_Restore, &QPushButton::clicked, this, &TMainForm::Btn_RestoreClick);
}

// --- Creation ---

void TMainForm::FormCreate() {
    const QString ini = IniFilePath();

    setWindowTitle(main_texts::kCaptionPrefix + main_texts::kVersion);
    // Defaults in place of the technician's port map and settings would surprise: say why.
    if (IniFileUnreadable(ini)) {
        ShowMessage(BoxKind::Warning,
                    main_texts::kConfigurationUnreadable.arg(QDir::toNativeSeparators(ini)));
    }
    const ProgramSettings settings = ReadProgramSettings(ini);

    Tmr_SendTLG = std::make_unique<TThreadedTimer>(nullptr, clock_);
    Tmr_SendTLG->OnTimer = [this](TThreadedTimer*) { Tmr_SendTLGTimer(); };
    Tmr_SendTLG->SetInterval(static_cast<std::uint16_t>(kSendTick.count()));
    Tmr_Modem = std::make_unique<TThreadedTimer>(nullptr, clock_);
    Tmr_Modem->OnTimer = [this](TThreadedTimer*) { Tmr_ModemTimer(); };
    Tmr_Modem->SetThreadPriority(tpNormal);
    Tmr_Modem->SetInterval(static_cast<std::uint16_t>(kModemTick.count()));

    packetLength_ = settings.packetLength;
    subPagesPerPage_ = TPageLayout::kPageOnWire / packetLength_;

    ui_.Gau_Prubeh->hide();
    ui_.Label2->hide();
    ClearInfoLabels();

    ui_.Cmb_Zarizeni->clear();
    for (int position = 0; position < kDeviceCount; ++position) {
        ui_.Cmb_Zarizeni->addItem(DeviceAt(position).name);
    }
    ui_.Cmb_Zarizeni->setCurrentIndex(0);
    ui_.Lbl_Soubor->clear();

    CreateSession(settings);

    ui_.Cmb_ComPort->setCurrentIndex(settings.comPort - 1);
    Cmb_ComPortChange();

    ui_.Chk_SpojeniPresModem->setChecked(settings.useModem);
    Chk_SpojeniPresModemClick();

    ui_.Rgp_Odesilani->SetItemIndex(settings.sendingMode);
    Rgp_OdesilaniClick();

    session_->Update().SetStartFolder(settings.imageFolder.isEmpty() ? files_.configFolder
                                                                     : settings.imageFolder);

    ui_.Btn_ZapsatProgram->setEnabled(false);

    ui_.Cmb_Zarizeni->setCurrentIndex(settings.devicePosition);
    Cmb_ZarizeniChange();

    ShowInfoCaptions();
}

void TMainForm::CreateSession(const ProgramSettings& settings) {
    TSessionEvents events;
    events.portLost = [this] { PortLost(); };
    events.telegramRouted = [this] { ui_.Led_Prijem->SetValue(true); };
    // The operator can do nothing about a handler's failure and the line carries on, so no box; but a field
    // report must be able to show it.
    events.handlerFailed = [this](const QString& error) {
        crashLog_.Append(main_texts::kHandlerErrorLine.arg(error));
    };
    events.runReceiveHandler = [this](const std::function<void()>& handle) { RunHandler(handle); };
    session_ = std::make_unique<TSession>(
        TSessionSetup{*this, *this, dialogs_.PasswordDialog(), dialogs_.ModemSettingsDialog(), clock_,
                      portBackends_ ? portBackends_ : ConfiguredPortBackends(IniFilePath()),
                      files_.stateFolder, IniFilePath(), packetLength_,
                      settings.traceFile.isEmpty()
                          ? QString()
                          : QDir(files_.stateFolder).absoluteFilePath(settings.traceFile),
                      static_cast<int>(kModemTick.count())},
        std::move(events));
    TKomunikace& engine = session_->Engine();
    engine.SetReplyPaced(settings.replyPaced);
    engine.SetSendTickSwitch([this](bool on) {
        if (Tmr_SendTLG) {
            Tmr_SendTLG->SetEnabled(on && !terminating_);
        }
    });
    engine.SetSendTickRest([this](bool resting) {
        if (Tmr_SendTLG) {
            Tmr_SendTLG->SetResting(resting);
        }
    });
}

// --- Port, device and sending mode ---

void TMainForm::Cmb_ComPortChange() {
    if (!session_) {
        return;
    }
    if (ModemLinkInUse()) {
        session_->Engine().OpenSendWindow();
        return;
    }
    const int com = ui_.Cmb_ComPort->currentIndex() + 1;
    if (!session_->OpenDirectPort([com](TKomunikace& engine) { engine.SelectPort(com); })) {
        ReportPortFailure();
        return;
    }
    if (!portFailureStatus_.isEmpty() && StatusText() == portFailureStatus_) {
        SetStatusText(QString());
    }
    portFailureStatus_.clear();
}

// The box keeps its old words; the status bar says what the operator can do about it, which on Linux is
// mostly a wrong device path or a missing dialout membership.
void TMainForm::ReportPortFailure() {
    TSerialPortDriver& driver = session_->Engine().Driver();
    portFailureStatus_ = PortOpenFailureText(driver.LastOpenError(), ComNumberOf(driver.PortName()),
                                             ConfiguredSystemPortPath(IniFilePath(), driver.PortName()));
    SetStatusText(portFailureStatus_);
    ShowMessage(BoxKind::Warning, port_texts::kPortUnavailable);
}

// The port went from under the tool, and the driver has closed it. A run goes on waiting and keeps its
// "Zrušit zápis"; choosing the port again reopens it once it is back, and the run carries on where it was.
void TMainForm::PortLost() {
    TSerialPortDriver& driver = session_->Engine().Driver();
    portFailureStatus_ =
        main_texts::kPortLost.arg(QStringLiteral("COM%1").arg(ComNumberOf(driver.PortName())),
                                  ConfiguredSystemPortPath(IniFilePath(), driver.PortName()));
    SetStatusText(portFailureStatus_);
}

void TMainForm::Cmb_ZarizeniChange() {
    ui_.Chk_VerifikujZapis->setVisible(DeviceAt(DevicePosition()).readBackApplies);
    ApplyUpdateStartState();
}

// A device without an update-start command keeps "SPUSTIT Update" off while it is chosen; the button comes
// back as the main buttons last left it once a device that has one is chosen.
void TMainForm::ApplyUpdateStartState() {
    ui_.Btn_SpustitUpdate->setEnabled(updateStartWanted_ && DeviceAt(DevicePosition()).hasUpdateStart);
}

void TMainForm::Rgp_OdesilaniClick() {
    switch (ui_.Rgp_Odesilani->ItemIndex()) {
    case 0:
        session_->Engine().SetSendingMode(SendingMode::ByPrompt);
        break;
    case 1:
        session_->Engine().SetSendingMode(SendingMode::ByPc);
        break;
    default:
        break;
    }
}

// --- Handlers of the modem link ---

void TMainForm::DelegateToModem(void (TModemLink::*handler)()) {
    RunHandler([this, handler] { (session_->Modem().*handler)(); });
}

// The modem tick has nothing to watch on a direct link, so it runs only while the box is checked: at rest
// the program wakes for nothing.
void TMainForm::Chk_SpojeniPresModemClick() {
    DelegateToModem(&TModemLink::Chk_SpojeniPresModemClick);
    if (Tmr_Modem && !terminating_) {
        Tmr_Modem->SetEnabled(ui_.Chk_SpojeniPresModem->isChecked());
    }
}
void TMainForm::Btn_VytocModemClick() {
    DelegateToModem(&TModemLink::Btn_VytocModemClick);
}
void TMainForm::Btn_OdpojModemClick() {
    DelegateToModem(&TModemLink::Btn_OdpojModemClick);
}

void TMainForm::Btn_NastaveniModemuClick() {
    RunHandler([this] { session_->OpenModemSettings(); });
}

void TMainForm::PostModemSettingsMessage() {
    QCoreApplication::postEvent(this, new QEvent(kModemSettingsMessage));
}

bool TMainForm::event(QEvent* event) {
    if (event->type() != kModemSettingsMessage) {
        return QWidget::event(event);
    }
    // Posted before the close, it may still arrive; the dialog has nothing to open for then.
    if (!terminating_) {
        RunHandler([this] { session_->HandleModemSettingsMessage(); });
    }
    return true;
}

// Like the send tick, a tick handed over just before the close still arrives.
void TMainForm::Tmr_ModemTimer() {
    if (terminating_) {
        return;
    }
    DelegateToModem(&TModemLink::Tmr_ModemTimer);
}

// A tick handed over just before the close stopped the timer still arrives; once the program is ending it
// must not put anything more on the line.
void TMainForm::Tmr_SendTLGTimer() {
    if (terminating_) {
        return;
    }
    RunHandler([this] { session_->Engine().SendTick(); });
}

void TMainForm::Led_PrijemTimer() {
    ui_.Led_Prijem->SetValue(false);
}

// --- Handlers of the firmware update ---

void TMainForm::DelegateToUpdate(void (TFirmwareUpdate::*handler)()) {
    RunHandler([this, handler] { (session_->Update().*handler)(); });
}

void TMainForm::Btn_SouborClick() {
    DelegateToUpdate(&TFirmwareUpdate::Btn_SouborClick);
}
void TMainForm::Btn_ZapsatProgramClick() {
    RunHandler([this] { session_->StartWrite(); });
}
void TMainForm::Btn_PrerusitClick() {
    DelegateToUpdate(&TFirmwareUpdate::Btn_PrerusitClick);
}
void TMainForm::Btn_NactiInfoClick() {
    RunHandler([this] { session_->ReadInfo(); });
}
void TMainForm::Btn_SpustitUpdateClick() {
    RunHandler([this] { session_->StartUpdate(); });
}
void TMainForm::Btn_ResetClick() {
    DelegateToUpdate(&TFirmwareUpdate::Btn_ResetClick);
}
void TMainForm::Btn_RestoreClick() {
    DelegateToUpdate(&TFirmwareUpdate::Btn_RestoreClick);
}

// --- Running handlers and closing ---

void TMainForm::RunHandler(const std::function<void()>& handler) {
    if (released_) {
        return;
    }
    struct Depth {
        TMainForm& form;
        explicit Depth(TMainForm& f) : form(f) { ++form.handlerDepth_; }
        ~Depth() {
            if (--form.handlerDepth_ == 0 && form.closeRequested_ && !form.released_) {
                // Not from here: the handler's caller (a timer, the port's poll) is still on the stack.
                QMetaObject::invokeMethod(
                    &form,
                    [f = &form] {
                        if (f->handlerDepth_ == 0 && !f->released_) {
                            f->FinishClose();
                        }
                    },
                    Qt::QueuedConnection);
            }
        }
    } depth(*this);
    handler();
}

void TMainForm::closeEvent(QCloseEvent* event) {
    FormClose();
    event->accept();
}

void TMainForm::FormClose() {
    if (closeRequested_) {
        return;
    }
    closeRequested_ = true;
    StopTimersAndTerminate();
    if (handlerDepth_ == 0) {
        FinishClose();
    }
}

// No tick may start a send step and no wait may go on waiting while the engine is being released.
void TMainForm::StopTimersAndTerminate() {
    terminating_ = true;
    if (Tmr_SendTLG) {
        Tmr_SendTLG->SetEnabled(false);
    }
    if (Tmr_Modem) {
        Tmr_Modem->SetEnabled(false);
    }
    if (session_) {
        session_->Engine().StopSending();
    }
}

void TMainForm::Release() {
    released_ = true;
    // The timers' ticks reach into the session: they stop first.
    Tmr_SendTLG.reset();
    Tmr_Modem.reset();
    session_.reset();
}

void TMainForm::FinishClose() {
    using namespace config_keys;
    const bool closedDuringWrite = WriteRunning();
    Release();

    const QString ini = IniFilePath();
    WriteIniValue(ini, kComPort, kCislo, TIniValueType::Integer, ui_.Cmb_ComPort->currentIndex() + 1);
    WriteIniValue(ini, kModem, kPouzit, TIniValueType::Boolean, ui_.Chk_SpojeniPresModem->isChecked());
    WriteIniValue(ini, kProgram, kCekejNaVyzvu, TIniValueType::Integer, ui_.Rgp_Odesilani->ItemIndex());
    WriteIniValue(ini, kProgram, kZarizeni, TIniValueType::Integer, ui_.Cmb_Zarizeni->currentIndex());
    if (closedDuringWrite) {
        Log(main_texts::kClosedDuringWrite);
    }
    const QString file = ui_.Lbl_Soubor->text();
    if (!file.isEmpty()) {
        WriteIniValue(ini, kProgram, kAdresar, TIniValueType::Text, FolderPartOf(file));
    }
}

void TMainForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!centred_ && screen()) {
        centred_ = true;
        move(screen()->availableGeometry().center() - rect().center());
    }
}

bool TMainForm::ModemTimerEnabled() const {
    return Tmr_Modem && Tmr_Modem->Enabled();
}

bool TMainForm::SendTimerEnabled() const {
    return Tmr_SendTLG && Tmr_SendTLG->Enabled();
}

void TMainForm::ReceiveTelegrams() {
    session_->ReceiveTelegrams();
}

bool TMainForm::WriteRunning() const {
    return session_ && session_->WriteRunning();
}

bool TMainForm::ModemLinkInUse() const {
    return session_ && session_->ModemLinkInUse();
}

void TMainForm::ReopenPort() {
    Cmb_ComPortChange();
}
