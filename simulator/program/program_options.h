#pragma once

#include "simulator/family_config.h"
#include "simulator/hayes_modem.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <variant>

// What the kdt350-simulator command line asks for.
struct ProgramOptions {
    FamilyConfig family;
    bool withModem = false;
    std::uint32_t baud = 4800;
    bool json = false;
};

// The options from the program's arguments (the program name first), or the text to show when they are
// wrong or --help was given (`ok` false for the former).
struct ProgramOptionsError {
    QString text;
    bool ok;
};

std::variant<ProgramOptions, ProgramOptionsError> ParseProgramOptions(const QStringList& arguments);
