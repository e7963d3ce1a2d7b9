#pragma once

#include <QString>

// What the operator reads during an image choice, a write run and the device-info commands, exactly as the
// tool has always said it (the "úpěšně" of the success box included: technicians' screenshots and
// instructions quote it).
namespace update_texts {

inline const QString kImageFilter = QStringLiteral("Update SW (*.enc *.ENC);;Všechny soubory (*.*)");

// In the log next to a run's start: "%1" whole seconds.
inline const QString kLogWriteEstimate = QStringLiteral("Předpokládaná doba zápisu: %1 s");
// A write run's time left, as minutes and seconds ("Zbývá 2:05").
inline const QString kTimeLeft = QStringLiteral("Zbývá %1:%2");

inline const QString kSourceMissing = QStringLiteral("Zdrojový soubor neexistuje!");
inline const QString kSourceWrongSize = QStringLiteral("Nesprávná velikost zdrojového souboru!");
inline const QString kSourceTooLarge = QStringLiteral("Zdrojový soubor je příliš velký!");
inline const QString kSourceUnreadable = QStringLiteral("Zdrojový soubor nelze přečíst!");

inline const QString kLogWriteStarted = QStringLiteral("Zahájen zápis programu do regulátoru");
inline const QString kLogConfirmed = QStringLiteral("potvrzeni zapisu:");
inline const QString kLogNextWrite = QStringLiteral("dalsi zapis:");
inline const QString kLogWriteError = QStringLiteral("Chyba zápisu (stránka/podstránka):");
inline const QString kLogCompleted = QStringLiteral("Zápis programu do regulátoru úspěšně dokončen");
inline const QString kLogResumed =
    QStringLiteral("Pokračování přerušeného zápisu od podstránky (stránka/podstránka):");
inline const QString kResumeQuestion = QStringLiteral(
    "Předchozí zápis tohoto souboru do zařízení byl přerušen po %1 z %2 podstránek. Pokračovat od místa "
    "přerušení?");
inline const QString kLogCancelled = QStringLiteral("Zápis programu do regulátoru přerušen uživatelem");

inline const QString kWriteSucceeded = QStringLiteral("Program byl úpěšně nahrán do regulátoru!");
inline const QString kLogFileFailed = QStringLiteral("Chyba při zápisu do logovacího souboru!");

inline const QString kConfirmUpdateStart = QStringLiteral("Potvrďte spuštění upgrade SW");
inline const QString kConfirmReset = QStringLiteral("Potvrďte reset expanderu");
inline const QString kConfirmRestore = QStringLiteral("Potvrďte restore expanderu");
inline const QString kUpdateStarted = QStringLiteral("Update programu spuštěn");
inline const QString kResetDone = QStringLiteral("Reset programu proveden");
inline const QString kDefaultDataRestored = QStringLiteral("Výchozí data obnovena");
inline const QString kSerialNumberTooShort = QStringLiteral("Výrobní číslo zařízení je příliš krátké!");

} // namespace update_texts
