#pragma once

#include "simulator/family_config.h"

#include <QCommandLineParser>
#include <QString>
#include <QStringList>

#include <variant>

// What a simulated line is made of, as the simulator program's command line gives it and, in the same
// words, a port entry that maps a COM port to the simulator.
struct SimulatorOptions {
    FamilyConfig family; // its lineBaud is also the program's port rate
    bool withModem = false;
};

// Adds the options that describe the simulated line to a parser that may carry options of its own. Their
// help states the simulator program's defaults.
void AddSimulatorOptions(QCommandLineParser& parser);

// The options the parsed arguments set, over the given defaults. Throws std::invalid_argument naming the
// option that is wrong, or a word that belongs to no option.
SimulatorOptions ReadSimulatorOptions(const QCommandLineParser& parser, SimulatorOptions defaults);

// The faults' own section of the help, where each one's line has room.
QString FaultHelp();

// The options alone (no program name before them), over the given defaults; or why they are wrong.
std::variant<SimulatorOptions, QString> ParseSimulatorOptions(const QStringList& options,
                                                              const SimulatorOptions& defaults);
