#pragma once

#include <QString>

// What the operator reads on the main window and in its boxes, exactly as the tool shows it.
namespace main_texts {

inline const QString kApplicationTitle = QStringLiteral("KDT350update");
inline const QString kVersion = QStringLiteral("1.4");
inline const QString kCaptionPrefix = QStringLiteral("KDT350 - update programu v");

// Box captions and buttons.
inline const QString kWarningCaption = QStringLiteral("Varování");
inline const QString kErrorCaption = QStringLiteral("Chyba");
inline const QString kInformationCaption = QStringLiteral("Informace");
inline const QString kYesButton = QStringLiteral("&Yes");
inline const QString kNoButton = QStringLiteral("&No");
inline const QString kQuestionCaption = QStringLiteral("Dotaz");
inline const QString kAnoButton = QStringLiteral("&Ano");
inline const QString kNeButton = QStringLiteral("&Ne");
inline const QString kOkButton = QStringLiteral("OK");

// Controls.
inline const QString kZapsatProgram = QStringLiteral("Zapsat &program");
inline const QString kPrerusit = QStringLiteral("Z&rušit zápis");
inline const QString kNastaveniModemu = QStringLiteral("Nastavení &modemu");
inline const QString kSpojeniPresModem = QStringLiteral("Spojení přes modem");
inline const QString kVytocModem = QStringLiteral("&Vytočit mdm");
inline const QString kOdpojModem = QStringLiteral("&Odpojit mdm");
inline const QString kVerifikujZapis = QStringLiteral("Verifikuj zápis");
inline const QString kSoubor = QStringLiteral("Načíst &soubor");
inline const QString kNactiInfo = QStringLiteral("Načíst &info zař.");
inline const QString kSpustitUpdate = QStringLiteral("SPUSTIT Update");
inline const QString kOdesilani = QStringLiteral("Odeslání TLG");
inline const QString kDleVyzvy = QStringLiteral("Dle výzvy");
inline const QString kDlePc = QStringLiteral("Dle PC");
inline const QString kReset = QStringLiteral("Reset");
inline const QString kRestore = QStringLiteral("Defdata");
inline const QString kSeriovyPort = QStringLiteral("Sériový port:");
inline const QString kZarizeni = QStringLiteral("Zařízení:");
inline const QString kSouborLabel = QStringLiteral("Soubor:");
inline const QString kComPortItem = QStringLiteral("Com %1");

// Identification captions.
inline const QString kSoftwareCaption = QStringLiteral("Software:");
inline const QString kHardwareCaption = QStringLiteral("Hardware:");
inline const QString kIdZarizeniCaption = QStringLiteral("ID zařízení:");
inline const QString kVyrobniCisloCaption = QStringLiteral("Výrobní číslo:");
inline const QString kDatumVyrobyCaption = QStringLiteral("Datum výroby:");

// Port and run.
inline const QString kClosedDuringWrite = QStringLiteral("Během zápisu ukončen program");
// Warning box at start when something unreadable stands where the configuration file belongs (a folder, a
// file the user may not read). "%1" the file.
inline const QString kConfigurationUnreadable =
    QStringLiteral("Konfigurační soubor %1 nelze přečíst, platí výchozí nastavení!");

// Why a port did not open, in status panel 0: "%1" the port, "%2" the device path behind it.
inline const QString kPortMissing = QStringLiteral("%1 (%2) neexistuje");
inline const QString kPortBusy = QStringLiteral("%1 (%2) používá jiný program");
inline const QString kPortForbidden =
    QStringLiteral("%1 (%2): chybí oprávnění, přidejte uživatele do skupiny dialout");
inline const QString kPortFailed = QStringLiteral("%1 (%2) nelze otevřít");
// The port went away while open (a USB adapter pulled).
inline const QString kPortLost = QStringLiteral("%1 (%2) byl odpojen, po připojení jej vyberte znovu");

// Crash reporting: "%1" the error, "%2" the report file.
inline const QString kCrashBox = QStringLiteral("Nastala neočekávaná chyba:\n%1\n\nZáznam je v souboru %2.");
inline const QString kCrashLine = QStringLiteral("Neošetřená výjimka: %1");
// A telegram handler's failure, "%1" the handler, the telegram and the error; no box is shown.
inline const QString kHandlerErrorLine = QStringLiteral("Chyba při zpracování telegramu: %1");

} // namespace main_texts
