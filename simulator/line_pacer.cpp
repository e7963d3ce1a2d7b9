#include "simulator/line_pacer.h"

#include <algorithm>

namespace {

constexpr std::int64_t kNsPerSecond = 1'000'000'000;
constexpr std::int64_t kNsPerMs = 1'000'000;
constexpr std::int64_t kNsPerUs = 1'000;
// Past this span from the anchor the microsecond reading may have wrapped (after 71.6 minutes) while the
// millisecond one has not; nothing queued that long needs finer than a millisecond.
constexpr std::uint32_t kFineSpanMs = 30 * 60 * 1000;
// The earliest an entry time can lie before now: half the microsecond reading's wrap.
constexpr std::int64_t kEarliestEntryNs = (std::int64_t{1} << 31) * kNsPerUs;

} // namespace

LinePacer::LinePacer(const MillisecondClock& clock)
    : clock_(clock), anchorMs_(clock.Now()), anchorUs_(clock.NowUs()), lineFreeNs_(-kEarliestEntryNs) {}

void LinePacer::SetBaud(std::uint32_t baud) {
    byteNs_ = baud == 0 ? 0 : kBitsPerByte * kNsPerSecond / baud;
}

std::int64_t LinePacer::NowNs() const {
    const std::uint32_t sinceMs = MsElapsed(anchorMs_, clock_.Now());
    if (sinceMs >= kFineSpanMs) {
        return static_cast<std::int64_t>(sinceMs) * kNsPerMs;
    }
    return static_cast<std::int64_t>(UsElapsed(anchorUs_, clock_.NowUs())) * kNsPerUs;
}

// A reading ahead of now counts as now: nothing is handed on before it came through. Readings further apart
// than half the microseconds' wrap (35 minutes) cannot be told apart, but nothing waits that long to be
// handed on except bytes long through, for which any time past, or now, is as good.
std::int64_t LinePacer::NsOf(UsTime reading) const {
    const UsTime now = clock_.NowUs();
    if (!UsReached(now, reading)) {
        return NowNs();
    }
    return NowNs() - static_cast<std::int64_t>(UsElapsed(reading, now)) * kNsPerUs;
}

// Rounded up to the microsecond: a byte is never passed on as through before it is.
UsTime LinePacer::ReadingOf(std::int64_t ns) const {
    const std::int64_t us = ns >= 0 ? (ns + kNsPerUs - 1) / kNsPerUs : ns / kNsPerUs;
    return anchorUs_ + static_cast<UsTime>(us);
}

void LinePacer::AnchorIfIdle() {
    if (!bytes_.empty()) {
        return;
    }
    lineFreeNs_ = std::max(lineFreeNs_ - NowNs(), -kEarliestEntryNs);
    anchorMs_ = clock_.Now();
    anchorUs_ = clock_.NowUs();
}

void LinePacer::Enter(std::uint8_t value, std::int64_t enteredNs) {
    lineFreeNs_ = std::max(lineFreeNs_, enteredNs) + byteNs_;
    bytes_.push_back({lineFreeNs_, value});
}

void LinePacer::Push(std::span<const std::uint8_t> bytes) {
    AnchorIfIdle();
    const std::int64_t now = NowNs();
    for (std::uint8_t value : bytes) {
        Enter(value, now);
    }
}

void LinePacer::Push(std::span<const std::uint8_t> bytes, UsTime enteredAt) {
    AnchorIfIdle();
    const std::int64_t entered = NsOf(enteredAt);
    for (std::uint8_t value : bytes) {
        Enter(value, entered);
    }
}

void LinePacer::Push(std::span<const TimedByte> bytes) {
    AnchorIfIdle();
    for (const TimedByte& byte : bytes) {
        Enter(byte.value, NsOf(byte.at));
    }
}

std::size_t LinePacer::Ready() {
    const std::int64_t now = NowNs();
    const auto firstNotThrough =
        std::ranges::find_if(bytes_, [now](const Byte& byte) { return byte.dueNs > now; });
    return static_cast<std::size_t>(firstNotThrough - bytes_.begin());
}

std::vector<std::uint8_t> LinePacer::Take(std::size_t maxSize) {
    return ValuesOf(TakeTimed(maxSize));
}

std::vector<TimedByte> LinePacer::TakeTimed(std::size_t maxSize) {
    const std::size_t count = std::min(maxSize, Ready());
    std::vector<TimedByte> taken;
    taken.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        taken.push_back({bytes_.front().value, ReadingOf(bytes_.front().dueNs)});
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
