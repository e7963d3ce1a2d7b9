#include "access/device_access.h"

#include "common/funkce.h"
#include "secret/secret_cipher.h"
#include "serial/manual_clock.h"
#include "tests/support/device_replies.h"
#include "tests/support/qt_app.h"
#include "tests/support/recording_main_window.h"
#include "tests/support/recording_password_prompt.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <string_view>

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Login(std::string_view password) {
    return BuildParameterTelegram(wire::kModemLinkAddress, wire::kPcParameterAddress, true, 2, 0,
                                  TextField(password, 8));
}
Bytes StatusWrite(std::uint8_t status) {
    return BuildParameterTelegram(wire::kModemLinkAddress, wire::kPcParameterAddress, true, 3, 1,
                                  Bytes{status});
}

const Bytes kOk = TextField("OK", 8);
const Bytes kRefused = TextField("NO", 8);

// The device access with an engine, a recording window and a scripted password dialog; the test plays the
// modem-link unit by handing in its replies.
class AccessRig : public ::testing::Test {
protected:
    AccessRig() {
        EnsureQtApp();
        // As the dial leaves the engine: no DTR keying through a modem, a call up.
        engine.SetTransmitLineControl(false);
        engine.UseModemLink();
        engine.CarrierUp();
    }
    // The unit answers what the line carried: what is queued goes out first.
    void Reply(const Bytes& telegram) {
        engine.SendStep();
        access.HandleParameterReply(telegram);
    }
    QString StoredPassword() const {
        return ReadIniValue(ini, "Modem", "Heslo", TIniValueType::Text, QStringLiteral("<none>")).toString();
    }
    std::vector<TelegramBytes> Queued() const { return engine.Queue(); }

    ManualClock clock{0x80001000u};
    TKomunikace engine{clock};
    RecordingMainWindow window;
    RecordingPasswordPrompt prompt;
    QTemporaryDir dir;
    QString ini = dir.filePath(QStringLiteral("KDT350Update.ini"));
    int hangUps = 0;
    TDeviceAccess access{engine, window, prompt, ini, [this] { ++hangUps; }};
};

// A new link starts with the login, at the head, however much is left queued from the last link, and
// whatever earlier telegrams left in the data area.
TEST_F(AccessRig, ANewLinkStartsWithAnEmptyLoginAheadOfWhatWasLeft) {
    for (int i = 1; i <= 8; ++i) {
        engine.SetDataByte(i, 0xAA);
    }
    engine.QueueMemoryTelegram(Requester::FirmwareUpdate, wire::kPcMemoryAddress, 0x20, false,
                               wire::kGroupMemory, 0x400000, 72);
    const TelegramBytes left = engine.Queue().front();
    access.LinkConnected();
    EXPECT_EQ(Queued(), (std::vector<TelegramBytes>{Login(""), left}));
    EXPECT_EQ(access.DeviceStatus(), 4);
    EXPECT_TRUE(access.LoginPending());
}

// Refusals of the probe and of the first two passwords open the dialog three times; the fourth refusal
// hangs up. Cancel sends the text all the same and counts.
TEST_F(AccessRig, ThreeDialogsThenTheFourthRefusalHangsUp) {
    prompt.answers = {{"first", true}, {"second", false}, {"third", true}};
    access.LinkConnected();
    for (const char* sent : {"", "first", "second", "third"}) {
        ASSERT_EQ(Queued(), std::vector<TelegramBytes>{Login(sent)}) << sent;
        Reply(LoginReply(kRefused));
    }
    EXPECT_EQ(prompt.prefills.size(), 3);
    EXPECT_EQ(access.LoginAttempts(), 3);
    EXPECT_EQ(hangUps, 1);
    EXPECT_TRUE(Queued().empty());
    EXPECT_EQ(StoredPassword(), QStringLiteral("<none>"));
}

