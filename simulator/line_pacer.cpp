#include "simulator/line_pacer.h"

#include <algorithm>

namespace {

constexpr std::int64_t kNsPerSecond = 1'000'000'000;
constexpr std::int64_t kNsPerMs = 1'000'000;

} // namespace

void LinePacer::SetBaud(std::uint32_t baud) {
    byteNs_ = baud == 0 ? 0 : kBitsPerByte * kNsPerSecond / baud;
}

std::int64_t LinePacer::NowNs() const {
    return static_cast<std::int64_t>(MsElapsed(anchor_, clock_.Now())) * kNsPerMs;
}

void LinePacer::Push(std::span<const std::uint8_t> bytes) {
    if (bytes_.empty()) {
        lineFreeNs_ = std::max<std::int64_t>(lineFreeNs_ - NowNs(), 0);
        anchor_ = clock_.Now();
    }
    std::int64_t due = std::max(lineFreeNs_, NowNs());
    for (std::uint8_t value : bytes) {
        due += byteNs_;
        bytes_.push_back({due, value});
    }
    lineFreeNs_ = due;
}

std::size_t LinePacer::Ready() {
    const std::int64_t now = NowNs();
    const auto firstNotThrough =
        std::ranges::find_if(bytes_, [now](const Byte& byte) { return byte.dueNs > now; });
    return static_cast<std::size_t>(firstNotThrough - bytes_.begin());
}

std::vector<std::uint8_t> LinePacer::Take(std::size_t maxSize) {
    const std::size_t count = std::min(maxSize, Ready());
    std::vector<std::uint8_t> taken;
    taken.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        taken.push_back(bytes_.front().value);
        bytes_.pop_front();
    }
    return taken;
}

std::optional<std::uint32_t> LinePacer::MsUntilNextThrough() const {
    if (bytes_.empty()) {
        return std::nullopt;
    }
    return MsUntil(bytes_.front().dueNs).value_or(0);
}

std::optional<std::uint32_t> LinePacer::MsUntilAllThrough() const {
    return bytes_.empty() ? std::nullopt : MsUntil(bytes_.back().dueNs);
}

std::optional<std::uint32_t> LinePacer::MsUntil(std::int64_t dueNs) const {
    const std::int64_t left = dueNs - NowNs();
    if (left <= 0) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>((left + kNsPerMs - 1) / kNsPerMs);
}

void LinePacer::Clear() {
    bytes_.clear();
    lineFreeNs_ = NowNs();
}
