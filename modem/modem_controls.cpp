// The controls of the modem mode and the carrier watch.
#include "modem/modem_link.h"

#include "modem/modem_texts.h"

void TModemLink::SetModemControls(bool busy) {
    window_.SetEnabled(Control::Btn_VytocModem, !busy);
    window_.SetEnabled(Control::Btn_OdpojModem, busy);
    // The port is the modem's from the dial on, and another one chosen meanwhile would be ignored. A run
    // does not hold the port box, so a carrier lost during it gives the box back like any other.
    window_.SetEnabled(Control::Cmb_ComPort, !busy);
    // A run in progress keeps the controls it set (the gauge shown, "Zrušit zápis" on), so a lost carrier
    // never leaves it impossible to cancel.
    if (control_.WriteRunning()) {
        return;
    }
    window_.SetVisible(Control::Gau_Prubeh, busy);
    window_.SetEnabled(Control::Chk_SpojeniPresModem, !busy);
    window_.SetEnabled(Control::Btn_ZapsatProgram, false);
    window_.SetEnabled(Control::Btn_Prerusit, false);
}

void TModemLink::ShowModemControls(bool visible) {
    window_.SetVisible(Control::Btn_VytocModem, visible);
    window_.SetVisible(Control::Btn_OdpojModem, visible);
    window_.SetVisible(Control::Btn_NastaveniModemu, visible);
}

void TModemLink::Chk_SpojeniPresModemClick() {
    const bool checked = window_.IsChecked(Control::Chk_SpojeniPresModem);
    ShowModemControls(checked);
    if (checked) {
        engine_.UseModemLink();
        SetModemControls(false);
        return;
    }
    engine_.UseDirectLink();
    if (!control_.WriteRunning()) {
        window_.SetEnabled(Control::Btn_ZapsatProgram, true);
        window_.SetEnabled(Control::Btn_Prerusit, false);
    }
    // A dial attempt left the port at 115 200 Bd with the AT receiver on it: the direct link needs it back.
    if (portTakenOver_) {
        portTakenOver_ = false;
        control_.ReopenPort();
    }
}

void TModemLink::Tmr_ModemTimer() {
    if (!window_.IsChecked(Control::Chk_SpojeniPresModem)) {
        return;
    }
    const TLineStatus lines = engine_.LineStatus();
    if (connected_ && (lines & lsCD) == 0) {
        // A port that went away took the call with it, and the status bar already names the port and says
        // what to do; that must stay readable.
        if (engine_.Driver().Connected()) {
            window_.SetStatusText(modem_texts::kDisconnected);
        }
        connected_ = false;
        engine_.CarrierLost();
        SetModemControls(false);
        for (const auto& handler : linkLost_) {
            handler();
        }
    }
    if (dialling_ && dialGauge_) {
        window_.SetGaugeProgress(window_.GaugeProgress() + 1);
    }
}