// Only data bytes 0 and 1 decide, exactly; a reply without two data bytes, or without the write flag,
// answers nothing and removes nothing.
TEST_F(AccessRig, OnlyTheFirstTwoDataBytesDecideAndShortRepliesAreIgnored) {
    struct Case {
        const char* what;
        Bytes reply;
        enum { Accepted, Refused, Ignored } outcome;
    };
    const Case cases[] = {
        {"OKAY", LoginReply(TextField("OKAY", 8)), Case::Accepted},
        {"OK in two bytes", LoginReply(Bytes{'O', 'K'}), Case::Accepted},
        {"ok", LoginReply(TextField("ok", 8)), Case::Refused},
        {"O and a zero byte", LoginReply(Bytes{'O', 0, 'K'}), Case::Refused},
        {"one data byte", LoginReply(Bytes{'O'}), Case::Ignored},
        {"no write flag", LoginReply(kOk, false), Case::Ignored},
    };
    for (const Case& c : cases) {
        TDeviceAccess fresh{engine, window, prompt, ini, [this] { ++hangUps; }};
        engine.ClearQueue();
        window.status.clear();
        prompt.prefills.clear();
        fresh.LinkConnected();
        engine.SendStep();
        fresh.HandleParameterReply(c.reply);
        switch (c.outcome) {
        case Case::Accepted:
            EXPECT_EQ(window.status, QStringLiteral("Heslo OK")) << c.what;
            EXPECT_EQ(Queued(), std::vector<TelegramBytes>{StatusWrite(7)}) << c.what;
            break;
        case Case::Refused:
            EXPECT_EQ(prompt.prefills.size(), 1) << c.what;
            EXPECT_EQ(Queued(), std::vector<TelegramBytes>{Login("")})
                << c.what << ": the dialog's empty text";
            break;
        case Case::Ignored:
            EXPECT_TRUE(prompt.prefills.isEmpty()) << c.what;
            EXPECT_EQ(Queued(), std::vector<TelegramBytes>{Login("")}) << c.what << ": the login was removed";
            break;
        }
    }
}

// The stored password only fills the dialog in; an accepted password from the dialog is stored in its
// text form; the probe accepted on a new link leaves the stored one alone.
TEST_F(AccessRig, TheStoredPasswordPrefillsAndOnlyATypedAcceptedOneIsStored) {
    WriteIniValue(ini, "Modem", "Heslo", TIniValueType::Text, QStringLiteral("ZP7nC8k=")); // "heslo"
    prompt.answers = {{"12345678", true}};
    access.LinkConnected();
    Reply(LoginReply(kRefused));
    EXPECT_EQ(prompt.prefills, QStringList{"heslo"});
    Reply(LoginReply(kOk));
    EXPECT_EQ(StoredPassword(), QStringLiteral("PRe+6+ZquIo="));

    access.LinkConnected();
    Reply(LoginReply(kOk));
    EXPECT_EQ(StoredPassword(), QStringLiteral("PRe+6+ZquIo=")) << "the probe's empty password was stored";
}

// Inside the dialog a repeated refusal arrives; it must not take away the password typed next.
TEST_F(AccessRig, ARefusalArrivingWhileTheDialogIsOpenRemovesNothing) {
    prompt.answers = {{"secret", true}};
    access.LinkConnected();
    prompt.whileShowing = [&] {
        Reply(LoginReply(kRefused));
        EXPECT_TRUE(Queued().empty()) << "the duplicate removed something";
    };
    Reply(LoginReply(kRefused));
    EXPECT_EQ(Queued(), std::vector<TelegramBytes>{Login("secret")});
    EXPECT_EQ(prompt.prefills.size(), 1);
    EXPECT_EQ(access.LoginAttempts(), 1);
}

// The twin of a refusal, arriving after the typed password was queued but before it left, answers nothing:
// it must neither cost an attempt nor open the dialog again. The same password typed twice makes the twin
// and the awaited answer look alike.
TEST_F(AccessRig, ALateTwinOfARefusalCostsNoAttempt) {
    prompt.answers = {{"", true}, {"", true}};
    access.LinkConnected();
    Reply(LoginReply(kRefused));
    ASSERT_EQ(access.LoginAttempts(), 1);
    access.HandleParameterReply(LoginReply(kRefused)); // before the login queued by the dialog has left
    EXPECT_EQ(access.LoginAttempts(), 1);
    EXPECT_EQ(prompt.prefills.size(), 1);
    EXPECT_EQ(Queued(), std::vector<TelegramBytes>{Login("")});
}

