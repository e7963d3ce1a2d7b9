/*
 * Resolves a port name to the path to open, letting a COM<n> entry in the INI file's Porty section
 * override the default device path.
 */
#include "serial/configured_port_path.h"

#include "common/funkce.h"
#include "serial/com_port_names.h"

namespace {

const QString kPortSection = QStringLiteral("Porty");

} // namespace

QString ConfiguredSystemPortPath(const QString& iniFile, const QString& portName) {
    const int number = ComNumberOf(portName);
    // Non-COM names and COM0 skip the INI lookup.
    if (number <= 0) {
        return portName;
    }
    const QString configured = ReadIniValue(iniFile, kPortSection, QStringLiteral("COM%1").arg(number),
                                            TIniValueType::Text, QString())
                                   .toString()
                                   .trimmed();
    // An empty or whitespace-only entry falls back to the default, so on Linux COM3 without an
    // entry opens /dev/ttyS2.
    return configured.isEmpty() ? DefaultComDevicePath(number) : configured;
}
