#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_targets.h"

#include "protocol/telegram.h"
#include "protocol/wire_trace.h"

namespace {

bool Within(std::span<const std::uint8_t> part, std::span<const std::uint8_t> whole) {
    return part.empty() ||
           (part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size());
}

} // namespace

// A decoder reads only the bytes a telegram carries: the data it hands out lies inside the input.
int FuzzTelegramDecoders(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    if (const auto memory = DecodeMemoryTelegram(bytes)) {
        KDT_FUZZ_CHECK(Within(memory->data, bytes));
    }
    if (const auto parameter = DecodeParameterTelegram(bytes)) {
        KDT_FUZZ_CHECK(Within(parameter->data, bytes));
        KDT_FUZZ_CHECK(parameter->data.size() <= parameter->e);
    }
    IsMemoryPrompt(bytes);
    KDT_FUZZ_CHECK(!TWireTrace::Describe(bytes, size % 2 == 0).isEmpty());
    return 0;
}
