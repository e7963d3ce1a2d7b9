// Whatever a new call finds left in the queue, the login dialogue crosses the line first and bypass is set
// before anything else leaves; then what was left goes out, in every sending mode.
#include "access/device_access.h"
#include "protocol/modem_link_parameters.h"
#include "protocol/receive_dispatch.h"
#include "serial/manual_clock.h"
#include "simulator/simulated_device_family.h"
#include "simulator/simulator_port_backend.h"
#include "tests/support/qt_app.h"
#include "tests/support/recording_main_window.h"
#include "tests/support/recording_password_prompt.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Three kinds of telegram that can be waiting in the queue when a call starts: a memory read of
// the identification group, a 26-byte memory write, and a parameter write to the modem link.
enum class Leftover { MemoryRead, SubPageWrite, SettingsWrite };
enum class Sending { ByPc, ByPrompt, ReplyPaced };

// Used only for trace text. The trailing return is reached only for a value outside the enum.
const char* Name(Leftover l) {
    switch (l) {
    case Leftover::MemoryRead:
        return "memory read";
    case Leftover::SubPageWrite:
        return "sub-page write";
    case Leftover::SettingsWrite:
        return "settings write";
    }
    return "";
}

const char* Name(Sending s) {
    switch (s) {
    case Sending::ByPc:
        return "Dle PC";
    case Sending::ByPrompt:
        return "Dle výzvy";
    case Sending::ReplyPaced:
        return "reply-paced";
    }
    return "";
}

// The engine, the receive dispatch and the device access on the simulated family, everything on one manual
// clock; the rig plays the send tick and the port's polling a millisecond at a time.
class QueueRulesRig {
public:
    // When the probe is to be refused, the simulated modem link demands the same password the
    // scripted prompt answer gives, so the login still succeeds, after one prompt.
    QueueRulesRig(bool probeAccepted, Sending sending) {
        EnsureQtApp();
        FamilyConfig config;
        // These prompts move the queue only in the "Dle výzvy" mode.
        config.prompts.periodMs = 300;
        config.modemLink.password = probeAccepted ? "" : "KDT350MD";
        family = std::make_shared<SimulatedDeviceFamily>(config, clock);
        engine.Driver().SetBackendFactory(SimulatorPortFactory(family, false, LinePacing::Instant));
        engine.SetTransmitLineControl(false);
        engine.SetReceiveHandler([this](TSerialPortDriver* s, const std::uint8_t* d, std::uint32_t n) {
            dispatch.TelegramReceiveData(s, d, n);
        });
        // Parameter replies go to the device access, which runs the login dialogue.
        dispatch.SetParameterReplyHandler([this](auto t) { access.HandleParameterReply(t); });
        engine.OpenPortAt(TKomunikace::kDirectBaud);
        engine.OpenSendWindow();
        engine.SetSendingMode(sending == Sending::ByPrompt ? SendingMode::ByPrompt : SendingMode::ByPc);
        // Reply-paced sending is the "Dle PC" mode with reply pacing switched on.
        engine.SetReplyPaced(sending == Sending::ReplyPaced);
        // The engine turns its send tick on and off through this switch. Millisecond calls
        // SendTick only while it is on.
        engine.SetSendTickSwitch([this](bool on) { sendTickOn = on; });
        prompt.answers = {{QStringLiteral("KDT350MD"), true}};
    }

    // Returns the bytes exactly as queued, so the test can look for the same telegram among those
    // the family received.
    TelegramBytes QueueLeftover(Leftover leftover) {
        switch (leftover) {
        case Leftover::MemoryRead:
            return engine.QueueMemoryTelegram(Requester::FirmwareUpdate, wire::kPcMemoryAddress,
                                              wire::kControllerAddress, false, wire::kGroupIdentification, 0,
                                              64);
        case Leftover::SubPageWrite:
            return engine.QueueMemoryTelegram(Requester::FirmwareUpdate, wire::kPcMemoryAddress,
                                              wire::kControllerAddress, true, wire::kGroupMemory, 0x010000,
                                              26);
        case Leftover::SettingsWrite:
            engine.SetDataByte(1, 3);
            return engine.QueueParameterTelegram(Requester::ModemSettings, wire::kPcParameterAddress,
                                                 wire::kModemLinkAddress, true, modem_link::kAccessSettings,
                                                 modem_link::kExpanderCountEntry);
        }
        return {};
    }

