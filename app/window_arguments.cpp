/*
 * Scans the arguments after the program name and answers the first --version, --help or -h met.
 * When none appears it returns no answer.
 */
#include "app/window_arguments.h"

#include "common/program_version.h"

#include <string_view>

std::optional<std::string> WindowArgumentsAnswer(int argc, char** argv, const std::string& fileLocations) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument(argv[i]);
        if (argument == "--version") {
            return std::string("kdt350update ") + kProgramVersion + "\n";
        }
        // The help text ends with the caller's file-locations part, exactly as given.
        if (argument == "--help" || argument == "-h") {
            return "Usage: kdt350update [--help] [--version] [Qt options such as -platform]\n"
                   "Writes firmware into the KDT350 family in a window; kdt350update-cli does the same "
                   "without one.\n\n" +
                   fileLocations;
        }
    }
    return std::nullopt;
}
