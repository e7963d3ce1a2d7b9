#include "modem/modem_settings.h"

#include "access/device_access.h"
#include "common/funkce.h"
#include "modem/at_command_record.h"
#include "protocol/receive_dispatch.h"
#include "serial/manual_clock.h"
#include "session/reply_route.h"
#include "simulator/device_telegrams.h"
#include "simulator/simulator_port_backend.h"
#include "tests/support/qt_app.h"
#include "tests/support/recording_main_window.h"
#include "tests/support/recording_modem_settings_prompt.h"
#include "tests/support/recording_password_prompt.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>

namespace {

using Bytes = std::vector<std::uint8_t>;

QByteArray Q(const Bytes& bytes) {
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}
Bytes B(const QByteArray& bytes) {
    return Bytes(bytes.begin(), bytes.end());
}

TelegramBytes Read(int entry, std::uint8_t access) {
    return BuildParameterTelegram(wire::kModemLinkAddress, wire::kPcParameterAddress, false, access, entry);
}
TelegramBytes Write(int entry, const Bytes& data) {
    return BuildParameterTelegram(wire::kModemLinkAddress, wire::kPcParameterAddress, true, 1, entry, data);
}
TelegramBytes StatusWrite(std::uint8_t status) {
    return BuildParameterTelegram(wire::kModemLinkAddress, wire::kPcParameterAddress, true, 3, 1,
                                  Bytes{status});
}

const Bytes kCommand1 = AtCommandRecord("ATZ");
const Bytes kCommand2 = AtCommandRecord("AT&F&C1&D2S0=1X4");

FamilyConfig UnitConfig(ModemLinkUnitConfig unit = {}) {
    FamilyConfig config;
    config.modemLink = std::move(unit);
    config.modemLink.expanderCount = 4;
    config.modemLink.ringCount = 2;
    config.modemLink.command1Record = kCommand1;
    config.modemLink.command2Record = kCommand2;
    return config;
}

// The modem settings with the device access, the route of the unit's replies between them, the receive
// dispatch and an engine on a port with the simulated device family behind it, all on one manual clock; the
// modem link is taken as up. The rig plays Tmr_SendTLG (a send step per 350 ms tick while the window has it
// on) and the event loop, which delivers a posted message 1424 once the handler that posted it has returned.
class SettingsLine {
public:
    explicit SettingsLine(const FamilyConfig& config = UnitConfig())
        : family(std::make_shared<SimulatedDeviceFamily>(config, clock)) {
        EnsureQtApp();
        engine.Driver().SetBackendFactory(SimulatorPortFactory(family, false, LinePacing::Instant));
        engine.SetTransmitLineControl(false);
        engine.SetReceiveHandler(
            [this](TSerialPortDriver* sender, const std::uint8_t* data, std::uint32_t size) {
                dispatch.TelegramReceiveData(sender, data, size);
            });
        dispatch.SetParameterReplyHandler([this](auto telegram) { route.HandleParameterReply(telegram); });
        access.SetWriteAccessClosedHandler([this] { settings.WriteAccessClosed(); });
        engine.OpenPortAt(TKomunikace::kDirectBaud);
        engine.OpenSendWindow();
        // "Dle výzvy": the tick runs only while the unit has a telegram waiting.
        engine.SetSendingMode(SendingMode::ByPrompt);
        engine.SetSendTickSwitch([this](bool on) { sendTickOn = on; });
        password.answers = {{QStringLiteral("KDT350MD"), true}};
    }

    // "CONNECT" and the login up to bypass, as on a new link.
    void LogIn() {
        engine.UseModemLink();
        engine.CarrierUp();
        access.LinkConnected();
        settings.LinkConnected();
        ASSERT_TRUE(RunUntil([this] { return window.status == QStringLiteral("Nastaven bypass"); }));
        // What CONNECT leaves the window with.
        window.enabled[Control::Btn_ZapsatProgram] = true;
        sentBefore = family->ReceivedTelegrams().size();
    }

