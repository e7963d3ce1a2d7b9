/*
 * Turns the program's arguments into ProgramOptions, or into a ProgramOptionsError carrying text
 * to print. All options are registered on one QCommandLineParser and parsed once. Help and version
 * return before any value is read. Values are then read and checked in order. An
 * std::invalid_argument thrown while reading them becomes an error with ok false, the same as a
 * parse failure.
 */
#include "simulator/program/program_options.h"

#include "common/program_version.h"
#include "simulator/sample_image.h"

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
    const QCommandLineOption version("version", "The program's version.");
    parser.addOption(help);
    parser.addOption(version);
    AddSimulatorOptions(parser);
    parser.addOption(json);
    const QCommandLineOption sampleImage(
        "write-sample-image", "Write a firmware image the simulated devices accept, then exit.", "file");
    const QCommandLineOption pages(
        "pages",
        QStringLiteral("The sample image's size in 256-byte pages, 1-%1 (default %2).")
            .arg(kSampleImageMaxPages)
            .arg(kSampleImageDefaultPages),
        "n", QString::number(kSampleImageDefaultPages));
    parser.addOption(sampleImage);
    parser.addOption(pages);
    // A parse failure, such as an unknown option or a missing value, reports Qt's error text with
    // ok false before help or version are looked at.
    if (!parser.parse(arguments)) {
        return ProgramOptionsError{parser.errorText(), false};
    }
    // Help wins over version when both are given. Both return ok true, so the caller can print the
    // text and exit without an error.
    if (parser.isSet(help)) {
        return ProgramOptionsError{parser.helpText() + FaultHelp(), true};
    }
    if (parser.isSet(version)) {
        return ProgramOptionsError{QStringLiteral("kdt350-simulator ") + QLatin1String(kProgramVersion),
                                   true};
    }
    try {
        ProgramOptions options;
        options.simulator = ReadSimulatorOptions(parser, {});
        options.json = parser.isSet(json);
        options.sampleImage = parser.value(sampleImage);
        bool number = false;
        // With --pages absent, the default string gives 8. Text such as "x" leaves number false
        // and is rejected like an out-of-range count.
        options.sampleImagePages = parser.value(pages).toInt(&number);
        if (!number || options.sampleImagePages < 1 || options.sampleImagePages > kSampleImageMaxPages) {
            return ProgramOptionsError{QStringLiteral("--pages must be 1-%1").arg(kSampleImageMaxPages),
                                       false};
        }
        // This is checked after the range, so --pages 0 without --write-sample-image reports the
        // range error first.
        if (parser.isSet(pages) && options.sampleImage.isEmpty()) {
            return ProgramOptionsError{QStringLiteral("--pages only with --write-sample-image"), false};
        }
        return options;
    } catch (const std::invalid_argument& error) {
        return ProgramOptionsError{QString::fromStdString(error.what()), false};
    }
}
