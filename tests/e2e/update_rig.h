#pragma once

#include "protocol/receive_dispatch.h"
#include "serial/manual_clock.h"
#include "simulator/simulated_device_family.h"
#include "simulator/simulator_port_backend.h"
#include "tests/support/image_file.h"
#include "tests/support/qt_app.h"
#include "tests/support/recording_main_window.h"
#include "update/firmware_update.h"

#include <QTemporaryDir>

#include <memory>

// The tool's engine, dispatch and firmware update on a port with the simulated device family behind it,
// everything on one manual clock. The rig plays the window's timers: a send tick every 350 ms while the
// engine has Tmr_SendTLG on (the sending mode is "Dle PC" unless a test says otherwise), or nothing but the
// port's polling in "Dle výzvy", where the controller's prompts move the queue.
//
// By default replies are there the moment a request is complete. On a line paced at its rate, or with
// reply-paced sending, the rig runs a millisecond at a time instead (RunByMilliseconds), as the event loop
// serves a real port.
class UpdateRig {
public:
    static constexpr std::uint32_t kSendTickMs = 350;
    static constexpr std::uint32_t kPollMs = 80;

    UpdateRig(const FamilyConfig& config, int packetLength, LinePacing pacing = LinePacing::Instant)
        : family(std::make_shared<SimulatedDeviceFamily>(config, clock)),
          update(engine, window, window, packetLength) {
        EnsureQtApp();
        engine.Driver().SetBackendFactory(SimulatorPortFactory(family, false, pacing));
        engine.SetTransmitLineControl(false);
        engine.SetReceiveHandler(
            [this](TSerialPortDriver* sender, const std::uint8_t* data, std::uint32_t size) {
                dispatch.TelegramReceiveData(sender, data, size);
            });
        dispatch.SetControllerReplyHandler([this](auto t) { update.HandleControllerReply(t); });
        dispatch.SetExpanderReplyHandler([this](auto t) { update.HandleExpanderReply(t); });
        engine.OpenPortAt(TKomunikace::kDirectBaud);
        engine.OpenSendWindow();
        engine.SetSendTickSwitch([this](bool on) { sendTickOn = on; });
    }

    QString WriteImage(const QByteArray& bytes) {
        return WriteImageFile(dir.filePath(QStringLiteral("image%1.enc").arg(images++)), bytes);
    }

    void ChooseImage(const QByteArray& bytes) {
        window.fileAnswer = WriteImage(bytes);
        update.Btn_SouborClick();
    }

    // "Dle PC": one send step per tick, the port polled between ticks.
    bool RunByPcTicks(int maxTicks = 5000) {
        while (update.WriteRunning() && maxTicks-- > 0) {
            PcTick();
        }
        return !update.WriteRunning();
    }
    // The tick runs only while the engine has it switched on, as Tmr_SendTLG does.
    void PcTick() {
        clock.Advance(kSendTickMs / 2);
        PollAll();
        clock.Advance(kSendTickMs - kSendTickMs / 2);
        if (sendTickOn) {
            engine.SendTick();
        }
        PollAll();
    }

    // Polls as often as it takes to read everything that has arrived. A reply split into pieces is offered
    // one piece per read; a real port would be polled several times while those pieces trickle in.
    void PollAll() {
        int polls = 0;
        do {
            engine.Driver().Poll();
        } while (family->Available() > 0 && ++polls < 10000);
    }

    // "Dle výzvy": only the controller's prompts make the tool transmit.
    bool RunByPrompts(int maxPolls = 50000) {
        while (update.WriteRunning() && maxPolls-- > 0) {
            clock.Advance(kPollMs);
            PollAll();
        }
        return !update.WriteRunning();
    }

    // Until the queue is empty, by send ticks (info reads and commands outside a run).
    bool DrainByPcTicks(int maxTicks = 500) {
        while (engine.TelegramCount() > 0 && maxTicks-- > 0) {
            PcTick();
        }
        return engine.TelegramCount() == 0;
    }

    // One millisecond as the event loop serves it: what has arrived is read (the port's notice), the engine
    // does its line work, and every 350 ms the send tick steps while the engine has it on. Reply-paced
    // sending, when the test asks for it, is the engine's in "Dle PC". Each transmission's time is kept.
    void Millisecond() {
        clock.Advance(1);
        engine.SetReplyPaced(replyPaced);
        PollAll();
        engine.ServiceLine();
        if (++sinceTick == kSendTickMs) {
            sinceTick = 0;
            if (sendTickOn) {
                engine.SendTick();
            }
        }
        if (engine.LastTransmissionTime() &&
            (transmissions.empty() || transmissions.back() != *engine.LastTransmissionTime())) {
            transmissions.push_back(*engine.LastTransmissionTime());
        }
    }
    bool RunByMilliseconds(std::uint32_t maxMs = 5'000'000) {
        while (update.WriteRunning() && maxMs-- > 0) {
            Millisecond();
        }
        return !update.WriteRunning();
    }

    ManualClock clock{1000};
    std::shared_ptr<SimulatedDeviceFamily> family;
    TKomunikace engine{clock};
    TReceiveDispatch dispatch{engine};
    RecordingMainWindow window;
    TFirmwareUpdate update;
    QTemporaryDir dir;
    int images = 0;
    bool replyPaced = false;
    bool sendTickOn = false;
    std::uint32_t sinceTick = 0;
    std::vector<MsTime> transmissions;
};
