#pragma once

#include "modem/modem_settings_values.h"

#include <optional>

// What the modem settings need of their dialog. The dialog implements it with widgets, a fresh one for every
// showing; the settings logic, which links no widgets, and its tests see only this.
class ModemSettingsPrompt {
public:
    virtual ~ModemSettingsPrompt() = default;

    // Shows the values and returns when the operator has closed the dialog: what it holds after "Zapsat",
    // nothing after "Zrušit". It returns only values it has checked: counts within 0-255, well-formed
    // records. Timers and received telegrams keep being served meanwhile.
    virtual std::optional<ModemSettingsValues> ShowModal(const ModemSettingsValues& shown) = 0;
};
