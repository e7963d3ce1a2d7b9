#pragma once

#include "serial/recording_port_backend.h"

#include <memory>

// A port that never opens, for the way a run ends when its line cannot be had: every port the factory makes
// refuses to open with `error`, as a missing device or one another program holds does.
inline std::unique_ptr<PortBackend> RefusingPort(PortOpenError error = PortOpenError::NoSuchDevice) {
    auto line = std::make_shared<RecordedPortLine>();
    line->refuseOpenWith = error;
    return std::make_unique<RecordingPortBackend>(std::move(line));
}

inline PortBackendFactory RefusingPorts(PortOpenError error = PortOpenError::NoSuchDevice) {
    return [error](const QString&) { return RefusingPort(error); };
}
