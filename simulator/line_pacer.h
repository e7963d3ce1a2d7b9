#pragma once

#include "serial/millisecond_clock.h"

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
// while the line is busy queue behind those already on it.
class LinePacer {
public:
    static constexpr std::int64_t kBitsPerByte = 10;

    explicit LinePacer(const MillisecondClock& clock) : clock_(clock), anchor_(clock.Now()) {}

    // 0 makes the line instant.
    void SetBaud(std::uint32_t baud);
    void Push(std::span<const std::uint8_t> bytes);
    // Bytes through by now.
    std::size_t Ready();
    std::vector<std::uint8_t> Take(std::size_t maxSize);
    // Bytes pushed and not yet taken, through or not.
    std::size_t Queued() const { return bytes_.size(); }
    // Milliseconds on the clock until the next byte not yet taken is through: 0 when it is through already
    // (it came through after its taker last looked, and a wake for it must not be lost), nothing when no
    // byte waits.
    std::optional<std::uint32_t> MsUntilNextThrough() const;
    // Milliseconds until the last byte pushed is through; nothing when every byte pushed is through.
    std::optional<std::uint32_t> MsUntilAllThrough() const;
    // Drops every byte not yet taken; the line is free again.
    void Clear();

private:
    struct Byte {
        std::int64_t dueNs;
        std::uint8_t value;
    };

    std::int64_t NowNs() const;
    std::optional<std::uint32_t> MsUntil(std::int64_t dueNs) const;

    const MillisecondClock& clock_;
    std::int64_t byteNs_ = 0;
    // Times count from an anchor that moves up whenever nothing is queued, so they stay small however long
    // the program runs.
    MsTime anchor_;
    std::int64_t lineFreeNs_ = 0;
    std::deque<Byte> bytes_;
};
