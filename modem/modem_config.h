#pragma once

#include <QString>

// The keys of the section Modem of KDT350Update.ini that the dial sequence reads, with their defaults. The
// modem settings write all of them but ATSettings, which only a technician edits.
namespace modem_config {

inline const QString kModem = QStringLiteral("Modem");
inline const QString kATSettings = QStringLiteral("ATSettings");
// An empty or missing ATSettings means this; "&D2" makes the modem hang up when DTR drops.
inline const QString kDefaultATSettings = QStringLiteral("ATX1&k&Q5&D2\\N3");
inline const QString kZtlumit = QStringLiteral("Ztlumit");
inline constexpr bool kDefaultZtlumit = false;
inline const QString kCislo = QStringLiteral("Cislo");
inline const QString kDefaultCislo = QStringLiteral("123");
inline const QString kVolba = QStringLiteral("Volba");
inline const QString kTonova = QStringLiteral("Tonova");
// What the modem settings dialog writes for pulse dialling; the dial sequence takes anything but Tonova so.
inline const QString kPulsni = QStringLiteral("Pulsni");

} // namespace modem_config
