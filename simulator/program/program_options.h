#pragma once

#include "simulator/simulator_options.h"

#include <QString>
#include <QStringList>

#include <variant>

// What the kdt350-simulator command line asks for: the simulated line, served on a pseudo-terminal at the
// devices' line rate, and the form of the closing report.
struct ProgramOptions {
    SimulatorOptions simulator;
    bool json = false;
    // --write-sample-image: write this file and exit instead of serving.
    QString sampleImage;
    int sampleImagePages = 0;
};

// The options from the program's arguments (the program name first), or the text to show when they are
// wrong or --help was given (`ok` false for the former).
struct ProgramOptionsError {
    QString text;
    bool ok;
};

std::variant<ProgramOptions, ProgramOptionsError> ParseProgramOptions(const QStringList& arguments);
