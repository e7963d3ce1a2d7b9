#pragma once

#include <QString>

// The path to open for a port name, as the configuration file maps it: a COM name takes the value of the key
// COM<n> in section Porty when that is present and not empty (for example /dev/ttyUSB0, or "simulator",
// which the program resolves itself), else the platform default for COM<n>; any other name stands as it is.
// Reads the file on every call, like every configuration access.
QString ConfiguredSystemPortPath(const QString& iniFile, const QString& portName);
