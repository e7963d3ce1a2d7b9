#pragma once

#include "serial/port_backend.h"

#include <QSerialPort>

// A real serial port (or pseudo-terminal) through QSerialPort, used synchronously: the component polls it
// and writes with its own time-out. The event loop's ready-read signal, and the resource error of a port
// that went away, tell the component to poll at once; its slow watch poll still finds what they miss.
class QSerialPortBackend final : public PortBackend {
public:
    explicit QSerialPortBackend(const QString& systemPath);

    bool Open() override;
    void Close() override;
    PortOpenError OpenError() const override { return openError_; }
    QString OpenErrorText() const override { return openErrorText_; }

    bool ApplySettings(const PortLineSettings& settings) override;
    bool Flush(bool input, bool output) override;

    std::int64_t BytesWaiting() override;
    std::int64_t OutputQueued() override;
    std::int64_t Read(std::uint8_t* into, std::int64_t maxSize) override;
    std::int64_t Write(const std::uint8_t* data, std::int64_t size) override;

    bool SetDtr(bool on) override;
    bool SetRts(bool on) override;
    TLineStatus ModemLines() override;
    std::intptr_t Handle() const override;
    void SetArrivalHandler(std::function<void()> handler) override;
    bool ReportsArrivals() const override { return true; }
    bool Lost() const override { return lost_; }

private:
    void ClassifyOpenFailure();
    void OnError(QSerialPort::SerialPortError error);
    bool HungUp() const;

    QSerialPort port_;
    PortOpenError openError_ = PortOpenError::None;
    QString openErrorText_;
    bool lost_ = false;
    std::function<void()> arrival_;
};
