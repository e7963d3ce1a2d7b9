#include "serial/qserialport_backend.h"

#include <QFileInfo>

#include <utility>

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace {

// One write call may wait this long for the line to take bytes, as the platform's write constant did.
constexpr int kWriteSliceMs = 10;

QSerialPort::Parity ToQt(TParity parity) {
    switch (parity) {
    case ptODD:
        return QSerialPort::OddParity;
    case ptEVEN:
        return QSerialPort::EvenParity;
    case ptMARK:
        return QSerialPort::MarkParity;
    case ptSPACE:
        return QSerialPort::SpaceParity;
    case ptNONE:
        break;
    }
    return QSerialPort::NoParity;
}

QSerialPort::StopBits ToQt(TStopBits stopBits) {
    switch (stopBits) {
    case sb1HALFBITS:
        return QSerialPort::OneAndHalfStop;
    case sb2BITS:
        return QSerialPort::TwoStop;
    case sb1BITS:
        break;
    }
    return QSerialPort::OneStop;
}

// Bytes the system still holds for the line. QSerialPort's own count ends where the driver's queue begins,
// and a write returns long before its last byte has left the wire.
std::int64_t SystemOutputQueued(decltype(std::declval<QSerialPort>().handle()) handle) {
#ifdef Q_OS_WIN
    COMSTAT status{};
    DWORD errors = 0;
    return ClearCommError(handle, &errors, &status) ? static_cast<std::int64_t>(status.cbOutQue) : 0;
#else
    int queued = 0;
    if (::ioctl(handle, TIOCOUTQ, &queued) != 0) {
        queued = 0;
    }
#ifdef TIOCSERGETLSR
    // A UART's transmit FIFO is not counted in the queue: until its transmitter reports empty, at least one
    // byte is still on its way. Ports that cannot say (USB adapters, pseudo-terminals) refuse the call.
    unsigned int lineStatus = 0;
    if (queued == 0 && ::ioctl(handle, TIOCSERGETLSR, &lineStatus) == 0 && (lineStatus & TIOCSER_TEMT) == 0) {
        queued = 1;
    }
#endif
    return queued;
#endif
}

} // namespace

QSerialPortBackend::QSerialPortBackend(const QString& systemPath) {
    port_.setPortName(systemPath);
    QObject::connect(&port_, &QSerialPort::errorOccurred, &port_,
                     [this](QSerialPort::SerialPortError error) { OnError(error); });
}

// A port whose device is gone reports a resource error on every read and write, and its notifiers fire
// without end while it stays open: it is closed at once (after the signal's emitter has returned), and the
// component is told to poll, which finds it lost.
void QSerialPortBackend::OnError(QSerialPort::SerialPortError error) {
    if (error != QSerialPort::ResourceError || lost_ || !port_.isOpen()) {
        return;
    }
    lost_ = true;
    QMetaObject::invokeMethod(
        &port_, [this] { Close(); }, Qt::QueuedConnection);
    if (arrival_) {
        arrival_();
    }
}

bool QSerialPortBackend::Open() {
    lost_ = false;
    openError_ = PortOpenError::None;
    openErrorText_.clear();
    if (port_.open(QIODevice::ReadWrite)) {
        return true;
    }
    ClassifyOpenFailure();
    return false;
}

// QSerialPort reports a busy port and a forbidden one alike; the file's access rights tell them apart, and
// only the second can be mended by the operator (membership of the dialout group on Linux).
void QSerialPortBackend::ClassifyOpenFailure() {
    openErrorText_ = port_.errorString();
    const QString path = port_.portName();
    switch (port_.error()) {
    case QSerialPort::DeviceNotFoundError:
        openError_ = PortOpenError::NoSuchDevice;
        break;
    case QSerialPort::PermissionError: {
#ifdef Q_OS_WIN
        openError_ = PortOpenError::Busy;
#else
        const QByteArray local =
            QFile::encodeName(path.startsWith(QLatin1Char('/')) ? path : QStringLiteral("/dev/") + path);
        openError_ = ::access(local.constData(), R_OK | W_OK) == 0 ? PortOpenError::Busy
                                                                   : PortOpenError::PermissionDenied;
#endif
        break;
    }
    default:
        openError_ = QFileInfo::exists(path) || !path.startsWith(QLatin1Char('/'))
                         ? PortOpenError::Other
                         : PortOpenError::NoSuchDevice;
        break;
    }
}

