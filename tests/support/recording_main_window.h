#pragma once

#include "common/main_window_interface.h"
#include "common/program_control.h"

#include <QStringList>

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <vector>

// The main window as the subsystems see it, both the operator's view and the program around them, kept in
// plain fields. Boxes are recorded and answered from scripted replies, so a test never blocks on a modal
// box; `onShow` runs inside each box, as whatever the event loop serves while a real box is open.
class RecordingMainWindow : public MainWindowInterface, public ProgramControl {
public:
    struct Box {
        BoxKind kind;
        QString text;
        bool confirmation = false;
        bool question = false;
    };

    RecordingMainWindow() {
        // The window as created: the write button off until an image is chosen, the cancel and update
        // buttons off, the gauge hidden, verification checked.
        for (Control c : {Control::Btn_ZapsatProgram, Control::Cmb_ComPort, Control::Btn_NastaveniModemu,
                          Control::Chk_SpojeniPresModem, Control::Btn_VytocModem, Control::Btn_OdpojModem,
                          Control::Chk_VerifikujZapis, Control::Cmb_Zarizeni, Control::Btn_Soubor,
                          Control::Btn_NactiInfo, Control::Rgp_Odesilani}) {
            enabled[c] = true;
            visible[c] = true;
        }
        checked[Control::Chk_VerifikujZapis] = true;
    }

    void SetMainButtons(bool on) override {
        for (Control c : {Control::Btn_Soubor, Control::Btn_NactiInfo, Control::Btn_ZapsatProgram,
                          Control::Btn_SpustitUpdate}) {
            enabled[c] = on;
        }
    }
    void SetWriteMode(bool on) override {
        enabled[Control::Btn_ZapsatProgram] = !on;
        enabled[Control::Btn_Prerusit] = on;
        visible[Control::Gau_Prubeh] = on;
    }
    void ClearInfoLabels() override {
        for (auto& [label, text] : labels) {
            text.clear();
        }
    }
    void ShowInfoCaptions() override {
        labels[InfoLabel::Software] = QStringLiteral("Software:");
        labels[InfoLabel::Hardware] = QStringLiteral("Hardware:");
        labels[InfoLabel::IdZarizeni] = QStringLiteral("ID zařízení:");
        labels[InfoLabel::VyrobniCislo] = QStringLiteral("Výrobní číslo:");
        labels[InfoLabel::DatumVyroby] = QStringLiteral("Datum výroby:");
    }
    void SetInfoLabel(InfoLabel label, const QString& text) override { labels[label] = text; }
    QString InfoLabelText(InfoLabel label) const override { return Get(labels, label, QString()); }

    void SetEnabled(Control c, bool on) override { enabled[c] = on; }
    bool IsEnabled(Control c) const override { return Get(enabled, c, false); }
    void SetVisible(Control c, bool on) override { visible[c] = on; }
    bool IsVisible(Control c) const override { return Get(visible, c, false); }
    void SetChecked(Control c, bool on) override { checked[c] = on; }
    bool IsChecked(Control c) const override { return Get(checked, c, false); }

    int DevicePosition() const override { return devicePosition; }

    void SetStatusText(const QString& text) override {
        status = text;
        statusHistory.append(text);
    }
    QString StatusText() const override { return status; }

    void SetGaugeMax(int max) override { gaugeMax = max; }
    void SetGaugeProgress(int progress) override { gaugeProgress = progress; }
    int GaugeProgress() const override { return gaugeProgress; }
    void SetGaugeShowText(bool show) override { gaugeShowText = show; }
    void ShowTimeLeft(std::optional<std::uint32_t> ms) override { timeLeftHistory.push_back(ms); }

    void ShowMessage(BoxKind kind, const QString& text) override {
        boxes.push_back({kind, text});
        if (onShow) {
            onShow();
        }
    }
    bool Confirm(const QString& text) override {
        boxes.push_back({BoxKind::Warning, text, true});
        if (confirmAnswers.empty()) {
            return false;
        }
        const bool yes = confirmAnswers.front();
        confirmAnswers.pop_front();
        return yes;
    }

    // Recorded among the boxes as a question; unanswered ones are answered "Ne".
    bool Ask(const QString& text) override {
        boxes.push_back({BoxKind::Information, text, false, true});
        if (askAnswers.empty()) {
            return false;
        }
        const bool yes = askAnswers.front();
        askAnswers.pop_front();
        return yes;
    }

    bool Log(const QString& text) override {
        log.append(text);
        return logWorks;
    }

    QString AskForImageFile(const QString& filter, const QString& startFolder) override {
        lastFileFilter = filter;
        lastFileFolder = startFolder;
        return fileAnswer;
    }
    void SetFileLabel(const QString& text) override { fileLabel = text; }
    QString FileLabel() const override { return fileLabel; }

    void ReopenPort() override { ++portReopens; }
    void ReceiveTelegrams() override { ++telegramReceiverInstalls; }
    // The message stays posted until the test delivers it, as the event loop would once it comes round.
    void PostModemSettingsMessage() override { ++modemSettingsMessages; }
    bool WriteRunning() const override { return writeRunning ? writeRunning() : false; }
    bool ModemLinkInUse() const override { return modemLinkInUse; }
    bool Terminating() const override { return terminating; }

    // Texts of the boxes shown, in order.
    QStringList BoxTexts() const {
        QStringList texts;
        for (const Box& b : boxes) {
            texts.append(b.text);
        }
        return texts;
    }

    std::map<Control, bool> enabled, visible, checked;
    std::map<InfoLabel, QString> labels;
    int devicePosition = 0;
    QString status;
    QStringList statusHistory;
    int gaugeMax = 100;
    int gaugeProgress = 0;
    bool gaugeShowText = true;
    // Every time left shown, none included.
    std::vector<std::optional<std::uint32_t>> timeLeftHistory;
    std::function<void()> onShow;
    std::vector<Box> boxes;
    std::deque<bool> confirmAnswers;
    std::deque<bool> askAnswers;
    QStringList log;
    bool logWorks = true;
    QString fileAnswer;
    QString lastFileFilter, lastFileFolder;
    QString fileLabel;
    int portReopens = 0;
    int telegramReceiverInstalls = 0;
    int modemSettingsMessages = 0;
    // Whether a write run is in progress; a test hands in the run it drives.
    std::function<bool()> writeRunning;
    bool modemLinkInUse = false;
    bool terminating = false;

private:
    template <typename Map, typename Key, typename Value>
    static Value Get(const Map& map, Key key, Value fallback) {
        const auto it = map.find(key);
        return it == map.end() ? fallback : it->second;
    }
};
