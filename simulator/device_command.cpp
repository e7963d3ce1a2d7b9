/*
 * Gives each command kind the name the simulator reports, one case per enumerator.
 */
#include "simulator/device_command.h"

std::string_view CommandName(DeviceCommand::Kind kind) {
    using Kind = DeviceCommand::Kind;
    switch (kind) {
    case Kind::FirmwareWrite:
        return "firmware-write";
    case Kind::UpdateStart:
        return "update-start";
    case Kind::Reset:
        return "reset";
    case Kind::DefaultData:
        return "default-data";
    case Kind::Login:
        return "login";
    case Kind::StatusWrite:
        return "status-write";
    case Kind::ParameterWrite:
        return "parameter-write";
    case Kind::PasswordChange:
        return "password-change";
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer.
    return "unknown";
}
