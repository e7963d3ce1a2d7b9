#pragma once

#include "modem/modem_settings_prompt.h"

#include <functional>
#include <optional>
#include <vector>

// The modem settings dialog as a test sees it: every showing recorded with the values it showed, answered
// by `answer` (by default "Zrušit"), and `whileShowing` run inside, as whatever the event loop serves while
// the real dialog is open.
class RecordingModemSettingsPrompt : public ModemSettingsPrompt {
public:
    std::optional<ModemSettingsValues> ShowModal(const ModemSettingsValues& values) override {
        shown.push_back(values);
        ++showing;
        if (whileShowing) {
            whileShowing();
        }
        --showing;
        return answer ? answer(values) : std::nullopt;
    }

    // "Zapsat" with the values shown, changed by `change`.
    static std::function<std::optional<ModemSettingsValues>(const ModemSettingsValues&)>
    Accept(std::function<void(ModemSettingsValues&)> change = {}) {
        return [change](const ModemSettingsValues& values) -> std::optional<ModemSettingsValues> {
            ModemSettingsValues entered = values;
            if (change) {
                change(entered);
            }
            return entered;
        };
    }

    std::vector<ModemSettingsValues> shown;
    std::function<std::optional<ModemSettingsValues>(const ModemSettingsValues&)> answer;
    std::function<void()> whileShowing;
    // Dialogs open at this moment, nested ones counted.
    int showing = 0;
};
