/*
 * Shared THash helpers: AddText passes a QByteArray's raw bytes to AddBytes, and RequireStarted
 * guards use before Start.
 */
#include "secret/hash.h"

#include "secret/cipher_errors.h"

void THash::AddText(const QByteArray& text) {
    AddBytes(
        {reinterpret_cast<const std::uint8_t*>(text.constData()), static_cast<std::size_t>(text.size())});
}

void THash::RequireStarted() const {
    if (!initialized_) {
        throw EHashError(cipher_messages::kHashNotInitialized);
    }
}