    // On the 350th call after construction the tick fires, then every 350 calls after that, for
    // example at 350 and 700 ms. It fires only if the engine has the tick on at that moment.
    void Millisecond() {
        clock.Advance(1);
        engine.Driver().Poll();
        engine.ServiceLine();
        if (++sinceTick == 350) {
            sinceTick = 0;
            if (sendTickOn) {
                engine.SendTick();
            }
        }
    }
    // done is checked before each step and once more at the end, so a condition first met on the
    // last allowed millisecond still counts. At most maxMs steps run.
    bool RunUntil(const std::function<bool()>& done, std::uint32_t maxMs = 60'000) {
        while (!done() && maxMs-- > 0) {
            Millisecond();
        }
        return done();
    }

    ManualClock clock{0x80001000u};
    std::shared_ptr<SimulatedDeviceFamily> family;
    TKomunikace engine{clock};
    TReceiveDispatch dispatch{engine};
    RecordingMainWindow window;
    RecordingPasswordPrompt prompt;
    QTemporaryDir dir;
    // Members are built in declaration order, so engine, window, prompt and dir already exist when
    // access is built. Its ini file lives in the temporary folder.
    TDeviceAccess access{engine, window, prompt, dir.filePath(QStringLiteral("KDT350Update.ini")), [] {}};
    bool sendTickOn = false;
    std::uint32_t sinceTick = 0;
};

// True only for a decodable parameter telegram whose byte at index 1 is the modem link address and
// whose access bits are login or device. Memory telegrams decode to nothing and fail.
bool IsLoginDialogue(const TelegramBytes& t) {
    const auto view = DecodeParameterTelegram(t);
    return view && t[1] == wire::kModemLinkAddress &&
           (view->accessBits == modem_link::kAccessLogin || view->accessBits == modem_link::kAccessDevice);
}

// 3 leftovers × 2 probe outcomes × 3 sending modes give 18 runs, each on a fresh rig.
TEST(QueueRules, TheLoginAndBypassLeaveBeforeWhateverWasLeftQueued) {
    for (const Leftover leftover : {Leftover::MemoryRead, Leftover::SubPageWrite, Leftover::SettingsWrite}) {
        for (const bool probeAccepted : {true, false}) {
            for (const Sending sending : {Sending::ByPc, Sending::ByPrompt, Sending::ReplyPaced}) {
                SCOPED_TRACE(std::string(Name(leftover)) +
                             (probeAccepted ? ", probe accepted, " : ", probe refused, ") + Name(sending));
                QueueRulesRig rig(probeAccepted, sending);
                // The modem link is chosen and the leftover queued while the carrier is still
                // down.
                rig.engine.UseModemLink();
                const TelegramBytes left = rig.QueueLeftover(leftover);
                // Two simulated seconds without a carrier: nothing may cross the line yet.
                rig.RunUntil([] { return false; }, 2000);
                EXPECT_TRUE(rig.family->ReceivedTelegrams().empty()) << "something left before the call";

                rig.engine.CarrierUp();
                rig.access.LinkConnected();
                const auto& received = rig.family->ReceivedTelegrams();
                // Compares whole telegrams, so only the exact leftover counts, not another
                // telegram of the same kind.
                const auto leftHasGone = [&] { return std::ranges::find(received, left) != received.end(); };
                // Waits up to the default 60 000 ms for the status "Nastaven bypass".
                ASSERT_TRUE(rig.RunUntil([&] {
                    return rig.window.status == QStringLiteral("Nastaven bypass");
                })) << "no bypass; status: "
                    << rig.window.status.toStdString();
                EXPECT_FALSE(leftHasGone()) << "the leftover went out before bypass";
                // Up to bypass, every telegram the family received belongs to the login dialogue.
                EXPECT_TRUE(std::all_of(received.begin(), received.end(), IsLoginDialogue));
                // The password prompt is shown only when the probe is refused.
                EXPECT_EQ(rig.prompt.prefills.size(), probeAccepted ? 0u : 1u);

                // After bypass the leftover must still go out within another 60 000 ms.
                EXPECT_TRUE(rig.RunUntil(leftHasGone)) << "the leftover never left after bypass";
            }
        }
    }
}

} // namespace
