#include "modem/at_reply.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace {

// "CONNECT" and the one separator before the speed.
constexpr qsizetype kSpeedOffset = 8;

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

ClassifiedModemOutput ClassifyModemOutput(const QByteArray& output) {
    if (output.contains(at_reply::kOk)) {
        return {at_reply::kOk, {}};
    }
    const qsizetype connect = output.indexOf(at_reply::kConnect);
    if (connect >= 0) {
        // The speed may not have arrived yet: the text then starts past the end and is empty.
        const qsizetype from = std::min(connect + kSpeedOffset, output.size());
        return {at_reply::kConnect, output.mid(from)};
    }
    if (output.contains(at_reply::kError)) {
        return {at_reply::kError, {}};
    }
    return {};
}

std::uint32_t LeadingNumber(const QByteArray& text) {
    if (text.isEmpty() || std::all_of(text.begin(), text.end(), IsDigit)) {
        throw std::invalid_argument("no complete number at the start of the text");
    }
    const auto end = std::find_if_not(text.begin(), text.end(), IsDigit);
    const QByteArray digits(text.constData(), end - text.begin());
    bool fits = false;
    const int value = digits.toInt(&fits);
    return fits ? static_cast<std::uint32_t>(value) : 0;
}

std::optional<std::uint32_t> ConnectSpeedOf(const QByteArray& afterConnect) {
    if (afterConnect.isEmpty()) {
        return std::nullopt;
    }
    return LeadingNumber(afterConnect.chopped(1));
}
