/*
 * Builds the modem link, device access and modem settings on the heap and wires their callbacks. A
 * refused login disconnects the modem, the settings ask the access to enable or close write
 * access, a new connection notifies the access and the settings, and a lost link notifies the
 * settings.
 */
#include "session/modem_path.h"

TModemPath MakeModemPath(TKomunikace& engine, MainWindowInterface& window, ProgramControl& control,
                         PasswordPrompt& passwordPrompt, ModemSettingsPrompt& settingsPrompt,
                         const QString& iniFile, int modemTickMs) {
    TModemPath path;
    // The parts outlive their moves into the owner's members: the links between them hold plain pointers.
    path.link = std::make_unique<TModemLink>(engine, window, control, iniFile, modemTickMs);
    TModemLink* const link = path.link.get();
    path.access = std::make_unique<TDeviceAccess>(engine, window, passwordPrompt, iniFile,
                                                  [link] { link->Btn_OdpojModemClick(); });
    TDeviceAccess* const access = path.access.get();
    path.settings = std::make_unique<TModemSettings>(
        engine, window, control, settingsPrompt, iniFile, [link] { return link->ModemConnected(); },
        TModemSettings::WriteAccess{[access] { access->RequestWriteEnable(); },
                                    [access] { access->CloseWriteAccess(); }});
    TModemSettings* const settings = path.settings.get();
    // On a new connection the access hears of it before the settings.
    link->AddLinkConnectedHandler([access, settings] {
        access->LinkConnected();
        settings->LinkConnected();
    });
    link->AddLinkLostHandler([settings] { settings->LinkLost(); });
    return path;
}