void QSerialPortBackend::Close() {
    if (port_.isOpen()) {
        port_.close();
    }
}

bool QSerialPortBackend::ApplySettings(const PortLineSettings& s) {
    bool ok = port_.setBaudRate(static_cast<qint32>(s.baudRate));
    ok = port_.setDataBits(static_cast<QSerialPort::DataBits>(s.dataBits + 5)) && ok;
    ok = port_.setParity(ToQt(s.parity)) && ok;
    ok = port_.setStopBits(ToQt(s.stopBits)) && ok;
    if (s.hwFlow == hfRTSCTS) {
        ok = port_.setFlowControl(QSerialPort::HardwareControl) && ok;
    } else {
        ok = port_.setFlowControl(s.swFlow == sfXONXOFF ? QSerialPort::SoftwareControl
                                                        : QSerialPort::NoFlowControl) &&
             ok;
        // Modem-control lines are not there on every device (pseudo-terminals have none): a refusal here is
        // not a reason to give up the port.
        port_.setRequestToSend(s.hwFlow == hfNONERTSON);
        port_.setDataTerminalReady(s.dtrOnOpen);
        port_.clearError();
    }
    port_.setReadBufferSize(0);
    return ok;
}

bool QSerialPortBackend::Flush(bool input, bool output) {
    QSerialPort::Directions directions;
    if (input) {
        directions |= QSerialPort::Input;
    }
    if (output) {
        directions |= QSerialPort::Output;
    }
    return directions == QSerialPort::Directions() || port_.clear(directions);
}

std::int64_t QSerialPortBackend::BytesWaiting() {
    // Pull in whatever the kernel holds, so a poll sees every byte that arrived before it.
    port_.waitForReadyRead(0);
    port_.clearError();
    const std::int64_t waiting = port_.bytesAvailable();
    if (waiting == 0 && HungUp()) {
        OnError(QSerialPort::ResourceError);
    }
    return waiting;
}

// A line that only receives learns of its loss from the system alone: nothing it writes fails.
bool QSerialPortBackend::HungUp() const {
#ifdef Q_OS_WIN
    return false;
#else
    if (!port_.isOpen()) {
        return false;
    }
    pollfd descriptor{port_.handle(), 0, 0};
    return ::poll(&descriptor, 1, 0) > 0 && (descriptor.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
#endif
}

std::int64_t QSerialPortBackend::OutputQueued() {
    const std::int64_t buffered = port_.bytesToWrite();
    return port_.isOpen() ? buffered + SystemOutputQueued(port_.handle()) : buffered;
}

std::int64_t QSerialPortBackend::Read(std::uint8_t* into, std::int64_t maxSize) {
    return port_.read(reinterpret_cast<char*>(into), maxSize);
}

std::int64_t QSerialPortBackend::Write(const std::uint8_t* data, std::int64_t size) {
    const qint64 accepted = port_.write(reinterpret_cast<const char*>(data), size);
    if (port_.bytesToWrite() > 0) {
        port_.waitForBytesWritten(kWriteSliceMs);
        port_.clearError();
    }
    return accepted < 0 ? 0 : accepted;
}

bool QSerialPortBackend::SetDtr(bool on) {
    return port_.setDataTerminalReady(on);
}

bool QSerialPortBackend::SetRts(bool on) {
    return port_.setRequestToSend(on);
}

TLineStatus QSerialPortBackend::ModemLines() {
    const QSerialPort::PinoutSignals pins = port_.pinoutSignals();
    TLineStatus lines = 0;
    if (pins & QSerialPort::ClearToSendSignal) {
        lines |= lsCTS;
    }
    if (pins & QSerialPort::DataSetReadySignal) {
        lines |= lsDSR;
    }
    if (pins & QSerialPort::RingIndicatorSignal) {
        lines |= lsRING;
    }
    if (pins & QSerialPort::DataCarrierDetectSignal) {
        lines |= lsCD;
    }
    return lines;
}

void QSerialPortBackend::SetArrivalHandler(std::function<void()> handler) {
    QObject::disconnect(&port_, &QSerialPort::readyRead, nullptr, nullptr);
    arrival_ = std::move(handler);
    if (arrival_) {
        QObject::connect(&port_, &QSerialPort::readyRead, &port_, [this] { arrival_(); });
    }
}

std::intptr_t QSerialPortBackend::Handle() const {
    return port_.isOpen() ? static_cast<std::intptr_t>(port_.handle()) : -1;
}
