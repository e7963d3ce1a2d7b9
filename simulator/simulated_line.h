#pragma once

#include "serial/millisecond_clock.h"
#include "serial/port_backend.h"
#include "serial/serial_types.h"
#include "simulator/timed_byte.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// What a simulated serial port is plugged into: the device family directly, or a modem in front of it.
// Everything happens when it is asked: bytes the PC sends are handled as they are handed over, and what
// falls due with time (a late reply, a prompt, a dial outcome) is produced when the line is next looked
// at, against the line's clock. Single-threaded.
class SimulatedLine {
public:
    virtual ~SimulatedLine() = default;

    // The clock the whole simulated world runs on.
    virtual const MillisecondClock& Clock() const = 0;

    // The PC's port was set to these line settings.
    virtual void ApplyPortSettings(const PortLineSettings& settings) = 0;
    // Bytes from the PC that came through to this end at `cameThroughAt`, a reading of Clock() at or before
    // now: what they bring about (a reply, their way on across a modem link) is timed from then.
    virtual void ReceiveAt(std::span<const std::uint8_t> bytes, UsTime cameThroughAt) = 0;
    // Bytes from the PC, through just now.
    void Receive(std::span<const std::uint8_t> bytes) { ReceiveAt(bytes, Clock().NowUs()); }
    // Bytes for the PC that can be read now. A read never crosses the end of a piece the line sends
    // separately, so a caller that reads all it is offered gets one piece per read.
    virtual std::int64_t Available() = 0;
    // Up to `maxSize` of what Available offers, each byte with the moment it left this end for the PC: when a
    // device put it on the line, or when it came through the telephone line behind a modem.
    virtual std::vector<TimedByte> ReadTimed(std::int64_t maxSize) = 0;
    // The same without the times.
    std::int64_t Read(std::uint8_t* into, std::int64_t maxSize) {
        const std::vector<TimedByte> read = ReadTimed(maxSize);
        std::ranges::transform(read, into, &TimedByte::value);
        return static_cast<std::int64_t>(read.size());
    }
    // Milliseconds until the next thing the line holds falls due (a reply or prompt ready, bytes through, a
    // dial outcome), so a port can look again just then; nothing when nothing is pending.
    virtual std::optional<std::uint32_t> MsUntilDue() = 0;

    virtual void SetDtr(bool on) = 0;
    virtual void SetRts(bool on) = 0;
    // CTS, DSR, RING and CD as the PC's port sees them.
    virtual TLineStatus Lines() = 0;
};
