#pragma once

#include "common/main_window_interface.h"
#include "common/program_control.h"
#include "modem/modem_settings_prompt.h"
#include "protocol/awaited_reply.h"
#include "protocol/komunikace.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <span>

// The modem settings: the PC side of the modem link in the configuration file, and, while the link is up,
// the device's expander count, ring count and two user AT commands in the modem-link unit (20). The button
// reads the device's values in a chain of parameter reads, one request in flight at a time; the dialog
// opens on the window's message 1424, posted once the chain has ended, outside the reply handler; after
// "Zapsat" only what changed is written, one write at a time, behind write enable and followed by its
// withdrawal. Each confirmation is compared with what was written, and a difference told in an error box.
// From the first write until write access is withdrawn the main buttons are off: what they queue would go
// out between the writes.
class TModemSettings {
public:
    // What the device access does for these writes: write enable at the head of the queue, and its
    // withdrawal after the last confirmation.
    struct WriteAccess {
        std::function<void()> requestWriteEnable;
        std::function<void()> closeWriteAccess;
    };

    // The values read from the unit.
    struct DeviceValues {
        QString softwareVersionText;
        QString softwareText;
        // The version text without its dots, as a number: 212 for 2.12; 0 when it is none.
        int softwareVersion = 0;
        QString hardwareText1;
        QString hardwareText2;
        std::uint8_t expanderCount = 0;
        std::uint8_t ringCount = 0;
        QByteArray command1Record;
        QByteArray command2Record;
    };

    // Units from this software version on have a ring count.
    static constexpr int kRingCountVersion = 212;

    // `linkUp` says whether the modem link is connected (TModemLink::ModemConnected).
    TModemSettings(TKomunikace& engine, MainWindowInterface& window, ProgramControl& control,
                   ModemSettingsPrompt& prompt, QString iniFile, std::function<bool()> linkUp,
                   WriteAccess writeAccess);

    void Btn_NastaveniModemuClick();
    // The replies of the read chain and the write confirmations: those that answer Awaited(), as the
    // session routes them.
    void HandleParameterReply(const ParameterTelegramView& reply);
    // Message 1424: the dialog, then the configuration file and the device writes.
    void HandleModemSettingsMessage();
    // The device reported write access withdrawn ("Zápis zrušen").
    void WriteAccessClosed();
    // "CONNECT", or the carrier gone: nothing of the link is awaited or known of the device any more.
    void LinkConnected() { ForgetLink(); }
    void LinkLost() { ForgetLink(); }

    // Told when the PC's settings entered in the dialog could not be stored in the configuration file,
    // before the box that says so.
    void SetNotStoredHandler(std::function<void()> handler) { notStored_ = std::move(handler); }

    // --- State ---
    const DeviceValues& Device() const { return device_; }
    // The read chain has ended on this link: the dialog shows the device's values.
    bool DeviceRead() const { return deviceRead_; }
    bool DialogShowing() const { return dialogShowing_; }
    // From the first write of the device's settings until the device reports write access withdrawn.
    bool Writing() const { return writing_; }
    // The settings the unit confirmed with other data than was written, since the last "Zapsat": each as
    // the error box names it (modem_texts::kConfirmedSetting).
    const QStringList& ConfirmedOtherwise() const { return confirmedOtherwise_; }
    const AwaitedReply& Awaited() const { return awaited_; }

private:
    struct PendingWrite {
        int entry;
        QByteArray data;
    };
    // One setting's writes and their confirmations; a record's two halves together.
    struct Confirming {
        QByteArray written;
        QByteArray confirmed;
    };

    void QueueRead(int entry);
    // The reply that answers the telegram just queued for this entry.
    void Await(AwaitedReply::Kind kind, int entry, TelegramBytes request);
    void TakeReply(std::span<const std::uint8_t> data);
    void ReadChainEnded();
    ModemSettingsValues Shown() const;
    // False when any value could not be stored.
    bool WriteIni(const ModemSettingsValues& entered) const;
    void WriteChanged(const DeviceModemSettings& entered);
    void QueueNextWrite();
    void WriteConfirmed(std::span<const std::uint8_t> confirmed);
    void HoldMainButtons();
    void GiveMainButtonsBack();
    void Acknowledge();
    void ForgetLink();

    TKomunikace& engine_;
    MainWindowInterface& window_;
    ProgramControl& control_;
    ModemSettingsPrompt& prompt_;
    const QString iniFile_;
    const std::function<bool()> linkUp_;
    const WriteAccess writeAccess_;

    AwaitedReply awaited_;
    // The entry whose reply `awaited_` stands for.
    int awaitedEntry_ = 0;
    DeviceValues device_;
    bool deviceRead_ = false;
    bool dialogShowing_ = false;
    // The write in flight first, then those still to go.
    std::deque<PendingWrite> writes_;
    // From the first write until the device reports write access withdrawn.
    bool writing_ = false;
    Confirming confirming_;
    QStringList confirmedOtherwise_;
    std::function<void()> notStored_;
    // The main buttons as the window had them before the writes; nothing while they are not held.
    std::optional<std::map<Control, bool>> heldButtons_;
};
