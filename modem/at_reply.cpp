#include "modem/at_reply.h"

#include <algorithm>

namespace {

// Far longer than any result code: a longer line is something else (noise, an echo), and keeping it whole
// would let a modem that never ends its lines grow the reader without bound.
constexpr qsizetype kLongestLine = 80;

bool IsLineEnd(char c) {
    return c == '\r' || c == '\n';
}

bool IsLetter(char c) {
    return c >= 'A' && c <= 'Z';
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The decimal number the text starts with once blanks are skipped; 0 when there is none or it does not fit.
std::uint32_t SpeedIn(QByteArrayView text) {
    text = text.trimmed();
    const auto end = std::find_if_not(text.begin(), text.end(), IsDigit);
    bool fits = false;
    const std::uint32_t speed = text.first(end - text.begin()).toUInt(&fits);
    return fits ? speed : 0;
}

} // namespace

std::optional<ResultCode> ResultCodeOf(QByteArrayView line) {
    const QByteArray text = line.trimmed().toByteArray().toUpper();
    for (const QByteArray& code : {at_reply::kOk, at_reply::kError, at_reply::kBusy, at_reply::kNoCarrier,
                                   at_reply::kNoDialtone, at_reply::kNoAnswer}) {
        if (text == code) {
            return ResultCode{code, 0};
        }
    }
    // "CONNECT", "CONNECT 9600", "CONNECT 2400/ARQ", but not a longer word that starts alike.
    if (text.startsWith(at_reply::kConnect) &&
        (text.size() == at_reply::kConnect.size() || !IsLetter(text.at(at_reply::kConnect.size())))) {
        return ResultCode{at_reply::kConnect,
                          SpeedIn(QByteArrayView(text).sliced(at_reply::kConnect.size()))};
    }
    return std::nullopt;
}

std::optional<ResultCode> ResultCodeReader::Feed(QByteArrayView output) {
    std::optional<ResultCode> first;
    for (const char c : output) {
        if (!IsLineEnd(c)) {
            if (line_.size() < kLongestLine) {
                line_.append(c);
            } else {
                overlong_ = true;
            }
            continue;
        }
        if (!first && !overlong_) {
            first = ResultCodeOf(line_);
        }
        Clear();
    }
    return first;
}

void ResultCodeReader::Clear() {
    line_.clear();
    overlong_ = false;
}
