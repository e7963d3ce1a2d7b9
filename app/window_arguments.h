#pragma once

#include <optional>
#include <string>

// The window takes no options of its own beyond --help and --version; both are answered on standard output
// before any display is needed. Anything else goes to Qt (-platform and the like). `fileLocations` is the
// part of the help that says where the configuration and the logs are.
std::optional<std::string> WindowArgumentsAnswer(int argc, char** argv, const std::string& fileLocations);