// The first eight characters go out, zero-padded; the whole text is the password kept.
TEST_F(AccessRig, LongAndShortPasswordsAreSentAsEightBytes) {
    prompt.answers = {{"abcdefghij", true}, {"abc", true}};
    access.LinkConnected();
    Reply(LoginReply(kRefused));
    EXPECT_EQ(Queued(), std::vector<TelegramBytes>{Login("abcdefgh")});
    Reply(LoginReply(kRefused));
    EXPECT_EQ(Queued(), std::vector<TelegramBytes>{Login("abc")}) << "the longer one's tail went along";
    Reply(LoginReply(kOk));
    EXPECT_EQ(access.DevicePassword(), QStringLiteral("abc"));
    EXPECT_EQ(StoredPassword(), EncryptSecret(QStringLiteral("abc")));
}

TEST_F(AccessRig, BypassAndWriteAccessShowTheirStatusTexts) {
    int withdrawals = 0;
    access.SetWriteAccessClosedHandler([&] { ++withdrawals; });
    access.LinkConnected();
    Reply(LoginReply(kOk));
    Reply(StatusReply(0x07));
    EXPECT_EQ(window.status, QStringLiteral("Nastaven bypass"));
    EXPECT_EQ(engine.Phase(), LinkPhase::Bypassed) << "the devices behind the unit are reachable now";
    EXPECT_TRUE(Queued().empty());

    // Write enable goes ahead of the writes it unlocks, from the status as the device reported it.
    // A device that has not set the bit yet is shown as still enabling, and asked again.
    engine.QueueParameterTelegram(Requester::ModemSettings, wire::kPcParameterAddress,
                                  wire::kModemLinkAddress, false, 1, 7);
    access.RequestWriteEnable();
    EXPECT_EQ(Queued().front(), StatusWrite(0x07));
    Reply(StatusReply(0x06));
    EXPECT_EQ(window.status, QStringLiteral("Povoluji zápis"));
    EXPECT_EQ(Queued().front(), StatusWrite(0x07)) << "the writes would go out without write access";
    Reply(StatusReply(0x07));
    EXPECT_EQ(window.status, QStringLiteral("Zápis povolen"));
    ASSERT_EQ(Queued().size(), 1u) << "only the settings write is left";

    // Whatever else waits, the withdrawal goes first: a read queued behind the last write must not keep the
    // unit writable.
    const TelegramBytes left = Queued().front();
    access.CloseWriteAccess();
    EXPECT_EQ(Queued(), (std::vector<TelegramBytes>{StatusWrite(0x06), left}));
    EXPECT_EQ(withdrawals, 0);
    Reply(StatusReply(0x06));
    EXPECT_EQ(window.status, QStringLiteral("Zápis zrušen"));
    EXPECT_EQ(Queued(), std::vector<TelegramBytes>{left});
    EXPECT_EQ(withdrawals, 1);
    engine.ClearQueue();

    Reply(StatusReply(0x06));
    EXPECT_EQ(window.status, QStringLiteral("Zápis zrušen")) << "a status reply nobody asked for";
    EXPECT_EQ(withdrawals, 1);
}

