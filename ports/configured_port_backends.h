#pragma once

#include "serial/port_backend.h"

#include <QString>

// The ports as this installation maps them in the configuration file: COM n opens the device path of the
// key Porty/COM<n> (default /dev/ttyS<n-1>), or the simulator when the entry names it (see
// ConfiguredSimulators), so the tool can be tried and demonstrated without hardware. The simulated families
// live as long as the factory.
PortBackendFactory ConfiguredPortBackends(const QString& iniFile);
