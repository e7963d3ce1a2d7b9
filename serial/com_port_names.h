#pragma once

#include <QString>

// "\\.\COM<n>": the name the component gives port number n.
QString ComPortName(int number);

// n for a name of the form "\\.\COM<n>" (or "COM<n>"), otherwise 0.
int ComNumberOf(const QString& portName);

// Where COM n lives when the configuration does not say: the name itself on Windows, /dev/ttyS<n-1> on Linux.
QString DefaultComDevicePath(int number);

// The path to open for a port name: COM names by the default rule, any other name as it stands.
QString DefaultSystemPortPath(const QString& portName);
