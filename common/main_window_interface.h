#pragma once

#include <QString>

#include <cstdint>
#include <optional>

// The main window's controls that the subsystems switch, under their window names.
enum class Control {
    Btn_ZapsatProgram,
    Btn_Prerusit,
    Cmb_ComPort,
    Btn_NastaveniModemu,
    Chk_SpojeniPresModem,
    Btn_VytocModem,
    Btn_OdpojModem,
    Chk_VerifikujZapis,
    Cmb_Zarizeni,
    Btn_Soubor,
    Btn_NactiInfo,
    Btn_SpustitUpdate,
    Rgp_Odesilani,
    Btn_Reset,
    Btn_Restore,
    Gau_Prubeh,
};

// The five identification labels.
enum class InfoLabel { Software, Hardware, IdZarizeni, VyrobniCislo, DatumVyroby };

// Message boxes: caption "Varování", "Chyba", "Informace", or the application title for a plain box.
enum class BoxKind { Warning, Error, Information, Plain };

// What the operator sees of the subsystems (firmware update, device access, modem): the controls, labels,
// gauge, status bar, boxes and the operation log. The window implements it with widgets; tests implement it
// with a recorder that answers the boxes itself, so no test ever waits on a modal box. The core never shows
// anything except through here; what it asks of the program itself goes through ProgramControl.
class MainWindowInterface {
public:
    virtual ~MainWindowInterface() = default;

    // Btn_Soubor, Btn_NactiInfo, Btn_ZapsatProgram and Btn_SpustitUpdate together.
    virtual void SetMainButtons(bool on) = 0;
    // Btn_ZapsatProgram := !on, Btn_Prerusit := on, the gauge shown exactly when on.
    virtual void SetWriteMode(bool on) = 0;
    virtual void ClearInfoLabels() = 0;
    virtual void ShowInfoCaptions() = 0;
    virtual void SetInfoLabel(InfoLabel label, const QString& text) = 0;
    virtual QString InfoLabelText(InfoLabel label) const = 0;

    virtual void SetEnabled(Control control, bool on) = 0;
    virtual bool IsEnabled(Control control) const = 0;
    virtual void SetVisible(Control control, bool on) = 0;
    virtual bool IsVisible(Control control) const = 0;
    virtual void SetChecked(Control control, bool on) = 0;
    virtual bool IsChecked(Control control) const = 0;

    // Position in the device list: 0 the controller, 1-15 the expanders.
    virtual int DevicePosition() const = 0;

    // Panel 0 of the status bar.
    virtual void SetStatusText(const QString& text) = 0;
    virtual QString StatusText() const = 0;

    // The progress gauge Gau_Prubeh.
    virtual void SetGaugeMax(int max) = 0;
    virtual void SetGaugeProgress(int progress) = 0;
    virtual int GaugeProgress() const = 0;
    virtual void SetGaugeShowText(bool show) = 0;
    // Beside the gauge: a write run's time left, "Zbývá m:ss"; nothing while no run is in progress.
    virtual void ShowTimeLeft(std::optional<std::uint32_t> ms) = 0;

    // A modal box with an OK button.
    virtual void ShowMessage(BoxKind kind, const QString& text) = 0;
    // A warning box with the buttons Yes and No: true only for Yes.
    virtual bool Confirm(const QString& text) = 0;
    // A question box captioned "Dotaz" with the buttons "Ano" and "Ne": true only for "Ano".
    virtual bool Ask(const QString& text) = 0;

    // Appends one line (date, time, the text) to the operation log; false when the append failed.
    virtual bool Log(const QString& text) = 0;

    // The file dialog for the image: the chosen path, or empty when the operator cancelled.
    virtual QString AskForImageFile(const QString& filter, const QString& startFolder) = 0;
    // Lbl_Soubor.
    virtual void SetFileLabel(const QString& text) = 0;
    virtual QString FileLabel() const = 0;
};
