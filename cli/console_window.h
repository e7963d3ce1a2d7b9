#pragma once

#include "access/password_prompt.h"
#include "common/main_window_interface.h"
#include "common/program_control.h"

#include <QString>

#include <functional>
#include <map>
#include <optional>

// The window as the command line has it: the controls, labels, gauge and status kept in plain fields, the
// boxes answered at once and handed on as events, the log written as the window writes it. The send tick
// and the port belong to the session that owns this window.
class TConsoleWindow final : public MainWindowInterface, public ProgramControl {
public:
    struct Listener {
        std::function<void(BoxKind, const QString&)> box;
        std::function<void(const QString&)> status;
        // A write run's time left, at its start and at each of its steps.
        std::function<void(std::optional<std::uint32_t> ms)> timeLeft;
        std::function<void()> reopenPort;
        std::function<void()> receiveTelegrams;
        std::function<bool()> writeRunning;
        std::function<bool()> modemLinkInUse;
        std::function<void()> modemSettingsMessage;
    };

    TConsoleWindow(QString programFolder, int devicePosition, bool verify, bool confirm, QString imageFile,
                   Listener listener);

    // --- MainWindowInterface ---
    void SetMainButtons(bool on) override;
    void SetWriteMode(bool on) override;
    void ClearInfoLabels() override;
    void ShowInfoCaptions() override;
    void SetInfoLabel(InfoLabel label, const QString& text) override { labels_[label] = text; }
    QString InfoLabelText(InfoLabel label) const override;
    void SetEnabled(Control control, bool on) override { enabled_[control] = on; }
    bool IsEnabled(Control control) const override;
    void SetVisible(Control control, bool on) override { visible_[control] = on; }
    bool IsVisible(Control control) const override;
    void SetChecked(Control control, bool on) override { checked_[control] = on; }
    bool IsChecked(Control control) const override;
    int DevicePosition() const override { return devicePosition_; }
    // The next device of a list, chosen as in the window's device box.
    void SetDevicePosition(int position) { devicePosition_ = position; }
    void SetStatusText(const QString& text) override;
    QString StatusText() const override { return status_; }
    void SetGaugeMax(int) override {}
    void SetGaugeProgress(int progress) override { gaugeProgress_ = progress; }
    int GaugeProgress() const override { return gaugeProgress_; }
    void SetGaugeShowText(bool) override {}
    void ShowTimeLeft(std::optional<std::uint32_t> ms) override;
    void ShowMessage(BoxKind kind, const QString& text) override;
    bool Confirm(const QString& text) override;
    bool Ask(const QString& text) override;
    bool Log(const QString& text) override;
    QString AskForImageFile(const QString& filter, const QString& startFolder) override;
    void SetFileLabel(const QString& text) override { fileLabel_ = text; }
    QString FileLabel() const override { return fileLabel_; }

    // --- ProgramControl ---
    void ReopenPort() override;
    void ReceiveTelegrams() override;
    void PostModemSettingsMessage() override { listener_.modemSettingsMessage(); }
    bool WriteRunning() const override;
    bool ModemLinkInUse() const override;
    bool Terminating() const override { return terminating_; }

    void SetTerminating() { terminating_ = true; }
    // The answer to every question; unset: asked on a terminal, else "Ne".
    void SetQuestionAnswer(std::optional<bool> answer) { questionAnswer_ = answer; }

private:
    const QString programFolder_;
    int devicePosition_;
    const bool confirm_;
    const QString imageFile_;
    Listener listener_;

    std::map<Control, bool> enabled_, visible_, checked_;
    std::map<InfoLabel, QString> labels_;
    QString status_;
    QString fileLabel_;
    int gaugeProgress_ = 0;
    bool terminating_ = false;
    std::optional<bool> questionAnswer_;
};
