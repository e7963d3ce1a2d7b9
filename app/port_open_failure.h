#pragma once

#include "serial/port_backend.h"

#include <QString>

// Why a COM port did not open, for status panel 0: the port, the device behind it and what the operator can
// do about it. `portNumber` is the COM number, `devicePath` where it was looked for.
QString PortOpenFailureText(PortOpenError error, int portNumber, const QString& devicePath);
