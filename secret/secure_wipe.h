#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>

// Key material is overwritten with 0xFF before it is released. The writes go through a volatile pointer so
// that the compiler cannot drop them as stores to memory that is about to die.
inline void WipeBytes(std::span<std::uint8_t> bytes) {
    volatile std::uint8_t* p = bytes.data();
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        p[i] = 0xFF;
    }
}

// For plain arrays and structs of key material.
template <class T>
requires std::is_trivially_copyable_v<T>
void WipeObject(T& object) {
    WipeBytes({reinterpret_cast<std::uint8_t*>(&object), sizeof(T)});
}
