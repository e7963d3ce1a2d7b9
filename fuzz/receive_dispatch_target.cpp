#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_targets.h"

#include "protocol/receive_dispatch.h"

#include <vector>

namespace {

using Telegrams = std::vector<std::vector<std::uint8_t>>;

// Every telegram routed, whatever the sender.
Telegrams Route(std::span<const std::uint8_t> bytes, std::size_t chunk) {
    TKomunikace engine;
    TReceiveDispatch dispatch(engine);
    Telegrams routed;
    const auto keep = [&routed](std::span<const std::uint8_t> t) { routed.emplace_back(t.begin(), t.end()); };
    dispatch.SetControllerReplyHandler(keep);
    dispatch.SetExpanderReplyHandler(keep);
    dispatch.SetParameterReplyHandler(keep);
    for (std::size_t at = 0; at < bytes.size(); at += chunk) {
        const std::size_t n = std::min(chunk, bytes.size() - at);
        dispatch.TelegramReceiveData(nullptr, bytes.data() + at, static_cast<std::uint32_t>(n));
    }
    return routed;
}

} // namespace

// The first byte picks a chunk size; the rest is the line. However the bytes are cut into chunks, the same
// telegrams come out, and each is a whole checked telegram.
int FuzzReceiveDispatch(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    const std::size_t chunk = data[0] % 16 + 1;
    const std::span<const std::uint8_t> line(data + 1, size - 1);
    const Telegrams whole = Route(line, line.size() + 1);
    KDT_FUZZ_CHECK(Route(line, chunk) == whole);
    for (const auto& t : whole) {
        KDT_FUZZ_CHECK(t.size() >= 7 && IsTelegramStart(t[0]) && IsToolDestination(t[1]));
        const std::size_t header = HeaderLength(t[0]);
        KDT_FUZZ_CHECK(SumsToZero(std::span(t).first(header)));
        KDT_FUZZ_CHECK(header + BlockLength(std::span(t).first(header)) == t.size());
    }
    return 0;
}
