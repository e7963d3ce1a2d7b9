#pragma once

#include "access/password_prompt.h"
#include "common/main_window_interface.h"
#include "protocol/awaited_reply.h"
#include "protocol/komunikace.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <span>

// Access to the device behind a modem link: the login with the device password, bypass, and write enable
// for the writes of the modem settings. It speaks to the modem-link unit (20) in parameter telegrams and
// reports in status panel 0; the password dialog is the one thing it shows.
//
// One request of this subsystem is in flight at a time (the login, or a write of the status byte), and a
// reply is taken only when it answers it, once it has been transmitted: a duplicated or late refusal, or a
// status reply nobody asked for, is ignored and removes nothing from the queue. A status write stays queued
// until the device reports the bits it asked for. Besides, the unit's notice of a changed password, which
// answers no request, withdraws write access.
class TDeviceAccess {
public:
    TDeviceAccess(TKomunikace& engine, MainWindowInterface& window, PasswordPrompt& prompt, QString iniFile,
                  std::function<void()> hangUp);

    // "CONNECT": a new link starts with the login, carrying no password; what was left queued from an
    // earlier link follows it once bypass is set.
    void LinkConnected();

    // Whether the reply is this subsystem's: it answers the request awaited, or tells of a changed password.
    bool Takes(const ParameterTelegramView& reply) const;
    // A telegram from the modem-link unit that answers what this subsystem awaits; anything else is ignored.
    void HandleParameterReply(std::span<const std::uint8_t> telegram);
    // Told when the device has reported write access withdrawn ("Zápis zrušen").
    void SetWriteAccessClosedHandler(std::function<void()> handler) {
        writeAccessClosed_ = std::move(handler);
    }

    // Told once the device reports bypass set: the devices behind the unit answer from then on.
    void SetBypassSetHandler(std::function<void()> handler) { bypassSet_ = std::move(handler); }

    // Asks the device for write enable; the engine sends it ahead of the writes it unlocks.
    void RequestWriteEnable();
    // Withdraws write enable: after the confirmation of the last write. Each is asked until the device
    // reports its status bit so, and the later one of the two wins.
    void CloseWriteAccess();

    // --- State ---
    std::uint8_t DeviceStatus() const { return status_; }
    // From "CONNECT" until the device accepts a password.
    bool LoginPending() const { return loginPending_; }
    int LoginAttempts() const { return attempts_; }
    // The device refused every password it was offered, and the call was hung up for it.
    bool RefusedForGood() const { return refusedForGood_; }
    const QString& DevicePassword() const { return password_; }
    const AwaitedReply& Awaited() const { return awaited_; }

    // The bytes of the login telegram's data field.
    static constexpr int kPasswordBytes = 8;
    // The passwords the dialog may send on one link; the refusal of the last one hangs up.
    static constexpr int kPasswordsPerLink = 3;

private:
    void OnLoginReply(const ParameterTelegramView& reply);
    void OnStatusReply(const ParameterTelegramView& reply);
    void OnPasswordChanged();
    void PasswordRefused();
    void QueueLogin(const QString& password);
    // The status byte that asks for everything still wanted, on what the device last reported.
    std::uint8_t WantedStatus() const;
    void QueueStatusWrite();
    void Acknowledge();

    TKomunikace& engine_;
    MainWindowInterface& window_;
    PasswordPrompt& prompt_;
    const QString iniFile_;
    const std::function<void()> hangUp_;
    std::function<void()> writeAccessClosed_;
    std::function<void()> bypassSet_;

    AwaitedReply awaited_;
    QString password_;
    // The login telegram in flight carries a password from the dialog (not the probe sent on "CONNECT").
    bool passwordFromDialog_ = false;
    bool loginPending_ = false;
    int attempts_ = 0;
    bool refusedForGood_ = false;
    std::uint8_t status_ = 0;
    bool bypassRequested_ = false;
    bool writeEnableRequested_ = false;
    bool writeDisableRequested_ = false;
};
