/*
 * Writes a first-start INI file only when none exists yet: a [Porty] section whose COM entries are
 * all commented out, with one line for each serial port the system lists, numbered from COM1, and
 * then two commented simulator entries on the next free numbers. The file is created owner-only
 * and written in the local 8-bit encoding with CR LF line ends.
 */
#include "ports/first_start_configuration.h"

#include <QFile>
#include <QSerialPortInfo>

bool WriteFirstStartConfiguration(const QString& iniFile) {
    if (QFile::exists(iniFile)) {
        return true;
    }
    QStringList lines{
        QStringLiteral("[Porty]"),
        QStringLiteral("; COM<n> without an entry opens /dev/ttyS<n-1>. To map a COM name, remove the ';'."),
    };
    int com = 1;
    for (const QSerialPortInfo& port : QSerialPortInfo::availablePorts()) {
        lines << QStringLiteral(";COM%1=%2").arg(com++).arg(port.systemLocation());
    }
    // com still at 1 means the loop found no port, so an example line is added and the simulator
    // entries take COM1 and COM2; with two ports they would take COM3 and COM4.
    if (com == 1) {
        lines << QStringLiteral("; no serial device was present at the first start; for example:")
              << QStringLiteral(";COM1=/dev/ttyUSB0");
    }
    lines << QStringLiteral(
                 "; the simulated devices, directly and behind a simulated modem, to try the tool:")
          << QStringLiteral(";COM%1=simulator").arg(com)
          << QStringLiteral(";COM%1=simulator-modem").arg(com + 1);

    QFile file(iniFile);
    // NewOnly fails if the file appeared after the exists check, so an existing file is never
    // overwritten.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        return false;
    }
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QByteArray text = (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toLocal8Bit();
    // True only when every byte was written and flushed.
    return file.write(text) == text.size() && file.flush();
}
