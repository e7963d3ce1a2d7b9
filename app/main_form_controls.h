#pragma once

#include "app/radio_group.h"
#include "widgets/led_indicator.h"
#include "widgets/progress_gauge.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QWidget>

// The main window as designed, before any code has run: every control under its name (also its
// objectName), with its caption, design state, place and tab order.
struct TMainFormControls {
    QPushButton* Btn_ZapsatProgram;
    QPushButton* Btn_Prerusit;
    QComboBox* Cmb_ComPort;
    QPushButton* Btn_NastaveniModemu;
    QCheckBox* Chk_SpojeniPresModem;
    QPushButton* Btn_VytocModem;
    QPushButton* Btn_OdpojModem;
    QCheckBox* Chk_VerifikujZapis;
    QComboBox* Cmb_Zarizeni;
    QPushButton* Btn_Soubor;
    QPushButton* Btn_NactiInfo;
    QPushButton* Btn_SpustitUpdate;
    TRadioGroup* Rgp_Odesilani;
    QPushButton* Btn_Reset;
    QPushButton* Btn_Restore;

    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Lbl_Soubor;
    QLabel* Lbl_Software;
    QLabel* Lbl_Hardware;
    QLabel* Lbl_Idzarizeni;
    QLabel* Lbl_VyrobniCislo;
    QLabel* Lbl_DatumVyroby;
    TProgressGauge* Gau_Prubeh;
    TLedIndicator* Led_Prijem;
    QStatusBar* StatusBar;
    QLabel* StatusPanel0;
    // The status bar's right-hand panel: a write run's time left.
    QLabel* Lbl_Zbyva;
};

// Client area of the window.
inline constexpr int kMainFormWidth = 381;
inline constexpr int kMainFormHeight = 296;

// Creates the controls as children of `form` and fixes the form's size.
TMainFormControls CreateMainFormControls(QWidget& form);
