#include "simulator/program/program_options.h"

#include <QCommandLineParser>

#include <stdexcept>

std::variant<ProgramOptions, ProgramOptionsError> ParseProgramOptions(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription("Serves the simulated KDT350 device family on a pseudo-terminal. Prints "
                                     "the terminal's path on the first "
                                     "line, runs until interrupted or until standard input (a pipe or "
                                     "terminal) closes, then reports what each "
                                     "device holds.");
    const QCommandLineOption help({"h", "help"}, "Show this help.");
    const QCommandLineOption json("json", "Report as JSON.");
    parser.addOption(help);
    AddSimulatorOptions(parser);
    parser.addOption(json);
    if (!parser.parse(arguments)) {
        return ProgramOptionsError{parser.errorText(), false};
    }
    if (parser.isSet(help)) {
        return ProgramOptionsError{parser.helpText() + FaultHelp(), true};
    }
    try {
        ProgramOptions options;
        options.simulator = ReadSimulatorOptions(parser, {});
        options.json = parser.isSet(json);
        return options;
    } catch (const std::invalid_argument& error) {
        return ProgramOptionsError{QString::fromStdString(error.what()), false};
    }
}
