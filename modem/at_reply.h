#pragma once

#include <QByteArray>

#include <cstdint>
#include <optional>

// The few words of the PC modem that the dial sequence acts on. Everything else it says (the echo of the
// command, NO CARRIER, BUSY, RING) is not a reply: the waiting command runs into its time-out.
namespace at_reply {

inline const QByteArray kOk = QByteArrayLiteral("OK");
inline const QByteArray kConnect = QByteArrayLiteral("CONNECT");
inline const QByteArray kError = QByteArrayLiteral("ERROR");

} // namespace at_reply

// What the modem's output so far amounts to: "OK" anywhere wins over "CONNECT", which wins over "ERROR";
// nothing else counts. For "CONNECT" also the text from 8 characters after the word (the word and one
// separator) to the end of the output, which carries the speed; empty when the output ends sooner.
struct ClassifiedModemOutput {
    QByteArray reply;
    QByteArray afterConnect;
};
ClassifiedModemOutput ClassifyModemOutput(const QByteArray& output);

// The value of the decimal digits at the start of the text; 0 when it starts with another character or the
// digits do not fit a signed 32-bit number. Throws std::invalid_argument when the text is empty or holds
// nothing but digits, since then the number may still be arriving.
std::uint32_t LeadingNumber(const QByteArray& text);

// The speed of a "CONNECT" line from the text after the word: its last character (the end of the line) is
// dropped and the number read from the rest. Nothing when the text is empty; throws as LeadingNumber does.
std::optional<std::uint32_t> ConnectSpeedOf(const QByteArray& afterConnect);
