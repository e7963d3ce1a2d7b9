#include "modem/modem_link.h"

#include "common/funkce.h"
#include "serial/manual_clock.h"
#include "simulator/hayes_modem.h"
#include "simulator/simulator_port_backend.h"
#include "tests/support/qt_app.h"
#include "tests/support/recording_main_window.h"
#include "tests/support/refusing_port.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <stdexcept>

namespace {

constexpr std::uint32_t kMonitorMs = 500;
constexpr std::uint32_t kSendTickMs = 350;
constexpr std::uint32_t kSettleMs = 1000;
constexpr std::uint32_t kConnectDelayMs = 3000;

// A port that can go from under the tool, as a pulled USB adapter does; otherwise the port it wraps.
class LosablePort final : public PortBackend {
public:
    LosablePort(std::unique_ptr<PortBackend> port, const bool& lost) : port_(std::move(port)), lost_(lost) {}

    bool Open() override { return port_->Open(); }
    void Close() override { port_->Close(); }
    PortOpenError OpenError() const override { return port_->OpenError(); }
    QString OpenErrorText() const override { return port_->OpenErrorText(); }
    bool ApplySettings(const PortLineSettings& settings) override { return port_->ApplySettings(settings); }
    bool Flush(bool input, bool output) override { return port_->Flush(input, output); }
    std::int64_t BytesWaiting() override { return port_->BytesWaiting(); }
    std::int64_t OutputQueued() override { return port_->OutputQueued(); }
    std::int64_t Read(std::uint8_t* into, std::int64_t maxSize) override {
        return port_->Read(into, maxSize);
    }
    std::int64_t Write(const std::uint8_t* data, std::int64_t size) override {
        return port_->Write(data, size);
    }
    bool SetDtr(bool on) override { return port_->SetDtr(on); }
    bool SetRts(bool on) override { return port_->SetRts(on); }
    TLineStatus ModemLines() override { return port_->ModemLines(); }
    std::intptr_t Handle() const override { return port_->Handle(); }
    bool Lost() const override { return lost_; }
    void SetArrivalHandler(std::function<void()> handler) override {
        port_->SetArrivalHandler(std::move(handler));
    }

private:
    std::unique_ptr<PortBackend> port_;
    const bool& lost_;
};

// The modem link on a port with a simulated Hayes modem in front of the device family, everything on one
// manual clock that starts with bit 31 set. Each step of a wait moves the clock by 5 ms and polls the port;
// the rig plays Tmr_Modem every 500 ms and Tmr_SendTLG every 350 ms while the window has it on.
class ModemRig {
public:
    explicit ModemRig(FamilyConfig config = {}) {
        EnsureQtApp();
        ReplaceModem(std::move(config));
        engine.Driver().SetBackendFactory([this](const QString&) -> std::unique_ptr<PortBackend> {
            if (refuseOpen) {
                return RefusingPort();
            }
            return std::make_unique<LosablePort>(MakeSimulatorBackend(modem, LinePacing::Instant), portLost);
        });
        ini = dir.filePath(QStringLiteral("KDT350Update.ini"));
        window.checked[Control::Chk_SpojeniPresModem] = true;
        window.visible[Control::Gau_Prubeh] = false;
        link = std::make_unique<TModemLink>(engine, window, window, ini, kMonitorMs,
                                            [this](std::uint32_t) { Step(); });
        engine.SetSendTickSwitch([this](bool on) { sendTickOn = on; });
    }

    // Another modem and family behind the port from its next opening, answering a dial after 3 s.
    void ReplaceModem(FamilyConfig config) {
        engine.ClosePort();
        config.modem.connectDelayMs = kConnectDelayMs;
        family = std::make_shared<SimulatedDeviceFamily>(config, clock);
        modem = std::make_shared<SimulatedHayesModem>(family);
    }

