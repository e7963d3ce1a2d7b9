#pragma once

#include <stdexcept>

// The errors of the hash and cipher classes. Each one is internal misuse (a cipher used before its key is
// set, a key of a size the cipher cannot take); none is meant for the operator.

class EHashError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ECipherError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A block cipher's own errors are cipher errors too, so one handler catches both.
class EBlockCipherError : public ECipherError {
public:
    using ECipherError::ECipherError;
};

namespace cipher_messages {

inline constexpr const char* kHashNotInitialized = "Hash not initialized";
inline constexpr const char* kInvalidKeySize = "Invalid key size";
inline constexpr const char* kDigestAllocation = "Unable to allocate sufficient memory for hash digest";
inline constexpr const char* kCipherNotInitialized = "Cipher not initialized";

} // namespace cipher_messages
