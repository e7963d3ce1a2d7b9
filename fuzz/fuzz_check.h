#pragma once

#include <cstdio>
#include <cstdlib>

// A property that must hold for every input: a fuzzer reports the abort with the input that caused it.
#define KDT_FUZZ_CHECK(condition)                                                                            \
    do {                                                                                                     \
        if (!(condition)) {                                                                                  \
            std::fprintf(stderr, "%s:%d: property failed: %s\n", __FILE__, __LINE__, #condition);            \
            std::abort();                                                                                    \
        }                                                                                                    \
    } while (false)