    void Step() {
        if (onStep) {
            onStep();
        }
        clock.Advance(5);
        engine.Driver().Poll();
        if ((sinceMonitor += 5) >= kMonitorMs) {
            sinceMonitor = 0;
            link->Tmr_ModemTimer();
        }
        if ((sinceSendTick += 5) >= kSendTickMs) {
            sinceSendTick = 0;
            if (sendTickOn) {
                engine.SendTick();
            }
        }
    }
    // Steps for the given time, outside any wait of the link.
    void Run(std::uint32_t ms) {
        for (std::uint32_t t = 0; t < ms; t += 5) {
            Step();
        }
    }
    MsTime DialAndTime() {
        const MsTime start = clock.Now();
        link->Btn_VytocModemClick();
        return MsElapsed(start, clock.Now());
    }

    bool Idle() const {
        return window.IsEnabled(Control::Btn_VytocModem) && !window.IsEnabled(Control::Btn_OdpojModem) &&
               window.IsEnabled(Control::Chk_SpojeniPresModem) && !window.IsVisible(Control::Gau_Prubeh) &&
               !window.IsEnabled(Control::Btn_ZapsatProgram) && !window.IsEnabled(Control::Btn_Prerusit) &&
               window.IsEnabled(Control::Cmb_ComPort) && window.gaugeShowText;
    }

