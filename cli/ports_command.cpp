/*
 * Renders the serial devices the `ports` command reports, either as one text line per device or as
 * one JSON object per device with the event "port". Both forms format USB ids through UsbId, so an
 * id that is absent is an empty string in each.
 */
#include "cli/ports_command.h"

#include <QJsonArray>

namespace {

QString UsbId(const std::optional<std::uint16_t>& id) {
    // An id is four lowercase hex digits, zero-padded: vendor id 0x403 gives "0403".
    return id ? QStringLiteral("%1").arg(*id, 4, 16, QLatin1Char('0')) : QString();
}

} // namespace

QString SerialDevicesText(const std::vector<SerialDevice>& devices) {
    if (devices.empty()) {
        return QStringLiteral("no serial device present\n");
    }
    QString text;
    for (const SerialDevice& device : devices) {
        QStringList parts{device.path};
        if (!device.description.isEmpty()) {
            parts << device.description;
        }
        // The USB part appears when either id is known, and the missing one stays empty: only
        // vendor 0x1a86 gives "USB 1a86:".
        if (device.vendorId || device.productId) {
            parts << QStringLiteral("USB %1:%2").arg(UsbId(device.vendorId), UsbId(device.productId));
        }
        if (!device.serialNumber.isEmpty()) {
            parts << QStringLiteral("serial number ") + device.serialNumber;
        }
        // The COM names column is never left out, so each line ends with the names or "no COM
        // name".
        parts << (device.comNames.isEmpty() ? QStringLiteral("no COM name")
                                            : device.comNames.join(QStringLiteral(", ")));
        text += parts.join(QStringLiteral("  ")) + QLatin1Char('\n');
    }
    return text;
}

QJsonObject SerialDeviceEvent(const SerialDevice& device) {
    return {{QStringLiteral("event"), QStringLiteral("port")},
            {QStringLiteral("path"), device.path},
            {QStringLiteral("description"), device.description},
            {QStringLiteral("manufacturer"), device.manufacturer},
            {QStringLiteral("vendor_id"), UsbId(device.vendorId)},
            {QStringLiteral("product_id"), UsbId(device.productId)},
            {QStringLiteral("serial_number"), device.serialNumber},
            {QStringLiteral("com"), QJsonArray::fromStringList(device.comNames)}};
}
