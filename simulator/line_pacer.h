#pragma once

#include "serial/millisecond_clock.h"
#include "simulator/timed_byte.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <vector>

enum class LinePacing {
    // Bytes reach the other end as soon as they are handed over: tests run at full speed, and what a
    // reply's timing depends on is the line's own clock.
    Instant,
    // Bytes cross at the rate of each leg, 10 bits a byte, both ways, against the line's clock: between
    // the PC and whatever its port is plugged into at the port's bit rate, across a modem connection at
    // the speed the modems connected at.
    LineRate,
};

// One direction of a serial line: bytes cross it one after another, 10 bit times each (start bit, eight
// data bits, stop bit), and a byte can be taken at the far end once its stop bit is through. Bytes pushed
// while the line is busy queue behind those already on it. Times are kept to the microsecond of the clock.
class LinePacer {
public:
    static constexpr std::int64_t kBitsPerByte = 10;

    explicit LinePacer(const MillisecondClock& clock);

    // 0 makes the line instant.
    void SetBaud(std::uint32_t baud);
    // Bytes handed to the line now.
    void Push(std::span<const std::uint8_t> bytes);
    // Bytes handed to the line at `enteredAt`, a reading of the clock at or before now (one later counts as
    // now): they cross from then, or from when the line is free, however late they are pushed.
    void Push(std::span<const std::uint8_t> bytes, UsTime enteredAt);
    // Each byte handed to the line at its own time, as it came through the leg before this one.
    void Push(std::span<const TimedByte> bytes);
    // Bytes through by now.
    std::size_t Ready();
    std::vector<std::uint8_t> Take(std::size_t maxSize);
    // The same, each byte with the moment it came through.
    std::vector<TimedByte> TakeTimed(std::size_t maxSize);
    // Bytes pushed and not yet taken, through or not.
    std::size_t Queued() const { return bytes_.size(); }
    // Milliseconds on the clock until the next byte not yet taken is through, rounded up so a wake then
    // finds it through: 0 when it is through already (it came through after its taker last looked, and a
    // wake for it must not be lost), nothing when no byte waits.
    std::optional<std::uint32_t> MsUntilNextThrough() const;
    // Milliseconds until the last byte pushed is through, rounded up; nothing when every byte pushed is
    // through.
    std::optional<std::uint32_t> MsUntilAllThrough() const;
    // Drops every byte not yet taken; the line is free again.
    void Clear();

private:
    struct Byte {
        std::int64_t dueNs;
        std::uint8_t value;
    };

    std::int64_t NowNs() const;
    std::int64_t NsOf(UsTime reading) const;
    UsTime ReadingOf(std::int64_t ns) const;
    void Enter(std::uint8_t value, std::int64_t enteredNs);
    void AnchorIfIdle();
    std::optional<std::uint32_t> MsUntil(std::int64_t dueNs) const;

    const MillisecondClock& clock_;
    std::int64_t byteNs_ = 0;
    // Times count from an anchor that moves up whenever nothing is queued, so they stay small however long
    // the program runs. Both readings of the anchor are kept: the microseconds for the times near it, the
    // milliseconds to tell when the microseconds may have wrapped.
    MsTime anchorMs_;
    UsTime anchorUs_;
    // When the last byte pushed is through; a line never used has been free as long as an entry time can
    // reach back.
    std::int64_t lineFreeNs_;
    std::deque<Byte> bytes_;
};
