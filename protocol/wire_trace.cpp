/*
 * Turns each telegram sent or received into one line of a trace file. Describe picks the decoder
 * by the start byte and builds a summary. It lists the bytes in hex, masking the data of a login
 * the tool sends. Sent and Received prefix the milliseconds since construction, and Received
 * appends the reason for an ignored reply. Write reopens the file in append mode for every line,
 * so nothing stays open between telegrams, and a line whose open fails is dropped silently.
 */
#include "protocol/wire_trace.h"

#include "protocol/telegram.h"

#include <QFile>

#include <utility>

namespace {

// On a parameter write the tool sends, these access bits mark the login whose data Describe hides.
constexpr std::uint8_t kLoginAccessBits = 2;
// Two characters, so a hidden byte takes the same width as a shown one.
constexpr char kHidden[] = "**";

// Zero-padded upper-case hex that never truncates: Hex(5, 6) gives 0x000005 and Hex(0x1234, 2)
// gives 0x1234.
QString Hex(std::uint32_t value, int digits) {
    return QStringLiteral("0x") +
           QString::number(value, 16).toUpper().rightJustified(digits, QLatin1Char('0'));
}

// The source as the telegram carries it: the tool's own addresses have bit 7 set, which a reply's decoding
// drops.
QString MemorySummary(const MemoryTelegramView& v, std::uint8_t source, std::uint8_t destination) {
    // The four-argument arg fills %1 to %4, and each later single arg fills the lowest marker
    // left: n, then the data size, then write or read, then the kind.
    return QStringLiteral("memory %1->%2 group %3 address %4 n %5 data %6 %7 kind %8")
        .arg(Hex(source, 2), Hex(destination, 2), Hex(v.group, 2), Hex(v.address, 6))
        .arg(v.n)
        .arg(v.data.size())
        .arg(v.dataFlag ? QStringLiteral("write") : QStringLiteral("read"))
        .arg(v.replyKind);
}

QString ParameterSummary(const ParameterTelegramView& v, std::uint8_t source, std::uint8_t destination) {
    if (v.IsPrompt()) {
        // A prompt's address and access bits are read as 0, so only the two endpoints are shown.
        return QStringLiteral("parameter %1->%2 prompt").arg(Hex(source, 2), Hex(destination, 2));
    }
    return QStringLiteral("parameter %1->%2 access %3 address %4 e %5 data %6 %7")
        .arg(Hex(source, 2), Hex(destination, 2))
        .arg(v.accessBits)
        .arg(Hex(v.address, 4))
        .arg(v.e)
        .arg(v.data.size())
        .arg(v.writeFlag ? QStringLiteral("write") : QStringLiteral("read"));
}

// What follows the line of a received telegram that moved nothing.
QString Mark(IgnoredReply ignored) {
    switch (ignored) {
    case IgnoredReply::NothingAwaited:
        return QStringLiteral(", ignored: nothing awaited");
    case IgnoredReply::AnswersAnotherRequest:
        return QStringLiteral(", ignored: answers another request");
    }
    // Reached only for a value outside the enumerators, which gets no mark.
    return {};
}

} // namespace

TWireTrace::TWireTrace(QString filePath, const MillisecondClock& clock)
    : filePath_(std::move(filePath)), clock_(clock), start_(clock.Now()) {}

QString TWireTrace::Describe(std::span<const std::uint8_t> telegram, bool sent) {
    // The password travels in the data of a login the tool sends; its block check is a sum over it.
    std::size_t hideFrom = telegram.size();
    // Stays "unknown" for an empty telegram, another start byte, or a telegram its decoder
    // refuses.
    QString summary = QStringLiteral("unknown");
    if (!telegram.empty() && telegram[0] == wire::kMemoryStart) {
        if (const auto v = DecodeMemoryTelegram(telegram)) {
            // The raw bytes 2 and 1 are passed so the tool's own source address keeps its bit 7.
            summary = MemorySummary(*v, telegram[2], telegram[1]);
        }
    } else if (!telegram.empty() && telegram[0] == wire::kParameterStart) {
        if (const auto v = DecodeParameterTelegram(telegram)) {
            summary = ParameterSummary(*v, telegram[2], telegram[1]);
            // Only telegrams the tool sends are masked, so a received reply is always listed in
            // full.
            if (sent && v->accessBits == kLoginAccessBits && v->writeFlag) {
                // Offset 8 is where the parameter data begins, so the password and every byte
                // after it, check included, print as "**".
                hideFrom = wire::kParameterHeaderLength + 3;
                summary += QStringLiteral(" ********");
            }
        }
    }
    QStringList bytes;
    for (std::size_t i = 0; i < telegram.size(); ++i) {
        // One byte becomes two upper-case hex digits, so 0x0A prints as "0A".
        bytes << (i >= hideFrom ? QString::fromLatin1(kHidden)
                                : QStringLiteral("%1").arg(telegram[i], 2, 16, QLatin1Char('0')).toUpper());
    }
    const QString hex = bytes.join(QLatin1Char(' '));
    // For example "[A5 00 BF ...] parameter ..." for a sent telegram and "<A6 ...> memory ..." for
    // a received one.
    return (sent ? QStringLiteral("[%1]") : QStringLiteral("<%1>")).arg(hex) + QStringLiteral(" ") + summary;
}

void TWireTrace::Sent(std::span<const std::uint8_t> telegram) {
    Write(Describe(telegram, true));
}

void TWireTrace::Received(std::span<const std::uint8_t> telegram, std::optional<IgnoredReply> ignored) {
    Write(ignored ? Describe(telegram, false) + Mark(*ignored) : Describe(telegram, false));
}

void TWireTrace::Write(const QString& line) {
    QFile file(filePath_);
    if (!file.open(QIODevice::Append | QIODevice::Text)) {
        return; // a trace is a help, never a reason to stop the line
    }
    // The elapsed time is right-aligned to nine characters, so the lines' summaries start in one
    // column.
    file.write(QStringLiteral("%1 %2\n").arg(MsElapsed(start_, clock_.Now()), 9).arg(line).toUtf8());
}
