#pragma once

#include "serial/port_backend.h"

#include <QString>
#include <QStringList>

#include <map>
#include <memory>

// The simulated lines that port entries of the configuration file name: "simulator" puts the device family
// directly on the port, "simulator-modem" a simulated modem and telephone line in front of it, both paced
// like a real line; the simulator program's options may follow the name ("simulator-modem --dial-outcome
// busy"). Entries with the same options reach one family, built when a port first opens on them and kept as
// long as this object, so what was written stays written when the port is reopened. Without options it is
// the family the tool is tried and demonstrated with.
class ConfiguredSimulators {
public:
    // The port for an entry that names the simulator, or nothing for any other entry. Options that do not
    // parse, or that describe devices that cannot be built, give a port that refuses to open and says why.
    std::unique_ptr<PortBackend> BackendFor(const QString& entry);

private:
    struct Simulator {
        PortBackendFactory direct;
        PortBackendFactory viaModem;
    };

    std::map<QStringList, Simulator> simulators_; // by the options after the name
};
