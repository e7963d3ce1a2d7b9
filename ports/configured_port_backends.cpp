/*
 * Maps port names to a system serial port or to a simulator through the configuration file.
 */
#include "ports/configured_port_backends.h"

#include "ports/configured_simulators.h"
#include "serial/configured_port_path.h"
#include "serial/qserialport_backend.h"

#include <memory>

PortBackendFactory ConfiguredPortBackends(const QString& iniFile) {
    // The shared simulators are captured by the lambda, so every copy of the factory reaches the
    // same families.
    auto simulators = std::make_shared<ConfiguredSimulators>();
    return [iniFile, simulators](const QString& portName) -> std::unique_ptr<PortBackend> {
        const QString path = ConfiguredSystemPortPath(iniFile, portName);
        // A simulator entry wins; any other path opens as a real serial port.
        if (std::unique_ptr<PortBackend> simulated = simulators->BackendFor(path)) {
            return simulated;
        }
        return std::make_unique<QSerialPortBackend>(path);
    };
}
