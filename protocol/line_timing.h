#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>

// How long telegrams take on the serial line, 10 bits a byte (start bit, eight data bits, stop bit). The
// engine paces itself by these: it repeats a telegram only once its answer could have come, and in
// reply-paced sending lets the line turn round before the next telegram.
namespace line_timing {

inline constexpr std::uint32_t kBitsPerByte = 10;

// Whole milliseconds that `bytes` take at `bitsPerSecond`, rounded up.
std::uint32_t WireMs(std::size_t bytes, std::uint32_t bitsPerSecond);

// The longest reply a request can draw. A memory request is answered by a memory telegram carrying at most
// the n bytes it names (a read brings them back, and a device may confirm a write with what it now holds),
// a parameter request by a parameter telegram carrying at most its entry's e bytes. For anything else, the
// longest telegram there is.
std::size_t LongestReplyLength(std::span<const std::uint8_t> request);

// From the start of a transmission until its answer must have been handled: the telegram (and its sync
// byte) and the longest reply on the wire, the device's turnaround and the PC's own latency, and through a
// relay (a modem pair) the time its buffers add. A repetition sent sooner could cross an answer already on
// its way.
std::uint32_t AnswerWindowMs(std::span<const std::uint8_t> telegram, std::uint32_t bitsPerSecond,
                             bool relayed);

// How long reply-paced sending waits after a reply before it transmits: three byte times, rounded up to
// the microsecond. Waited on the clock's microsecond reading: at 9600 bit/s whole milliseconds would make
// its 3.1 ms five.
std::chrono::microseconds TurnaroundGuard(std::uint32_t bitsPerSecond);

// The same guard counted in readings of the millisecond clock, two of which d apart may be as little as
// d - 1 ms apart in time: for what reckons in whole milliseconds.
std::uint32_t TurnaroundGuardMs(std::uint32_t bitsPerSecond);

} // namespace line_timing
