#pragma once

#include <QString>

// The configuration an installed program starts with when the user has none: every entry of [Porty]
// commented, one for each serial device present, so no COM name reaches the simulator (nor a device) until
// the user says so, and the comments show what there is to choose. Owner-only, since the file will hold the
// stored password. Leaves an existing file alone; false when it could not be written.
bool WriteFirstStartConfiguration(const QString& iniFile);
