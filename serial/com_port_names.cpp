/*
 * Converts between COM port numbers and names and picks the device path a COM name opens by
 * default; any other name passes through unchanged.
 */
#include "serial/com_port_names.h"

#include <QRegularExpression>

QString ComPortName(int number) {
    return QStringLiteral("\\\\.\\COM%1").arg(number);
}

int ComNumberOf(const QString& portName) {
    // The prefix is optional, case does not matter and one to three digits are taken: "com7" gives
    // 7, and "COM0" also gives 0.
    static const QRegularExpression pattern(QStringLiteral(R"(^(?:\\\\\.\\)?COM([0-9]{1,3})$)"),
                                            QRegularExpression::CaseInsensitiveOption);
    const auto match = pattern.match(portName);
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

QString DefaultComDevicePath(int number) {
#ifdef Q_OS_WIN
    return ComPortName(number);
#else
    // COM1 maps to /dev/ttyS0.
    return QStringLiteral("/dev/ttyS%1").arg(number - 1);
#endif
}

QString DefaultSystemPortPath(const QString& portName) {
    const int number = ComNumberOf(portName);
    // A 0 result, from COM0 or a non-COM name, keeps the name as it stands.
    return number > 0 ? DefaultComDevicePath(number) : portName;
}
