#pragma once

#include "serial/serial_types.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

// Line settings as the port component hands them to a backend in one piece.
struct PortLineSettings {
    std::uint32_t baudRate = 9600;
    TDataBits dataBits = db8BITS;
    TParity parity = ptNONE;
    TStopBits stopBits = sb1BITS;
    THwFlowControl hwFlow = hfNONERTSON;
    TSwFlowControl swFlow = sfNONE;
    bool dtrOnOpen = true;
    std::uint32_t inQueueSize = 2048;
    std::uint32_t outQueueSize = 2048;
};

// Why a port did not open, so the window can tell the operator what to do about it.
enum class PortOpenError { None, NoSuchDevice, Busy, PermissionDenied, Other };

// What the serial port component needs of a port: the Win32 serial calls it was written against, reduced to
// one small table of operations. QSerialPortBackend drives real ports; the simulator puts the device family
// behind the same interface.
class PortBackend {
public:
    virtual ~PortBackend() = default;

    virtual bool Open() = 0;
    virtual void Close() = 0;
    virtual PortOpenError OpenError() const = 0;
    virtual QString OpenErrorText() const = 0;

    virtual bool ApplySettings(const PortLineSettings& settings) = 0;
    virtual bool Flush(bool input, bool output) = 0;

    // Bytes received and not yet read.
    virtual std::int64_t BytesWaiting() = 0;
    // Bytes accepted by Write and not yet on the line: in the backend's own buffer or in the system's
    // output queue.
    virtual std::int64_t OutputQueued() = 0;
    virtual std::int64_t Read(std::uint8_t* into, std::int64_t maxSize) = 0;
    // Accepts what fits now and returns the count; never blocks for more than a few milliseconds.
    virtual std::int64_t Write(const std::uint8_t* data, std::int64_t size) = 0;

    virtual bool SetDtr(bool on) = 0;
    virtual bool SetRts(bool on) = 0;
    // CTS, DSR, RING and CD as TLineStatus bits; 0 when they cannot be read.
    virtual TLineStatus ModemLines() = 0;
    // The system handle of the open port, or -1.
    virtual std::intptr_t Handle() const = 0;

    // True once the port has gone from under the component: the device was removed (a USB adapter pulled)
    // or, on a pseudo-terminal, the other end closed. Nothing passes any more; the component closes it.
    virtual bool Lost() const { return false; }

    // Called on the owner's thread, possibly from inside another call on the backend, whenever received
    // bytes may be waiting, so they are read as they arrive rather than at the next poll. A backend that
    // cannot tell never calls it; the component's polling still finds its bytes.
    virtual void SetArrivalHandler(std::function<void()> handler) { static_cast<void>(handler); }
    // True when the arrival handler is called for every arrival and also when the port is lost, so that a
    // poll only has to catch what slips past: the component then polls at a walk and the program costs next
    // to nothing while the line is quiet.
    virtual bool ReportsArrivals() const { return false; }
};

// Makes the backend for a port name (the component's PortName). Called on every Connect.
using PortBackendFactory = std::function<std::unique_ptr<PortBackend>(const QString& portName)>;
