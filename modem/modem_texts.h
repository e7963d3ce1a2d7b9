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
inline const QString kDialException = QStringLiteral("Během připojování došlo k chybě, modem se nepodařilo vytočit!");
inline const QString kSpeedUnreadable = QStringLiteral("chyba programu");
inline const QString kDisconnected = QStringLiteral("Modem byl odpojen");

} // namespace modem_texts
