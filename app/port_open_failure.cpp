/*
 * Picks the status-panel text for a failed port open by error kind, filling in the port as
 * "COM<n>" and the device path it was looked for at.
 */
#include "app/port_open_failure.h"

#include "app/main_window_texts.h"

QString PortOpenFailureText(PortOpenError error, int portNumber, const QString& devicePath) {
    const QString port = QStringLiteral("COM%1").arg(portNumber);
    switch (error) {
    case PortOpenError::NoSuchDevice:
        return main_texts::kPortMissing.arg(port, devicePath);
    case PortOpenError::Busy:
        return main_texts::kPortBusy.arg(port, devicePath);
    case PortOpenError::PermissionDenied:
        return main_texts::kPortForbidden.arg(port, devicePath);
    // None and Other fall through to the generic "cannot open" text below.
    case PortOpenError::None:
    case PortOpenError::Other:
        break;
    }
    return main_texts::kPortFailed.arg(port, devicePath);
}
