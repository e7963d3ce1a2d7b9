#pragma once

#include "protocol/telegram.h"

#include <cstdint>
#include <span>
#include <vector>

// The receiving half of a device's line interface: turns the byte stream on the bus into checked telegrams.
// Three steps, each knowing how many bytes it still needs: hunt for a start byte, take the header and check
// its sum, take the block and check that. A failed check gives up only the start byte and hunts again in
// the bytes behind it, so a real telegram that was hidden in what looked like a header is still found.
// The destination is not examined here: every device on the bus hears every telegram and picks its own.
class TelegramAssembler {
public:
    // Appends the bytes and returns the telegrams they completed, in order. Between calls at most one
    // incomplete telegram is kept, beginning with its start byte.
    std::vector<TelegramBytes> Feed(std::span<const std::uint8_t> bytes);

    // Forgets a partial telegram, as a receiver does when its line goes down.
    void Reset() { pending_.clear(); }

    // Bytes given up so far as garbage or as the start of a damaged telegram.
    std::uint64_t DiscardedBytes() const { return discarded_; }

private:
    std::vector<std::uint8_t> pending_;
    std::uint64_t discarded_ = 0;
};
