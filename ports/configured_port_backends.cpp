#include "ports/configured_port_backends.h"

#include "serial/configured_port_path.h"
#include "serial/qserialport_backend.h"
#include "simulator/simulator_port_backend.h"

#include <memory>

namespace {

const QString kSimulator = QStringLiteral("simulator");
const QString kSimulatorModem = QStringLiteral("simulator-modem");

// The controller invites a transmission this often, so the sending mode "Dle výzvy" works against the
// simulator as it does against a real controller.
constexpr std::uint32_t kSimulatedPromptPeriodMs = 300;

} // namespace

PortBackendFactory ConfiguredPortBackends(const QString& iniFile) {
    FamilyConfig config;
    config.prompts.periodMs = kSimulatedPromptPeriodMs;
    const auto family = std::make_shared<SimulatedDeviceFamily>(config);
    PortBackendFactory direct = SimulatorPortFactory(family, false);
    PortBackendFactory viaModem = SimulatorPortFactory(family, true);
    return [iniFile, direct, viaModem](const QString& portName) -> std::unique_ptr<PortBackend> {
        const QString path = ConfiguredSystemPortPath(iniFile, portName);
        if (path == kSimulator) {
            return direct(portName);
        }
        if (path == kSimulatorModem) {
            return viaModem(portName);
        }
        return std::make_unique<QSerialPortBackend>(path);
    };
}
