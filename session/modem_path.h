#pragma once

#include "access/device_access.h"
#include "modem/modem_link.h"
#include "modem/modem_settings.h"

#include <memory>

// The three parts of the modem path, wired to one another as every front end needs them: a new connection
// starts the login and forgets the settings the last one read, a refused login hangs up, the settings ask
// the access for write enable. What the owner still connects: the dispatch's parameter replies to a
// TReplyRoute over `access` and `settings`, and the end of write access (to `settings` at least).
struct TModemPath {
    std::unique_ptr<TModemLink> link;
    std::unique_ptr<TDeviceAccess> access;
    std::unique_ptr<TModemSettings> settings;
};

TModemPath MakeModemPath(TKomunikace& engine, MainWindowInterface& window, ProgramControl& control,
                         PasswordPrompt& passwordPrompt, ModemSettingsPrompt& settingsPrompt,
                         const QString& iniFile, int modemTickMs);
