/*
 * Lists each serial port the system reports, with its description, manufacturer, serial number and
 * USB identifiers where the system has them. For each port it also finds the COM names among
 * COM1..kListedComNames whose configured path, as ConfiguredSystemPortPath resolves it from the
 * INI file, reaches that device. The INI file is consulted once per COM name for every device.
 */
#include "ports/serial_devices.h"

#include "serial/configured_port_path.h"

#include <QFileInfo>
#include <QSerialPortInfo>

std::vector<SerialDevice> SerialDevicesPresent(const QString& iniFile) {
    std::vector<SerialDevice> devices;
    for (const QSerialPortInfo& port : QSerialPortInfo::availablePorts()) {
        SerialDevice device{port.systemLocation(),
                            port.description(),
                            port.manufacturer(),
                            std::nullopt,
                            std::nullopt,
                            port.serialNumber(),
                            {}};
        // vendorId and productId stay empty unless the port reports them.
        if (port.hasVendorIdentifier()) {
            device.vendorId = port.vendorIdentifier();
        }
        if (port.hasProductIdentifier()) {
            device.productId = port.productIdentifier();
        }
        // An entry may name the device by a link (/dev/serial/by-id/...): what it points to counts.
        const QString canonical = QFileInfo(device.path).canonicalFilePath();
        // A COM name counts on an equal path, or when both paths resolve to the same file; a link
        // /dev/serial/by-id/x pointing at /dev/ttyUSB0 matches that device. The isEmpty test stops
        // two unresolvable paths from matching just because both canonical forms are empty.
        for (int n = 1; n <= kListedComNames; ++n) {
            const QString com = QStringLiteral("COM%1").arg(n);
            const QString mapped = ConfiguredSystemPortPath(iniFile, com);
            if (mapped == device.path ||
                (!canonical.isEmpty() && QFileInfo(mapped).canonicalFilePath() == canonical)) {
                device.comNames << com;
            }
        }
        devices.push_back(std::move(device));
    }
    return devices;
}
