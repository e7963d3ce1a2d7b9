/*
 * Turns a port entry that names the simulator into a simulated port, building one device family
 * per distinct option list and reusing it afterwards.
 */
#include "ports/configured_simulators.h"

#include "ports/refused_port_backend.h"
#include "simulator/simulator_options.h"
#include "simulator/simulator_port_backend.h"

#include <QProcess>

#include <stdexcept>

namespace {

const QString kSimulator = QStringLiteral("simulator");
const QString kSimulatorModem = QStringLiteral("simulator-modem");

// The controller invites a transmission this often, so the sending mode "Dle výzvy" works against the
// simulator as it does against a real controller.
constexpr std::uint32_t kSimulatedPromptPeriodMs = 300;

} // namespace

std::unique_ptr<PortBackend> ConfiguredSimulators::BackendFor(const QString& entry) {
    // splitCommand honours quoting, so an option value may contain blanks.
    QStringList words = QProcess::splitCommand(entry);
    if (words.isEmpty() || (words.front() != kSimulator && words.front() != kSimulatorModem)) {
        return nullptr;
    }
    SimulatorOptions defaults;
    defaults.family.prompts.periodMs = kSimulatedPromptPeriodMs;
    // takeFirst strips the name. What remains, the options alone, is the map key, so "simulator"
    // and "simulator-modem" with the same options share one family.
    defaults.withModem = words.takeFirst() == kSimulatorModem;
    const auto parsed = ParseSimulatorOptions(words, defaults);
    if (const auto* reason = std::get_if<QString>(&parsed)) {
        return std::make_unique<RefusedPortBackend>(*reason);
    }
    const SimulatorOptions& options = std::get<SimulatorOptions>(parsed);
    auto found = simulators_.find(words);
    if (found == simulators_.end()) {
        std::shared_ptr<SimulatedDeviceFamily> family;
        // When the family cannot be built, its constructor throws invalid_argument. The entry is
        // then not stored, so the next open tries again and gets a refused port with the reason.
        try {
            family = std::make_shared<SimulatedDeviceFamily>(options.family);
        } catch (const std::invalid_argument& error) {
            return std::make_unique<RefusedPortBackend>(QString::fromStdString(error.what()));
        }
        found = simulators_
                    .emplace(words, Simulator{SimulatorPortFactory(family, false),
                                              SimulatorPortFactory(family, true)})
                    .first;
    }
    return (options.withModem ? found->second.viaModem : found->second.direct)(entry);
}
