/*
 * Collects bus bytes into telegrams that pass their checks. Each Feed appends the new bytes, then
 * keeps hunting a start byte, checking the header sum and then the block sum, until the buffered
 * bytes run short. The consumed prefix is erased in one step at the end.
 */
#include "simulator/telegram_assembler.h"

#include <algorithm>

std::vector<TelegramBytes> TelegramAssembler::Feed(std::span<const std::uint8_t> bytes) {
    pending_.insert(pending_.end(), bytes.begin(), bytes.end());
    std::vector<TelegramBytes> complete;
    std::size_t used = 0;
    for (;;) {
        // Everything skipped before the next start byte counts as discarded, and used moves past
        // it.
        const auto start = std::find_if(pending_.begin() + static_cast<std::ptrdiff_t>(used), pending_.end(),
                                        IsTelegramStart);
        const auto at = static_cast<std::size_t>(start - pending_.begin());
        discarded_ += at - used;
        used = at;
        const std::span<const std::uint8_t> rest = std::span(pending_).subspan(used);
        if (rest.empty()) {
            break;
        }
        const std::size_t headerLength = HeaderLength(rest[0]);
        if (rest.size() < headerLength) {
            break;
        }
        if (!SumsToZero(rest.first(headerLength))) {
            ++discarded_;
            ++used;
            continue;
        }
        const std::size_t blockLength = BlockLength(rest.first(headerLength));
        // The header's sum is checked first because only then is its length trusted to size the
        // block.
        if (rest.size() < headerLength + blockLength) {
            break;
        }
        if (!SumsToZero(rest.subspan(headerLength, blockLength))) {
            ++discarded_;
            ++used;
            continue;
        }
        complete.emplace_back(rest.begin(),
                              rest.begin() + static_cast<std::ptrdiff_t>(headerLength + blockLength));
        used += headerLength + blockLength;
    }
    // After the loop, what remains is either empty or begins at a start byte whose telegram is
    // still incomplete.
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(used));
    return complete;
}
