#pragma once

#include "serial/port_backend.h"

#include <QString>

// The ports as this installation maps them in the configuration file: COM n opens the device path of the
// key Porty/COM<n> (default /dev/ttyS<n-1>). The value "simulator" puts the simulated device family directly
// on the port, "simulator-modem" a simulated modem and telephone line in front of it, both paced like a real
// line, so the tool can be tried and demonstrated without hardware. Every port mapped to the simulator
// reaches the same family, which lives as long as the factory: what was written stays written when the
// port is reopened.
PortBackendFactory ConfiguredPortBackends(const QString& iniFile);
