#pragma once

#include "app/dialog_presenter.h"
#include "tests/support/recording_modem_settings_prompt.h"
#include "tests/support/recording_password_prompt.h"

#include <QStringList>

#include <deque>
#include <functional>
#include <vector>

// Boxes, file dialogs and the two dialogs of the modem link as a test sees them: recorded, and answered from
// scripted replies without ever waiting for anyone.
class RecordingDialogs : public DialogPresenter {
public:
    struct Box {
        BoxKind kind;
        QString text;
    };

    void Show(BoxKind kind, const QString& text) override {
        boxes.push_back({kind, text});
        if (onShow) {
            onShow();
        }
    }
    bool Confirm(const QString& text) override {
        confirmations.append(text);
        if (confirmAnswers.empty()) {
            return false;
        }
        const bool yes = confirmAnswers.front();
        confirmAnswers.pop_front();
        return yes;
    }
    bool Ask(const QString& text) override {
        questions.append(text);
        if (askAnswers.empty()) {
            return false;
        }
        const bool yes = askAnswers.front();
        askAnswers.pop_front();
        return yes;
    }
    QString AskForFile(const QString& filter, const QString& startFolder,
                       const QString& defaultSuffix) override {
        fileDialogs.push_back({filter, startFolder, defaultSuffix});
        return fileAnswer;
    }

    PasswordPrompt& PasswordDialog() override { return password; }
    ModemSettingsPrompt& ModemSettingsDialog() override { return modemSettings; }

    QStringList BoxTexts() const {
        QStringList texts;
        for (const Box& box : boxes) {
            texts.append(box.text);
        }
        return texts;
    }

    struct FileDialog {
        QString filter, startFolder, defaultSuffix;
    };

    std::vector<Box> boxes;
    QStringList confirmations;
    std::deque<bool> confirmAnswers;
    QStringList questions;
    std::deque<bool> askAnswers;
    std::vector<FileDialog> fileDialogs;
    QString fileAnswer;
    RecordingPasswordPrompt password;
    RecordingModemSettingsPrompt modemSettings;
    // Runs inside Show, as whatever the event loop serves while a real box is open.
    std::function<void()> onShow;
};
