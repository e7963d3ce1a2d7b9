// One libFuzzer program per target: KDT_FUZZ_TARGET names the target function.
#include "fuzz/fuzz_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return KDT_FUZZ_TARGET(data, size);
}