// Bypass after the login, write enable and its withdrawal: each status write is kept and sent again until
// the unit reports its bit as asked. One reply without it, or the late twin of an earlier reply arriving
// before the write has left, settles nothing.
TEST_F(AccessRig, EachStatusWriteStaysUntilTheUnitReportsItsBit) {
    struct Case {
        const char* what;
        std::function<void()> ask;
        Bytes request;
        std::uint8_t without;
        std::uint8_t with;
        QString settled;
        LinkPhase meanwhile;
        int withdrawals;
    };
    // Bypass first: the engine's phase stays bypassed from then on.
    const Case cases[] = {
        {"bypass", nullptr, StatusWrite(0x07), 0x03, 0x07, QStringLiteral("Nastaven bypass"),
         LinkPhase::LoggingIn, 0},
        {"write enable", [&] { access.RequestWriteEnable(); }, StatusWrite(0x07), 0x06, 0x07,
         QStringLiteral("Zápis povolen"), LinkPhase::Bypassed, 0},
        {"withdrawal", [&] { access.CloseWriteAccess(); }, StatusWrite(0x06), 0x07, 0x06,
         QStringLiteral("Zápis zrušen"), LinkPhase::Bypassed, 1},
    };
    int transmitted = 0;
    engine.SetTransmitObserver([&](std::span<const std::uint8_t>) { ++transmitted; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int withdrawals = 0;
        access.SetWriteAccessClosedHandler([&] { ++withdrawals; });
        access.LinkConnected();
        Reply(LoginReply(kOk));
        if (c.ask) {
            Reply(StatusReply(0x07));
            window.status.clear();
            c.ask();
        }
        ASSERT_EQ(Queued(), std::vector<TelegramBytes>{c.request});

        access.HandleParameterReply(StatusReply(c.with));
        Reply(StatusReply(c.without));
        EXPECT_EQ(Queued(), std::vector<TelegramBytes>{c.request});
        EXPECT_NE(window.status, c.settled);
        EXPECT_EQ(engine.Phase(), c.meanwhile);
        EXPECT_EQ(withdrawals, 0);

        clock.Advance(10000);
        const int before = transmitted;
        engine.SendStep();
        EXPECT_EQ(transmitted, before + 1) << "not sent again";
        Reply(StatusReply(c.with));
        EXPECT_TRUE(Queued().empty());
        EXPECT_EQ(window.status, c.settled);
        EXPECT_EQ(engine.Phase(), LinkPhase::Bypassed);
        EXPECT_EQ(withdrawals, c.withdrawals);
    }
}

// A status write asked for while another is still unanswered replaces it and asks for what that one did
// too; one asked for during the login rides on the status write after it. Two left queued would hold the
// head for ever.
TEST_F(AccessRig, ALaterStatusRequestReplacesTheOneStillAsked) {
    access.LinkConnected();
    access.RequestWriteEnable();
    EXPECT_EQ(Queued(), std::vector<TelegramBytes>{Login("")});
    Reply(LoginReply(kOk));
    EXPECT_EQ(Queued(), std::vector<TelegramBytes>{StatusWrite(0x07)});
    Reply(StatusReply(0x02));
    access.CloseWriteAccess();
    EXPECT_EQ(Queued(), std::vector<TelegramBytes>{StatusWrite(0x06)}) << "bypass is still wanted";
    Reply(StatusReply(0x06));
    EXPECT_TRUE(Queued().empty());
    EXPECT_EQ(engine.Phase(), LinkPhase::Bypassed);
    EXPECT_EQ(window.status, QStringLiteral("Zápis zrušen"));
}

TEST_F(AccessRig, APasswordChangeConfirmationWithdrawsWriteAccessAndKeepsTheStoredPassword) {
    WriteIniValue(ini, "Modem", "Heslo", TIniValueType::Text, QStringLiteral("ZP7nC8k="));
    access.LinkConnected();
    Reply(LoginReply(kOk));
    Reply(StatusReply(0x07));
    Reply(ParameterReply(wire::kModemLinkAddress, 1, true, 0, Bytes(8, 0)));
    EXPECT_EQ(window.status, QStringLiteral("Heslo změněno"));
    EXPECT_EQ(Queued(), std::vector<TelegramBytes>{StatusWrite(0x06)});
    EXPECT_EQ(StoredPassword(), QStringLiteral("ZP7nC8k="));
}

// The modem settings' replies are not the access's, the unit's texts among them, which come with the
// status byte's access bits and address: while the status write waits, none of them reads as its answer or
// removes anything.
TEST_F(AccessRig, TheModemSettingsRepliesAreNeitherTakenNorReadAsAStatus) {
    access.LinkConnected();
    Reply(LoginReply(kOk));
    ASSERT_EQ(Queued(), std::vector<TelegramBytes>{StatusWrite(0x07)});
    const Bytes settings[] = {
        ParameterReply(wire::kModemLinkAddress, 1, false, 79, Bytes{3}),
        ParameterReply(wire::kModemLinkAddress, 1, false, 8, Bytes(16, 'x')),
        ParameterReply(wire::kModemLinkAddress, 3, false, 0, Bytes(16, 0x07)),
        ParameterReply(wire::kModemLinkAddress, 3, false, 17, Bytes(16, 0x07)),
    };
    for (const Bytes& reply : settings) {
        EXPECT_FALSE(access.Takes(*DecodeParameterTelegram(reply)));
        Reply(reply);
    }
    EXPECT_EQ(Queued(), std::vector<TelegramBytes>{StatusWrite(0x07)});
    EXPECT_EQ(access.DeviceStatus(), 4);
    EXPECT_EQ(window.status, QStringLiteral("Heslo OK"));
}

} // namespace
