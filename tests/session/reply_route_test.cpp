#include "session/reply_route.h"

#include "protocol/modem_link_parameters.h"
#include "serial/manual_clock.h"
#include "simulator/device_telegrams.h"
#include "tests/support/qt_app.h"
#include "tests/support/recording_main_window.h"
#include "tests/support/recording_modem_settings_prompt.h"
#include "tests/support/recording_password_prompt.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string_view>

namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace modem_link;

Bytes Text(std::string_view text) {
    return Bytes(text.begin(), text.end());
}
TelegramBytes UnitReply(std::uint8_t access, bool writeFlag, std::uint16_t address, const Bytes& data) {
    return ParameterReply(wire::kModemLinkAddress, access, writeFlag, address, data);
}
TelegramBytes StatusWrite(std::uint8_t status) {
    return BuildParameterTelegram(wire::kModemLinkAddress, wire::kPcParameterAddress, true, kAccessDevice,
                                  kStatusEntry, Bytes{status});
}
bool Takes(const TReplyRoute& route, const TelegramBytes& telegram) {
    return route.Takes(*DecodeParameterTelegram(telegram));
}

// The device access and the modem settings behind one route, on a call that is up; the test plays the
// modem-link unit.
class RouteRig : public ::testing::Test {
protected:
    RouteRig() {
        EnsureQtApp();
        engine.SetTransmitLineControl(false);
        engine.UseModemLink();
        engine.CarrierUp();
    }
    // The unit answers what the line carried.
    void Reply(const TelegramBytes& telegram) {
        engine.SendStep();
        route.HandleParameterReply(telegram);
    }

    ManualClock clock{0x80001000u};
    TKomunikace engine{clock};
    RecordingMainWindow window;
    RecordingPasswordPrompt password;
    RecordingModemSettingsPrompt prompt;
    QTemporaryDir dir;
    QString ini = dir.filePath(QStringLiteral("KDT350Update.ini"));
    TDeviceAccess access{engine, window, password, ini, [] {}};
    TModemSettings settings{engine,
                            window,
                            window,
                            prompt,
                            ini,
                            [] { return true; },
                            {[this] { access.RequestWriteEnable(); }, [this] { access.CloseWriteAccess(); }}};
    TReplyRoute route{access, settings};
};

// The unit's software texts and its status byte come with the same access bits and address. While the
// access waits for its status write and the settings for the texts, each reply reaches the one that asked:
// the texts are no status, and the status no text.
TEST_F(RouteRig, TheTextsGoToTheSettingsAndTheStatusToTheAccessWhileBothWait) {
    access.LinkConnected();
    Reply(UnitReply(kAccessLogin, true, 0, Text("OK")));
    settings.Btn_NastaveniModemuClick();
    ASSERT_EQ(engine.Queue().front(), StatusWrite(0x07));
    ASSERT_TRUE(settings.Awaited().Awaits());

    const TelegramBytes texts = UnitReply(kAccessDevice, false, 0, Text("SW 2.12 MLINK350"));
    EXPECT_TRUE(Takes(route, texts));
    Reply(texts);
    EXPECT_EQ(settings.Device().softwareText, QStringLiteral("MLINK350"));
    EXPECT_EQ(access.DeviceStatus(), kStatusBypass) << "the texts were read as a status";
    EXPECT_EQ(engine.Queue().front(), StatusWrite(0x07)) << "the texts answered the status write";

    const TelegramBytes status = UnitReply(kAccessDevice, true, 0, Bytes{0x07});
    EXPECT_TRUE(Takes(route, status));
    Reply(status);
    EXPECT_EQ(access.DeviceStatus(), 0x07);
    EXPECT_EQ(window.status, QStringLiteral("Nastaven bypass"));
    EXPECT_EQ(settings.Device().softwareText, QStringLiteral("MLINK350"));
}

// A status reply without the write flag reads like a short answer to the texts' read at the same address;
// while the status write waits, it is the access's.
TEST_F(RouteRig, AStatusWithoutTheWriteFlagIsTheAccesssWhileTheTextsAreAwaited) {
    access.LinkConnected();
    Reply(UnitReply(kAccessLogin, true, 0, Text("OK")));
    settings.Btn_NastaveniModemuClick();
    const TelegramBytes textsRead = engine.Queue().back();

    Reply(UnitReply(kAccessDevice, false, 0, Bytes{0x07}));
    EXPECT_EQ(window.status, QStringLiteral("Nastaven bypass"));
    EXPECT_EQ(engine.Queue(), std::vector<TelegramBytes>{textsRead}) << "the texts' read is still awaited";
}

// A reply that answers nothing awaited is nobody's and removes nothing; the unit's notice of a changed
// password answers no request and is still the access's.
TEST_F(RouteRig, AReplyNobodyAwaitsMovesNothingButAPasswordChangeReachesTheAccess) {
    const TelegramBytes read =
        engine.QueueParameterTelegram(Requester::ModemSettings, wire::kPcParameterAddress,
                                      wire::kModemLinkAddress, false, kAccessSettings, kRingCountEntry);
    const TelegramBytes unawaited[] = {
        UnitReply(kAccessSettings, false, 0x60, Bytes{3}),
        UnitReply(kAccessDevice, false, 0, Text("SW 2.12 MLINK350")),
        UnitReply(kAccessDevice, true, 0, Bytes{0x07}),
        UnitReply(kAccessLogin, true, 0, Text("OK")),
    };
    for (const TelegramBytes& reply : unawaited) {
        EXPECT_FALSE(Takes(route, reply));
        Reply(reply);
    }
    EXPECT_EQ(engine.Queue(), std::vector<TelegramBytes>{read});
    EXPECT_TRUE(window.status.isEmpty());
    EXPECT_FALSE(route.Awaits());

    const TelegramBytes passwordChanged = UnitReply(kAccessSettings, true, 0, Bytes(8, 0));
    EXPECT_TRUE(Takes(route, passwordChanged));
    Reply(passwordChanged);
    EXPECT_EQ(window.status, QStringLiteral("Heslo změněno"));
}

} // namespace
