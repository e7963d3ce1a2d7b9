#pragma once

#include <QString>

// The keys of KDT350Update.ini that the window and the command line read, and the window writes back at its
// close, each with its default in one place. The modem and password keys belong to the subsystems that use
// them.
namespace config_keys {

inline constexpr char kIniFileName[] = "KDT350Update.ini";

inline const QString kKomunikace = QStringLiteral("Komunikace");
inline const QString kDelkaPaketu = QStringLiteral("DelkaPaketu"); // read only
inline constexpr int kDefaultPacketLength = 130;

inline const QString kComPort = QStringLiteral("ComPort");
inline const QString kCislo = QStringLiteral("Cislo");
inline constexpr int kDefaultComPort = 1;

inline const QString kModem = QStringLiteral("Modem");
inline const QString kPouzit = QStringLiteral("Pouzit");
inline constexpr bool kDefaultUseModem = false;

inline const QString kProgram = QStringLiteral("Program");
inline const QString kCekejNaVyzvu = QStringLiteral("Cekej na vyzvu");
inline constexpr int kDefaultSendingMode = 0;
// "Dle PC" sends the next telegram as soon as the awaited reply is in; 0 keeps one telegram per send tick.
inline const QString kOdesilatPoOdpovedi = QStringLiteral("Odesilat po odpovedi"); // read only
inline constexpr bool kDefaultReplyPaced = false;
inline const QString kAdresar = QStringLiteral("Adresar"); // default: the program folder
inline const QString kZarizeni = QStringLiteral("Zarizeni");
inline const QString kTrasovani = QStringLiteral("Trasovani"); // a wire trace file; none when empty
inline constexpr int kDefaultDevicePosition = 0;

} // namespace config_keys