    void Tick() {
        if (sendTickOn) {
            engine.SendTick();
        }
        clock.Advance(350);
        engine.Driver().Poll();
        while (delivered < window.modemSettingsMessages) {
            ++delivered;
            settings.HandleModemSettingsMessage();
        }
    }
    bool RunUntil(const std::function<bool()>& done, int maxTicks = 200) {
        for (int tick = 0; tick < maxTicks && !done(); ++tick) {
            Tick();
        }
        return done();
    }
    // Pressing the button and waiting for the dialog it opens.
    void Open() {
        const std::size_t dialogs = prompt.shown.size();
        settings.Btn_NastaveniModemuClick();
        ASSERT_TRUE(RunUntil([&] { return prompt.shown.size() > dialogs; })) << "the dialog did not open";
    }
    // What the unit received since the last look.
    std::vector<TelegramBytes> Sent() {
        const auto& received = family->ReceivedTelegrams();
        std::vector<TelegramBytes> sent(received.begin() + static_cast<std::ptrdiff_t>(sentBefore),
                                        received.end());
        sentBefore = received.size();
        return sent;
    }
    QByteArray IniFile() const {
        QFile file(ini);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    ManualClock clock{0x80001000u};
    std::shared_ptr<SimulatedDeviceFamily> family;
    TKomunikace engine{clock};
    TReceiveDispatch dispatch{engine};
    RecordingMainWindow window;
    RecordingPasswordPrompt password;
    RecordingModemSettingsPrompt prompt;
    QTemporaryDir dir;
    QString ini = dir.filePath(QStringLiteral("KDT350Update.ini"));
    bool linkUp = true;
    bool sendTickOn = false;
    TDeviceAccess access{engine, window, password, ini, [this] { linkUp = false; }};
    TModemSettings settings{engine,
                            window,
                            window,
                            prompt,
                            ini,
                            [this] { return linkUp; },
                            {[this] { access.RequestWriteEnable(); }, [this] { access.CloseWriteAccess(); }}};
    TReplyRoute route{access, settings};
    int delivered = 0;
    std::size_t sentBefore = 0;
};

TEST(ModemSettings, WithoutALinkOnlyThePcSideIsShownAndWrittenToTheConfiguration) {
    SettingsLine line;
    line.linkUp = false;
    WriteIniValue(line.ini, "Modem", "Cislo", TIniValueType::Text, QStringLiteral("0601234567"));
    WriteIniValue(line.ini, "Modem", "Ztlumit", TIniValueType::Boolean, true);
    WriteIniValue(line.ini, "Modem", "Volba", TIniValueType::Text, QStringLiteral("Pulsni"));
    line.prompt.answer = RecordingModemSettingsPrompt::Accept([](ModemSettingsValues& v) {
        v.cislo = QStringLiteral("777");
        v.ztlumit = false;
        v.pulsni = false;
    });
    line.Open();
    EXPECT_EQ(line.prompt.shown.at(0), (ModemSettingsValues{QStringLiteral("0601234567"), true, true, {}}));
    EXPECT_EQ(line.IniFile(), QByteArray("[Modem]\r\nCislo=777\r\nZtlumit=0\r\nVolba=Tonova\r\n"));
    EXPECT_TRUE(line.Sent().empty());
    EXPECT_TRUE(line.engine.Queue().empty());

    // Any other dialling word than Pulsni is shown as tone dialling.
    WriteIniValue(line.ini, "Modem", "Volba", TIniValueType::Text, QStringLiteral("Pulzni"));
    line.prompt.answer = nullptr;
    line.Open();
    EXPECT_FALSE(line.prompt.shown.at(1).pulsni);
    EXPECT_EQ(line.IniFile(), QByteArray("[Modem]\r\nCislo=777\r\nZtlumit=0\r\nVolba=Pulzni\r\n"))
        << "Zrušit writes nothing";
}

// The next dial would take the old number from the file: the operator must hear that the new one was not
// kept.
TEST(ModemSettings, APcSettingTheConfigurationCannotKeepIsToldInAnErrorBox) {
    SettingsLine line;
    line.linkUp = false;
    WriteIniValue(line.ini, "Modem", "Cislo", TIniValueType::Text, QStringLiteral("0601234567"));
    ASSERT_TRUE(QFile::setPermissions(line.ini, QFileDevice::ReadOwner));
    line.prompt.answer =
        RecordingModemSettingsPrompt::Accept([](ModemSettingsValues& v) { v.cislo = "777"; });
    line.Open();
    EXPECT_EQ(line.IniFile(), QByteArray("[Modem]\r\nCislo=0601234567\r\n"));
    ASSERT_EQ(line.window.boxes.size(), 1u);
    EXPECT_EQ(line.window.boxes[0].kind, BoxKind::Error);
    EXPECT_EQ(line.window.boxes[0].text, QStringLiteral("Nastavení modemu nelze uložit do souboru %1!")
                                             .arg(QDir::toNativeSeparators(line.ini)));
}

// A 2.11 unit has no ring count and does not answer for it: a chain that asked would never end.
TEST(ModemSettings, TheChainReadsTheUnitInOrderAndTheDialogShowsWhatItRead) {
    struct Case {
        const char* unit;
        ModemLinkUnitConfig config;
        std::vector<TelegramBytes> reads;
        std::optional<std::uint8_t> ringCount;
        QString softwareText;
    };
    const Case cases[] = {
        {"2.12",
         {},
         {Read(12, 3), Read(13, 3), Read(7, 1), Read(14, 1), Read(8, 1), Read(9, 1), Read(10, 1),
          Read(11, 1)},
         2,
         QStringLiteral("2.12 MLINK350")},
        {"2.11",
         ModemLinkUnitConfig::Software211(),
         {Read(12, 3), Read(13, 3), Read(7, 1), Read(8, 1), Read(9, 1), Read(10, 1), Read(11, 1)},
         std::nullopt,
         QStringLiteral("2.11 MLINK350")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unit);
        SettingsLine line(UnitConfig(c.config));
        line.LogIn();
        line.settings.Btn_NastaveniModemuClick();
        EXPECT_TRUE(line.sendTickOn) << "the chain runs on the send tick";
        line.Open();
        EXPECT_EQ(line.Sent(), c.reads);
        EXPECT_EQ(line.prompt.shown.size(), 1u);
        const ModemSettingsValues& shown = line.prompt.shown.back();
        EXPECT_EQ(shown.cislo, QStringLiteral("123"));
        ASSERT_TRUE(shown.device);
        EXPECT_EQ(*shown.device, (DeviceModemSettings{4, c.ringCount, Q(kCommand1), Q(kCommand2),
                                                      c.softwareText, QStringLiteral("1.03 PCB42")}));
        EXPECT_FALSE(line.sendTickOn) << "back to the sending mode, Dle výzvy";
    }
}

TEST(ModemSettings, ZapsatWithNothingChangedSendsNothing) {
    SettingsLine line;
    line.LogIn();
    line.prompt.answer = RecordingModemSettingsPrompt::Accept();
    line.Open();
    line.Sent();
    line.RunUntil([] { return false; }, 10);
    EXPECT_TRUE(line.Sent().empty());
    EXPECT_EQ(line.window.status, QStringLiteral("Nastaven bypass"));
    EXPECT_TRUE(line.window.IsEnabled(Control::Btn_ZapsatProgram));
    EXPECT_TRUE(line.IniFile().contains("Cislo=123"));
}

// Write enable first, each write once after the confirmation of the one before, its withdrawal last; the
// unit then holds the new values, and the next opening shows them.
TEST(ModemSettings, ChangedValuesAreWrittenBehindWriteEnableWhichIsWithdrawnAfterTheLast) {
    SettingsLine line;
    line.LogIn();
    const QByteArray command1 = BuildATRecord("ATDT123");
    line.prompt.answer = RecordingModemSettingsPrompt::Accept([&](ModemSettingsValues& v) {
        v.device->expanderCount = 9;
        v.device->ringCount = 5;
        v.device->command1Record = command1;
        v.device->command2Record.clear();
    });
    line.Open();
    line.Sent();
    EXPECT_EQ(line.window.status, QStringLiteral("Probíhá zápis nastavení modemu"));
    EXPECT_FALSE(line.window.IsEnabled(Control::Btn_ZapsatProgram));
    EXPECT_FALSE(line.window.IsEnabled(Control::Btn_Prerusit));

    ASSERT_TRUE(line.RunUntil([&] { return line.window.status == QStringLiteral("Zápis zrušen"); }));
    const Bytes stored1 = B(StoredATRecord(command1));
    const Bytes zeros(16, 0);
    EXPECT_EQ(line.Sent(), (std::vector<TelegramBytes>{
                               StatusWrite(0x07),
                               Write(7, {9}),
                               Write(14, {5}),
                               Write(8, Bytes(stored1.begin(), stored1.begin() + 16)),
                               Write(9, Bytes(stored1.begin() + 16, stored1.end())),
                               Write(10, zeros),
                               Write(11, zeros),
                               StatusWrite(0x06),
                           }));
    EXPECT_TRUE(line.window.statusHistory.contains(QStringLiteral("Zápis povolen")));
    const SimulatedModemLinkUnit& unit = line.family->ModemLinkUnit();
    EXPECT_EQ(unit.ExpanderCount(), 9);
    EXPECT_EQ(unit.RingCount(), 5);
    EXPECT_EQ(Q(Bytes(unit.CommandRecord(1).begin(), unit.CommandRecord(1).end())), StoredATRecord(command1));
    EXPECT_EQ(Q(Bytes(unit.CommandRecord(2).begin(), unit.CommandRecord(2).end())), QByteArray(32, '\0'));
    EXPECT_FALSE(unit.WriteEnabled());
    EXPECT_TRUE(line.window.IsEnabled(Control::Btn_ZapsatProgram)) << "programming is possible again";
    EXPECT_FALSE(line.sendTickOn);

    line.prompt.answer = nullptr;
    line.Open();
    const DeviceModemSettings& again = *line.prompt.shown.back().device;
    EXPECT_EQ(again.expanderCount, 9);
    EXPECT_EQ(again.ringCount, 5);
    EXPECT_EQ(again.command1Record, command1);
    EXPECT_EQ(again.command2Record, QByteArray(32, '\0')) << "no command";
}

// Pressed during the writes, the main buttons would queue device traffic between them; they are off from the
// first write until write access is withdrawn, then back as the window had them (an identification under
// way gives them back itself). A read queued all the same is still waiting at the last confirmation: the
// withdrawal must not wait for it.
TEST(ModemSettings, TheMainButtonsAreOffUntilWriteAccessIsWithdrawnWhichNoQueuedReadHolds) {
    const Control buttons[] = {Control::Btn_Soubor, Control::Btn_NactiInfo, Control::Btn_ZapsatProgram,
                               Control::Btn_SpustitUpdate};
    struct Case {
        const char* window;
        std::array<bool, 4> before;
    };
    const Case cases[] = {
        {"every button on", {true, true, true, true}},
        {"no image chosen, the update start held off", {true, true, false, false}},
        {"an identification under way", {false, false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window);
        SettingsLine line;
        line.LogIn();
        for (std::size_t i = 0; i < std::size(buttons); ++i) {
            line.window.enabled[buttons[i]] = c.before[i];
        }
        line.prompt.answer =
            RecordingModemSettingsPrompt::Accept([](ModemSettingsValues& v) { v.device->expanderCount = 6; });
        line.Open();
        for (Control button : buttons) {
            EXPECT_FALSE(line.window.IsEnabled(button)) << static_cast<int>(button);
        }
        // Nothing here answers the controller: the read stays queued.
        line.engine.QueueMemoryTelegram(Requester::FirmwareUpdate, wire::kPcMemoryAddress, 0x20, false,
                                        wire::kGroupMemory, 0x400000, 72);

        ASSERT_TRUE(line.RunUntil([&] { return line.window.status == QStringLiteral("Zápis zrušen"); }));
        EXPECT_FALSE(line.family->ModemLinkUnit().WriteEnabled());
        for (std::size_t i = 0; i < std::size(buttons); ++i) {
            EXPECT_EQ(line.window.IsEnabled(buttons[i]), c.before[i]) << static_cast<int>(buttons[i]);
        }
    }
}

// The unit confirms with what it holds. A setting it holds otherwise than written is told in one error box,
// naming what it holds, once the confirmation is settled and the next request queued; a record's halves are
// judged together. The other writes and the withdrawal go on.
TEST(ModemSettings, AConfirmationOtherThanTheWriteIsToldOnceItIsSettled) {
    const QByteArray command1 = BuildATRecord("ATDT123");
    const Bytes stored1 = B(StoredATRecord(command1));
    struct Case {
        const char* setting;
        std::uint16_t stuckByte;
        TelegramBytes confirmed;
        QString told;
    };
    const Case cases[] = {
        {"the expander count", 0x4F, Write(7, {9}),
         QStringLiteral("Zařízení potvrdilo jinou hodnotu, než byla zapsána: Počet exp: 4 (zapsáno 9)")},
        // The unit's "ATZ" keeps its Z where "ATDT123" has its D.
        {"the first command's fourth byte", 0x0B, Write(9, Bytes(stored1.begin() + 16, stored1.end())),
         QStringLiteral("Zařízení potvrdilo jinou hodnotu, než byla zapsána: 1. AT příkaz: ATZT123 (zapsáno "
                        "ATDT123)")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        ModemLinkUnitConfig unit;
        unit.stuckSettingsByte = c.stuckByte;
        SettingsLine line(UnitConfig(unit));
        line.LogIn();
        line.prompt.answer = RecordingModemSettingsPrompt::Accept([&](ModemSettingsValues& v) {
            v.device->expanderCount = 9;
            v.device->command1Record = command1;
        });
        line.window.onShow = [&] {
            const std::vector<TelegramBytes> queued = line.engine.Queue();
            EXPECT_EQ(std::ranges::count(queued, c.confirmed), 0)
                << "the box came before the reply was settled";
            EXPECT_FALSE(queued.empty()) << "the box came before the next request was queued";
        };
        line.Open();
        ASSERT_TRUE(line.RunUntil([&] { return line.window.status == QStringLiteral("Zápis zrušen"); }));
        ASSERT_EQ(line.window.boxes.size(), 1u);
        EXPECT_EQ(line.window.boxes[0].kind, BoxKind::Error);
        EXPECT_EQ(line.window.boxes[0].text, c.told);
        const SimulatedModemLinkUnit& held = line.family->ModemLinkUnit();
        EXPECT_EQ(held.ExpanderCount(), c.stuckByte == 0x4F ? 4 : 9);
        EXPECT_FALSE(held.WriteEnabled());
    }
}

// A second message 1424 while the dialog is open (the button pressed twice, a duplicated reply) opens no
// second dialog, and the device is written once.
TEST(ModemSettings, AMessageArrivingWhileTheDialogIsOpenIsIgnored) {
    SettingsLine line;
    line.LogIn();
    int messages = 0;
    line.prompt.whileShowing = [&] {
        if (messages++ == 0) {
            line.settings.HandleModemSettingsMessage();
        }
    };
    line.prompt.answer =
        RecordingModemSettingsPrompt::Accept([](ModemSettingsValues& v) { v.device->expanderCount = 6; });
    line.Open();
    EXPECT_EQ(line.prompt.shown.size(), 1u);
    line.Sent();
    ASSERT_TRUE(line.RunUntil([&] { return line.window.status == QStringLiteral("Zápis zrušen"); }));
    EXPECT_EQ(line.Sent(), (std::vector<TelegramBytes>{StatusWrite(0x07), Write(7, {6}), StatusWrite(0x06)}));
}

// A finished write run closes the send window to [0, 0]; only entry 12 lies inside it.
TEST(ModemSettings, TheChainOpensTheSendWindowAClosedOneWouldHoldItsReads) {
    SettingsLine line;
    line.LogIn();
    line.engine.SetSendWindow(0, 0);
    line.Open();
    EXPECT_EQ(line.Sent().size(), 8u);
}

// --- The module alone, the test playing the unit ---

class SettingsAlone : public ::testing::Test {
protected:
    SettingsAlone() { EnsureQtApp(); }
    void Reply(std::uint8_t access, bool writeFlag, std::uint16_t address, const Bytes& data) {
        const TelegramBytes telegram =
            ParameterReply(wire::kModemLinkAddress, access, writeFlag, address, data);
        settings.HandleParameterReply(*DecodeParameterTelegram(telegram));
    }
    std::vector<TelegramBytes> Queued() const { return engine.Queue(); }
    // A 2.12 unit with four expanders, two rings and no commands.
    void AnswerChain() {
        Reply(3, false, 0x00, B("SW 2.12 MLINK350"));
        Reply(3, false, 0x11, B("HW1.03    PCB42 "));
        Reply(1, false, 0x4F, Bytes{4});
        Reply(1, false, 0x60, Bytes{2});
        for (std::uint16_t address : {0x08, 0x18, 0x28, 0x38}) {
            Reply(1, false, address, Bytes(16, 0));
        }
    }

    ManualClock clock{0x80001000u};
    TKomunikace engine{clock};
    RecordingMainWindow window;
    RecordingModemSettingsPrompt prompt;
    QTemporaryDir dir;
    int writeEnables = 0;
    int closes = 0;
    TModemSettings settings{engine,
                            window,
                            window,
                            prompt,
                            dir.filePath(QStringLiteral("KDT350Update.ini")),
                            [] { return true; },
                            {[this] { ++writeEnables; }, [this] { ++closes; }}};
};

// Each reply too short for what its step takes, and the reply to the step before, come again: neither moves
// the chain nor removes its request; then the full reply does.
TEST_F(SettingsAlone, ShortAndStaleRepliesMoveNothing) {
    struct Step {
        int entry;
        std::uint8_t access;
        std::uint16_t address;
        Bytes full;
        std::size_t shortBy;
    };
    const Bytes half(16, 0);
    const Step steps[] = {
        {13, 3, 0x11, Bytes(15, 'h'), 1},
        {7, 1, 0x4F, Bytes{4}, 1},
        {14, 1, 0x60, Bytes{2}, 1},
        {8, 1, 0x08, half, 1},
        {9, 1, 0x18, half, 8},
        {10, 1, 0x28, half, 15},
        {11, 1, 0x38, half, 1},
    };
    settings.Btn_NastaveniModemuClick();
    Reply(3, false, 0x00, B("SW 2.12 MLINK350"));
    Bytes before = B("SW 2.12 MLINK350");
    std::uint8_t beforeAccess = 3;
    std::uint16_t beforeAddress = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.entry);
        ASSERT_EQ(Queued(), std::vector<TelegramBytes>{Read(step.entry, step.access)});
        Reply(step.access, false, step.address, Bytes(step.full.begin(), step.full.end() - step.shortBy));
        Reply(beforeAccess, false, beforeAddress, before);
        EXPECT_EQ(Queued(), std::vector<TelegramBytes>{Read(step.entry, step.access)});
        Reply(step.access, false, step.address, step.full);
        before = step.full;
        beforeAccess = step.access;
        beforeAddress = step.address;
    }
    EXPECT_TRUE(Queued().empty());
    EXPECT_EQ(window.modemSettingsMessages, 1);
    EXPECT_EQ(settings.Device().hardwareText2, QStringLiteral("hhhhh"));
}

TEST_F(SettingsAlone, PressingAgainStartsTheChainOverInsteadOfRunningTwo) {
    settings.Btn_NastaveniModemuClick();
    Reply(3, false, 0x00, B("SW 2.12 MLINK350"));
    settings.Btn_NastaveniModemuClick();
    EXPECT_EQ(Queued(), std::vector<TelegramBytes>{Read(12, 3)});
    Reply(3, false, 0x11, Bytes(16, 'h'));
    EXPECT_EQ(Queued(), std::vector<TelegramBytes>{Read(12, 3)}) << "a reply of the chain given up";
}

// The chain ran before the run began; its dialog would write between the run's sub-pages.
TEST_F(SettingsAlone, TheMessageIsIgnoredDuringAWriteRun) {
    window.writeRunning = [] { return true; };
    settings.HandleModemSettingsMessage();
    EXPECT_TRUE(prompt.shown.empty());
}

// Before its write has left, a confirmation can only be the late twin of an earlier one.
TEST_F(SettingsAlone, AConfirmationIsTakenOnlyOnceItsWriteHasLeft) {
    engine.SetTransmitLineControl(false);
    settings.Btn_NastaveniModemuClick();
    AnswerChain();
    prompt.answer =
        RecordingModemSettingsPrompt::Accept([](ModemSettingsValues& v) { v.device->expanderCount = 5; });
    settings.HandleModemSettingsMessage();
    ASSERT_EQ(Queued(), std::vector<TelegramBytes>{Write(7, {5})});
    Reply(1, true, 0x4F, Bytes{5});
    EXPECT_EQ(Queued(), std::vector<TelegramBytes>{Write(7, {5})});
    engine.SendStep();
    Reply(1, true, 0x4F, Bytes{5});
    EXPECT_TRUE(Queued().empty());
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(window.boxes.empty());
}

// A write still waiting when the link went would go out on the new one without write enable and never be
// answered; what was read of the unit may not be the new link's unit either.
TEST_F(SettingsAlone, ANewLinkForgetsWhatTheLastOneLeft) {
    settings.Btn_NastaveniModemuClick();
    AnswerChain();
    prompt.answer =
        RecordingModemSettingsPrompt::Accept([](ModemSettingsValues& v) { v.device->expanderCount = 5; });
    settings.HandleModemSettingsMessage();
    ASSERT_EQ(Queued(), std::vector<TelegramBytes>{Write(7, {5})});
    EXPECT_EQ(writeEnables, 1);
    settings.Btn_NastaveniModemuClick();
    EXPECT_EQ(Queued(), std::vector<TelegramBytes>{Write(7, {5})})
        << "a chain now would lose the write's place";

    settings.LinkConnected();
    EXPECT_TRUE(Queued().empty());
    prompt.answer = nullptr;
    settings.HandleModemSettingsMessage();
    EXPECT_FALSE(prompt.shown.back().device);
    settings.Btn_NastaveniModemuClick();
    EXPECT_EQ(Queued(), std::vector<TelegramBytes>{Read(12, 3)});
}

} // namespace
