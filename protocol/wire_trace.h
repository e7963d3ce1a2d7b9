#pragma once

#include "serial/millisecond_clock.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <span>

// Why a received reply moved nothing: no subsystem awaited any reply, or what they awaited was another.
enum class IgnoredReply { NothingAwaited, AnswersAnotherRequest };

// A developer's trace of the line, apart from the operator log: one line per telegram with the milliseconds
// since the trace began, the bytes in hex ("[..]" sent, "<..>" received) and what they say. A login's
// password and the check byte computed over it are never written. A reply that moved nothing is marked with
// the reason, so a run that stalls shows what came instead of what it waited for.
class TWireTrace {
public:
    TWireTrace(QString filePath, const MillisecondClock& clock);

    void Sent(std::span<const std::uint8_t> telegram);
    void Received(std::span<const std::uint8_t> telegram, std::optional<IgnoredReply> ignored = std::nullopt);

    // The line without its time: hex and summary.
    static QString Describe(std::span<const std::uint8_t> telegram, bool sent);

    const QString& FilePath() const { return filePath_; }

private:
    void Write(const QString& line);

    QString filePath_;
    const MillisecondClock& clock_;
    MsTime start_;
};
