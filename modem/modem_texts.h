#pragma once

#include <QString>

// What the operator reads while the tool dials, talks to and hangs up the PC modem, exactly as the tool
// shows it (the trailing blanks included: the status bar has always shown them).
namespace modem_texts {

inline const QString kModemNotConnected = QStringLiteral("Modem není připojen");
inline const QString kResetFailed = QStringLiteral("Modem se nepodařilo inicializovat");
inline const QString kDialling = QStringLiteral("Navazuje se spojení...");
inline const QString kSetupFailed = QStringLiteral("Modem se nepodařilo nastavit pro komunikaci");
inline const QString kMuteFailed = QStringLiteral("Modem se nepodařilo nastavit na nejnižší hlasitost");
inline const QString kDialFailed = QStringLiteral("Nepodařilo se vytočit protější modem ");
inline const QString kConnected = QStringLiteral("Spojení s modemem navázáno(%1) ");
inline const QString kDialException =
    QStringLiteral("Během připojování došlo k chybě, modem se nepodařilo vytočit!");
inline const QString kDisconnected = QStringLiteral("Modem byl odpojen");

// The modem settings dialog.
inline const QString kSettingsCaption = QStringLiteral("Nastavení modemu");
inline const QString kVolba = QStringLiteral("Volba");
inline const QString kTonova = QStringLiteral("Tónová");
inline const QString kPulsni = QStringLiteral("Pulsní");
inline const QString kVolaneCislo = QStringLiteral("Volané číslo:");
inline const QString kZtlumitModem = QStringLiteral("Při vytáčení ztlumit modem:");
inline const QString kSw = QStringLiteral("SW:");
inline const QString kHw = QStringLiteral("HW:");
inline const QString kPocetExp = QStringLiteral("Počet exp:");
inline const QString kPocetZvoneni = QStringLiteral("Počet zvonění:");
inline const QString kUzivatelskePrikazy = QStringLiteral("Uživatelské AT příkazy:");
inline const QString kPrikaz1 = QStringLiteral("1.");
inline const QString kPrikaz2 = QStringLiteral("2.");
inline const QString kZapsat = QStringLiteral("Zapsat");
inline const QString kZrusit = QStringLiteral("Zrušit");
// Error boxes of the dialog.
inline const QString kInvalidATCommand = QStringLiteral("Neplatný AT příkaz!");
inline const QString kInvalidCount = QStringLiteral("Neplatný počet!");
// Status panel 0 once the device's settings are being written.
inline const QString kWritingSettings = QStringLiteral("Probíhá zápis nastavení modemu");
// Error box when the PC's part (number, muting, dialling) could not be kept: the next dial would use the old
// number. "%1" the configuration file.
inline const QString kSettingsNotStored = QStringLiteral("Nastavení modemu nelze uložit do souboru %1!");
// Error box when the unit confirmed a setting with other data than was written. "%1" the setting, what the
// unit holds and what was written (kConfirmedSetting); the command line joins several with ", ".
inline const QString kConfirmedOtherValue =
    QStringLiteral("Zařízení potvrdilo jinou hodnotu, než byla zapsána: %1");
// "%1" the setting, "%2" what the unit confirmed, "%3" what was written.
inline const QString kConfirmedSetting = QStringLiteral("%1 %2 (zapsáno %3)");
// The user AT commands as that box names them.
inline const QString kPrikaz1Setting = QStringLiteral("1. AT příkaz:");
inline const QString kPrikaz2Setting = QStringLiteral("2. AT příkaz:");

} // namespace modem_texts