    ManualClock clock{0x80001000u};
    bool portLost = false;
    std::shared_ptr<SimulatedDeviceFamily> family;
    std::shared_ptr<SimulatedHayesModem> modem;
    TKomunikace engine{clock};
    RecordingMainWindow window;
    QTemporaryDir dir;
    QString ini;
    bool refuseOpen = false;
    std::function<void()> onStep;
    std::uint32_t sinceMonitor = 0;
    std::uint32_t sinceSendTick = 0;
    bool sendTickOn = false;
    std::unique_ptr<TModemLink> link;
};

// Every way a dial attempt fails before the dial command: the box the operator reads, what the status bar
// says, and the idle controls afterwards.
TEST(DialSequence, EveryFailureIsReportedAndLeavesTheControlsIdle) {
    struct Case {
        const char* what;
        std::function<void(FamilyConfig&)> configure;
        std::function<void(ModemRig&)> arrange;
        BoxKind box;
        const char* text;
        const char* status;
        std::uint32_t atLeastMs; // how long the attempt took at least (settle wait included)
    };
    const Case cases[] = {
        {"the port does not open",
         {},
         [](ModemRig& r) { r.refuseOpen = true; },
         BoxKind::Warning,
         "Daný sériový port neexistuje nebo se právě používá !",
         "",
         1000},
        {"DSR is off",
         {},
         [](ModemRig& r) { r.modem->SetPowered(false); },
         BoxKind::Error,
         "Modem není připojen",
         "",
         1000},
        {"no OK to ATZ",
         [](FamilyConfig& f) { f.modem.resetReply = ModemReply::Silence; },
         {},
         BoxKind::Error,
         "Modem se nepodařilo inicializovat",
         "",
         2000},
        {"ERROR to the setup string",
         [](FamilyConfig& f) { f.modem.setupReply = ModemReply::Error; },
         {},
         BoxKind::Error,
         "Modem se nepodařilo nastavit pro komunikaci",
         "Navazuje se spojení...",
         1000},
        {"no OK to ATM0L0", [](FamilyConfig& f) { f.modem.muteReply = ModemReply::Silence; },
         [](ModemRig& r) { WriteIniValue(r.ini, "Modem", "Ztlumit", TIniValueType::Boolean, true); },
         BoxKind::Error, "Modem se nepodařilo nastavit na nejnižší hlasitost", "Navazuje se spojení...",
         2000},
        {"an exception during the dialogue",
         {},
         [](ModemRig& r) {
             r.onStep = [&r] {
                 if (!r.modem->CommandLines().empty()) {
                     throw std::runtime_error("port gone");
                 }
             };
         },
         BoxKind::Plain,
         "Během připojování došlo k chybě, modem se nepodařilo vytočit!",
         "",
         1000},
    };
    for (const Case& c : cases) {
        FamilyConfig config;
        if (c.configure) {
            c.configure(config);
        }
        ModemRig rig(config);
        if (c.arrange) {
            c.arrange(rig);
        }
        const std::uint32_t took = rig.DialAndTime();
        ASSERT_EQ(rig.window.boxes.size(), 1u) << c.what;
        EXPECT_EQ(rig.window.boxes[0].kind, c.box) << c.what;
        EXPECT_EQ(rig.window.boxes[0].text, QString::fromUtf8(c.text)) << c.what;
        EXPECT_EQ(rig.window.status, QString::fromUtf8(c.status)) << c.what;
        EXPECT_GE(took, c.atLeastMs) << c.what;
        EXPECT_LT(took, c.atLeastMs + 2500) << c.what;
        EXPECT_TRUE(rig.Idle()) << c.what;
        EXPECT_FALSE(rig.link->ModemConnected()) << c.what;
        EXPECT_FALSE(rig.link->ModemDialling()) << c.what;
        EXPECT_FALSE(rig.link->LinkInUse()) << c.what;
    }
}

// A dial that cannot succeed, however the modem words and frames its answer: a final result code ends it as
// it arrives, after the connect delay (ERROR at once), silence at the dial command's 60 s, and "Odpojit mdm"
// the moment it is pressed. Each ends with the same box and status, DTR down and the controls idle.
TEST(DialSequence, ADialThatCannotSucceedEndsAsSoonAsThatIsKnown) {
    // Beyond the settle wait and the connect delay: the commands' replies, a result code's second piece.
    constexpr std::uint32_t kAtOnceMs = 300;
    const auto pressOdpojitAfter = [](std::uint32_t ms) {
        return [ms](ModemRig& r) {
            const MsTime start = r.clock.Now();
            r.onStep = [&r, start, ms] {
                if (MsElapsed(start, r.clock.Now()) == ms) {
                    r.link->Btn_OdpojModemClick();
                }
            };
        };
    };
    struct Case {
        const char* what;
        std::function<void(HayesModemConfig&)> configure;
        std::function<void(ModemRig&)> arrange;
        std::uint32_t tookMs; // at least, and less than kAtOnceMs more
    };
    const std::uint32_t resultDue = kSettleMs + kConnectDelayMs;
    const Case cases[] = {
        {"BUSY", [](HayesModemConfig& m) { m.dialOutcome = DialOutcome::Busy; }, {}, resultDue},
        {"NO CARRIER", [](HayesModemConfig& m) { m.dialOutcome = DialOutcome::NoCarrier; }, {}, resultDue},
        {"NO DIALTONE", [](HayesModemConfig& m) { m.dialOutcome = DialOutcome::NoDialtone; }, {}, resultDue},
        {"NO ANSWER", [](HayesModemConfig& m) { m.dialOutcome = DialOutcome::NoAnswer; }, {}, resultDue},
        {"ERROR", [](HayesModemConfig& m) { m.dialOutcome = DialOutcome::Error; }, {}, kSettleMs},
        {"busy in lower case",
         [](HayesModemConfig& m) {
             m.dialOutcome = DialOutcome::Busy;
             m.resultStyle.lowerCase = true;
         },
         {},
         resultDue},
        {"NO ANSWER framed by CR alone",
         [](HayesModemConfig& m) {
             m.dialOutcome = DialOutcome::NoAnswer;
             m.resultStyle.crOnly = true;
         },
         {},
         resultDue},
        {"NO CARRIER in two pieces",
         [](HayesModemConfig& m) {
             m.dialOutcome = DialOutcome::NoCarrier;
             m.resultStyle.splitGapMs = 40;
         },
         {},
         resultDue},
        {"no carrier in two pieces, lower case, CR alone",
         [](HayesModemConfig& m) {
             m.dialOutcome = DialOutcome::NoCarrier;
             m.resultStyle = {.crOnly = true, .lowerCase = true, .splitGapMs = 40};
         },
         {},
         resultDue},
        {"silence", [](HayesModemConfig& m) { m.dialOutcome = DialOutcome::Silence; }, {}, kSettleMs + 60000},
        {"Odpojit mdm while the dial waits",
         [](HayesModemConfig& m) { m.dialOutcome = DialOutcome::Silence; }, pressOdpojitAfter(2500), 2500},
        {"Odpojit mdm during the settle wait", {}, pressOdpojitAfter(500), 500},
    };
    for (const Case& c : cases) {
        FamilyConfig config;
        if (c.configure) {
            c.configure(config.modem);
        }
        ModemRig rig(config);
        if (c.arrange) {
            c.arrange(rig);
        }
        const std::uint32_t took = rig.DialAndTime();
        EXPECT_GE(took, c.tookMs) << c.what;
        EXPECT_LT(took, c.tookMs + kAtOnceMs) << c.what;
        ASSERT_EQ(rig.window.boxes.size(), 1u) << c.what;
        EXPECT_EQ(rig.window.boxes[0].kind, BoxKind::Error) << c.what;
        EXPECT_EQ(rig.window.boxes[0].text, QStringLiteral("Nepodařilo se vytočit protější modem "))
            << c.what;
        EXPECT_EQ(rig.window.status, QStringLiteral("Nepodařilo se vytočit protější modem ")) << c.what;
        EXPECT_FALSE(rig.modem->Dtr()) << c.what;
        EXPECT_TRUE(rig.Idle()) << c.what;
        EXPECT_FALSE(rig.link->ModemConnected()) << c.what;
        EXPECT_FALSE(rig.link->ModemDialling()) << c.what;
        EXPECT_FALSE(rig.link->LinkInUse()) << c.what;
    }
}

TEST(DialSequence, ConnectShowsSpeedAndLinesStartsTheLoginAndHandsTheLineToTelegrams) {
    ModemRig rig;
    WriteIniValue(rig.ini, "Modem", "Cislo", TIniValueType::Text, QStringLiteral("0601234567"));
    WriteIniValue(rig.ini, "Modem", "Volba", TIniValueType::Text, QStringLiteral("Pulsni"));
    int linkConnectedCalls = 0;
    int receiverInstallsWhenConnected = -1;
    QString statusWhenConnected;
    rig.link->AddLinkConnectedHandler([&] {
        ++linkConnectedCalls;
        statusWhenConnected = rig.window.status;
        receiverInstallsWhenConnected = rig.window.telegramReceiverInstalls;
        rig.engine.QueueParameterTelegram(Requester::ModemSettings, wire::kPcParameterAddress,
                                          wire::kModemLinkAddress, false, 3, 12);
    });
    bool portBoxEnabledWhileDialling = false;
    rig.onStep = [&] { portBoxEnabledWhileDialling |= rig.window.IsEnabled(Control::Cmb_ComPort); };
    rig.link->Btn_VytocModemClick();

    EXPECT_TRUE(rig.window.boxes.empty());
    EXPECT_EQ(rig.window.status,
              QStringLiteral("Spojení s modemem navázáno(9600) CTS ON DSR ON RING OFF CD ON "));
    EXPECT_FALSE(portBoxEnabledWhileDialling) << "a port chosen now would be ignored";
    const std::vector<std::string> commands{"ATZ", "ATX1&k&Q5&D2\\N3", "ATDP0601234567"};
    EXPECT_EQ(rig.modem->CommandLines(), commands);
    EXPECT_TRUE(rig.modem->Dtr());
    EXPECT_TRUE(rig.modem->Rts());
    EXPECT_EQ(rig.engine.Driver().BaudRateValue(), TKomunikace::kModemBaud);
    EXPECT_EQ(rig.engine.LinkRate(), 9600u)
        << "the engine must pace itself by the telephone line, not the port";
    EXPECT_FALSE(rig.engine.TransmitLineControl());

    // The device access is told once, with the status shown and before the line is handed to telegrams;
    // what it queues crosses the line.
    ASSERT_EQ(linkConnectedCalls, 1);
    EXPECT_EQ(statusWhenConnected.left(27), QStringLiteral("Spojení s modemem navázáno("));
    EXPECT_EQ(receiverInstallsWhenConnected, 0);
    EXPECT_EQ(rig.engine.Phase(), LinkPhase::LoggingIn);
    EXPECT_EQ(rig.window.telegramReceiverInstalls, 1);
    rig.engine.SendStep();
    ASSERT_FALSE(rig.family->ReceivedTelegrams().empty()) << "the login did not cross the line";
    EXPECT_EQ(rig.family->ReceivedTelegrams().back(), rig.engine.Queue().front());

    EXPECT_TRUE(rig.link->ModemConnected());
    EXPECT_FALSE(rig.window.IsEnabled(Control::Btn_VytocModem));
    EXPECT_TRUE(rig.window.IsEnabled(Control::Btn_OdpojModem));
    EXPECT_FALSE(rig.window.IsEnabled(Control::Chk_SpojeniPresModem));
    EXPECT_FALSE(rig.window.IsEnabled(Control::Cmb_ComPort));
    EXPECT_FALSE(rig.window.IsVisible(Control::Gau_Prubeh));
    EXPECT_TRUE(rig.window.IsEnabled(Control::Btn_ZapsatProgram));
    EXPECT_FALSE(rig.window.IsEnabled(Control::Btn_Prerusit));
}

// The port opens with DTR down for the direct link's keying; a modem that ignores a PC without DTR would
// never answer the reset if DTR came up only after it.
TEST(DialSequence, AModemThatHearsNothingWithoutDtrIsResetAndDialled) {
    FamilyConfig config;
    config.modem.commandsNeedDtr = true;
    ModemRig rig(config);
    rig.link->Btn_VytocModemClick();
    EXPECT_TRUE(rig.window.boxes.empty());
    EXPECT_TRUE(rig.link->ModemConnected());
    const std::vector<std::string> commands{"ATZ", "ATX1&k&Q5&D2\\N3", "ATDT123"};
    EXPECT_EQ(rig.modem->CommandLines(), commands);
}

// Each call is paced by its own CONNECT line, read once the line is whole: a 2400 bps call after a
// 33 600 bps one is paced at 2400 however its CONNECT is cut or framed, and one whose CONNECT names no speed
// at the slowest rate.
TEST(DialSequence, EachCallIsPacedByTheSpeedInItsOwnWholeConnectLine) {
    struct Case {
        const char* what;
        ResultCodeStyle style;
        std::uint32_t speed;
        std::uint32_t linkRate;
    };
    const Case cases[] = {
        {"CONNECT in two pieces", {.splitGapMs = 40}, 2400, 2400},
        {"CR alone", {.crOnly = true}, 2400, 2400},
        {"lower case", {.lowerCase = true}, 2400, 2400},
        {"a bare CONNECT", {.bareConnect = true}, 0, 300},
        {"a bare connect in two pieces, lower case, CR alone",
         {.bareConnect = true, .crOnly = true, .lowerCase = true, .splitGapMs = 40},
         0,
         300},
    };
    for (const Case& c : cases) {
        FamilyConfig fast;
        fast.modem.connectSpeed = 33600;
        ModemRig rig(fast);
        rig.link->Btn_VytocModemClick();
        ASSERT_EQ(rig.engine.LinkRate(), 33600u) << c.what;
        rig.link->Btn_OdpojModemClick();
        rig.Run(kMonitorMs);
        ASSERT_FALSE(rig.link->ModemConnected()) << c.what;

        FamilyConfig slow;
        slow.modem.connectSpeed = 2400;
        slow.modem.resultStyle = c.style;
        rig.ReplaceModem(slow);
        bool lastSpeedWhileDialling = false;
        rig.onStep = [&] {
            lastSpeedWhileDialling |= !rig.link->ModemConnected() && rig.link->ModemConnectSpeed() == 33600;
        };
        rig.link->Btn_VytocModemClick();
        ASSERT_TRUE(rig.link->ModemConnected()) << c.what;
        EXPECT_FALSE(lastSpeedWhileDialling) << c.what;
        EXPECT_EQ(rig.link->ModemConnectSpeed(), c.speed) << c.what;
        EXPECT_EQ(rig.engine.LinkRate(), c.linkRate) << c.what;
        EXPECT_TRUE(
            rig.window.status.startsWith(QStringLiteral("Spojení s modemem navázáno(%1) ").arg(c.speed)))
            << c.what;
    }
}

// A redial while a run cut by a lost carrier is in progress: the gauge shows the run's progress, not the
// dial's, whether the dial connects or not.
TEST(DialSequence, ARedialDuringARunLeavesTheGaugeToTheRun) {
    for (const DialOutcome outcome : {DialOutcome::Connect, DialOutcome::Busy}) {
        FamilyConfig config;
        config.modem.dialOutcome = outcome;
        ModemRig rig(config);
        rig.window.writeRunning = [] { return true; };
        rig.window.SetWriteMode(true);
        rig.window.SetGaugeMax(44);
        rig.window.SetGaugeProgress(17);
        bool gaugeTouched = false;
        rig.onStep = [&] {
            gaugeTouched |=
                rig.window.gaugeMax != 44 || rig.window.gaugeProgress != 17 || !rig.window.gaugeShowText;
        };
        rig.link->Btn_VytocModemClick();
        EXPECT_FALSE(gaugeTouched) << static_cast<int>(outcome);
        EXPECT_EQ(rig.window.gaugeMax, 44) << static_cast<int>(outcome);
        EXPECT_EQ(rig.window.gaugeProgress, 17) << static_cast<int>(outcome);
        EXPECT_TRUE(rig.window.gaugeShowText) << static_cast<int>(outcome);
        EXPECT_TRUE(rig.window.IsVisible(Control::Gau_Prubeh)) << static_cast<int>(outcome);
    }
}

// A CONNECT whose speed reads as nothing still connects; the engine must then not take the port's
// 115 200 Bd for the line's rate, or it would repeat telegrams long before their answers could come.
TEST(DialSequence, AConnectWithoutASpeedPacesTheEngineAsTheSlowestLine) {
    FamilyConfig config;
    config.modem.connectSpeed = 0;
    ModemRig rig(config);
    rig.link->Btn_VytocModemClick();
    ASSERT_TRUE(rig.link->ModemConnected());
    EXPECT_EQ(rig.engine.LinkRate(), 300u);
}

// While dialling, the gauge advances once a monitor tick and fills in the dial command's 60 s.
TEST(DialSequence, TheDialGaugeFillsInSixtySeconds) {
    FamilyConfig config;
    config.modem.dialOutcome = DialOutcome::Silence;
    ModemRig rig(config);
    int highest = 0;
    rig.onStep = [&] { highest = std::max(highest, rig.window.gaugeProgress); };
    rig.link->Btn_VytocModemClick();
    EXPECT_EQ(rig.window.gaugeMax, 120);
    EXPECT_GE(highest, 119);
}

// A telegram left queued (an info read in "Dle PC" before dialling) must not be written into a modem in
// command mode, whatever ticks; after CONNECT it waits for bypass.
TEST(DialSequence, NoTelegramGoesIntoTheModemBeforeConnect) {
    ModemRig rig;
    ASSERT_TRUE(rig.sendTickOn);
    rig.engine.QueueMemoryTelegram(Requester::FirmwareUpdate, wire::kPcMemoryAddress, 0, false,
                                   wire::kGroupIdentification, 0, 64);
    bool sentWhileDialling = false;
    rig.onStep = [&] {
        sentWhileDialling |= !rig.link->ModemConnected() && rig.engine.LastTransmissionTime();
    };
    rig.link->Btn_VytocModemClick();
    EXPECT_FALSE(sentWhileDialling);
    EXPECT_TRUE(rig.link->ModemConnected());
    rig.Run(1000);
    EXPECT_TRUE(rig.family->ReceivedTelegrams().empty()) << "a memory read left before bypass";
    EXPECT_EQ(rig.engine.TelegramCount(), 1);
}

TEST(DialSequence, ClosingTheWindowDuringTheSettleWaitLeavesAtOnce) {
    ModemRig rig;
    rig.onStep = [&] { rig.window.terminating = true; };
    rig.link->Btn_VytocModemClick();
    EXPECT_TRUE(rig.modem->CommandLines().empty());
    EXPECT_TRUE(rig.window.boxes.empty());
    EXPECT_LT(MsElapsed(0x80001000u, rig.clock.Now()), 100u);
}

TEST(LineMonitor, HangingUpIsNoticedWithinOneTickAndTheControlsReturn) {
    ModemRig rig;
    rig.link->Btn_VytocModemClick();
    ASSERT_TRUE(rig.link->ModemConnected());
    rig.link->Btn_OdpojModemClick();
    EXPECT_FALSE(rig.modem->Dtr());
    rig.Run(kMonitorMs);
    EXPECT_EQ(rig.window.status, QStringLiteral("Modem byl odpojen"));
    EXPECT_FALSE(rig.link->ModemConnected());
    EXPECT_TRUE(rig.Idle());
}

// A run in progress keeps its controls through a lost carrier, so it can still be cancelled; its queued
// telegrams stay.
TEST(LineMonitor, ACarrierLostDuringARunLeavesTheRunCancellable) {
    ModemRig rig;
    rig.link->Btn_VytocModemClick();
    ASSERT_TRUE(rig.link->ModemConnected());
    bool running = true;
    rig.window.writeRunning = [&] { return running; };
    rig.window.SetWriteMode(true);
    rig.window.SetEnabled(Control::Chk_SpojeniPresModem, false);
    const int queued = rig.engine.TelegramCount();

    rig.modem->DropCarrier();
    rig.Run(kMonitorMs);
    EXPECT_EQ(rig.window.status, QStringLiteral("Modem byl odpojen"));
    EXPECT_TRUE(rig.window.IsEnabled(Control::Btn_Prerusit));
    EXPECT_FALSE(rig.window.IsEnabled(Control::Btn_ZapsatProgram));
    EXPECT_TRUE(rig.window.IsVisible(Control::Gau_Prubeh));
    EXPECT_FALSE(rig.window.IsEnabled(Control::Chk_SpojeniPresModem));
    EXPECT_TRUE(rig.window.IsEnabled(Control::Btn_VytocModem));
    EXPECT_TRUE(rig.window.IsEnabled(Control::Cmb_ComPort)) << "the port is no longer the modem's";
    EXPECT_EQ(rig.engine.TelegramCount(), queued);
}

// The port went from under the tool: the window has named it in the status bar with what to do, and the
// carrier watch, which finds the call gone with the port, ends the link without overwriting that.
TEST(LineMonitor, APortLostEndsTheLinkAndKeepsItsStatusText) {
    ModemRig rig;
    rig.link->Btn_VytocModemClick();
    ASSERT_TRUE(rig.link->ModemConnected());
    int linkLost = 0;
    rig.link->AddLinkLostHandler([&] { ++linkLost; });
    const QString portLost =
        QStringLiteral("COM2 (/dev/ttyUSB0) byl odpojen, po připojení jej vyberte znovu");
    rig.engine.Driver().OnPortLost = [&](TSerialPortDriver*) { rig.window.SetStatusText(portLost); };

    rig.portLost = true;
    rig.Run(2 * kMonitorMs);
    EXPECT_EQ(rig.window.status, portLost);
    EXPECT_FALSE(rig.link->ModemConnected());
    EXPECT_EQ(linkLost, 1);
    EXPECT_EQ(rig.engine.Phase(), LinkPhase::NoCarrier);
    EXPECT_TRUE(rig.Idle());
}

TEST(LineMonitor, WithTheModemBoxClearNothingIsWatched) {
    ModemRig rig;
    rig.link->Btn_VytocModemClick();
    rig.window.checked[Control::Chk_SpojeniPresModem] = false;
    rig.modem->DropCarrier();
    rig.Run(2 * kMonitorMs);
    EXPECT_TRUE(rig.link->ModemConnected());
}

TEST(ModemBox, CheckingShowsTheModemButtonsAndClearingGivesThePortBackAfterADial) {
    ModemRig rig;
    rig.link->Chk_SpojeniPresModemClick();
    EXPECT_TRUE(rig.window.IsVisible(Control::Btn_VytocModem));
    EXPECT_TRUE(rig.window.IsVisible(Control::Btn_OdpojModem));
    EXPECT_TRUE(rig.window.IsVisible(Control::Btn_NastaveniModemu));
    EXPECT_FALSE(rig.window.IsEnabled(Control::Btn_ZapsatProgram)) << "programming waits for a link";

    rig.window.checked[Control::Chk_SpojeniPresModem] = false;
    rig.link->Chk_SpojeniPresModemClick();
    EXPECT_FALSE(rig.window.IsVisible(Control::Btn_VytocModem));
    EXPECT_FALSE(rig.window.IsVisible(Control::Btn_NastaveniModemu));
    EXPECT_TRUE(rig.window.IsEnabled(Control::Btn_ZapsatProgram));
    EXPECT_EQ(rig.window.portReopens, 0) << "no dial had the port";

    rig.window.checked[Control::Chk_SpojeniPresModem] = true;
    rig.modem->SetPowered(false);
    rig.link->Btn_VytocModemClick();
    rig.window.checked[Control::Chk_SpojeniPresModem] = false;
    rig.link->Chk_SpojeniPresModemClick();
    EXPECT_EQ(rig.window.portReopens, 1) << "the direct link needs its port back after a dial";
}

// After a failed dial the modem's output keeps arriving; only the newest bytes are kept.
TEST(ModemOutputBuffer, KeepsOnlyTheNewestKibibyte) {
    ModemRig rig;
    const std::vector<std::uint8_t> noise(700, 'x');
    for (int i = 0; i < 5; ++i) {
        rig.link->ModemReceiveData(nullptr, noise.data(), static_cast<std::uint32_t>(noise.size()));
    }
    const QByteArray ok = "\r\nOK\r\n";
    rig.link->ModemReceiveData(nullptr, reinterpret_cast<const std::uint8_t*>(ok.constData()),
                               static_cast<std::uint32_t>(ok.size()));
    EXPECT_EQ(rig.link->ModemRxBuffer().size(), TModemLink::kRxBufferLimit);
    EXPECT_TRUE(rig.link->ModemRxBuffer().endsWith(ok));
    EXPECT_EQ(rig.link->ModemReply(), QByteArray("OK"));
}

// A CONNECT line cut across chunks is no reply until its line end has come, and then gives its whole speed.
TEST(ModemOutputBuffer, AConnectLineSplitAcrossChunksIsReadOnceComplete) {
    ModemRig rig;
    const auto feed = [&](const char* text) {
        rig.link->ModemReceiveData(nullptr, reinterpret_cast<const std::uint8_t*>(text),
                                   static_cast<std::uint32_t>(std::strlen(text)));
    };
    feed("ATDT123\r\r\nCONN");
    EXPECT_TRUE(rig.link->ModemReply().isEmpty());
    feed("ECT 96");
    EXPECT_TRUE(rig.link->ModemReply().isEmpty());
    feed("00\r\n");
    EXPECT_EQ(rig.link->ModemReply(), QByteArray("CONNECT"));
    EXPECT_EQ(rig.link->ModemConnectSpeed(), 9600u);
}

// "OK" where "CONNECT" is awaited ends the dial at once, as a failure.
TEST(ModemCommand, AnotherReplyThanTheExpectedEndsTheWaitWithFailure) {
    ModemRig rig;
    ASSERT_TRUE(rig.engine.OpenPortAt(TKomunikace::kModemBaud));
    rig.engine.SetReceiveHandler([&](TSerialPortDriver* s, const std::uint8_t* d, std::uint32_t n) {
        rig.link->ModemReceiveData(s, d, n);
    });
    const MsTime start = rig.clock.Now();
    EXPECT_FALSE(rig.link->SendModemCommand("ATZ", "CONNECT", 60000));
    EXPECT_LT(MsElapsed(start, rig.clock.Now()), 100u);
    EXPECT_EQ(rig.link->ModemReply(), QByteArray("OK"));
}

} // namespace
