#pragma once

#include "access/password_prompt.h"

#include <QStringList>

#include <deque>
#include <functional>

// The password dialog as a test sees it: every showing recorded with its prefill, answered from scripted
// texts (an empty text when the script has run out), and `whileShowing` run inside, as whatever the event
// loop serves while the real dialog is open.
class RecordingPasswordPrompt : public PasswordPrompt {
public:
    struct Answer {
        QString text;
        bool confirmed = true;
    };

    bool IsShowing() const override { return showing; }
    void SetPrefillText(const QString& text) override { prefill = text; }
    bool ShowModal() override {
        prefills.append(prefill);
        prefill.clear();
        Answer answer;
        if (!answers.empty()) {
            answer = answers.front();
            answers.pop_front();
        }
        showing = true;
        if (whileShowing) {
            whileShowing();
        }
        showing = false;
        entered = answer.text;
        return answer.confirmed;
    }
    QString EnteredText() const override { return entered; }

    // What the entry field started with at each showing.
    QStringList prefills;
    std::deque<Answer> answers;
    std::function<void()> whileShowing;
    bool showing = false;
    QString prefill;
    QString entered;
};
