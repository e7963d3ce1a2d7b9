#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>
#include <optional>

// What the tool says to the PC modem, each command answered by a final result code below: the reset before
// a dial, muting the loudspeaker, and the dial in tone or pulse, the number following. Every command begins
// with the prefix.
namespace at_command {

inline const QByteArray kPrefix = QByteArrayLiteral("AT");
inline const QByteArray kReset = QByteArrayLiteral("ATZ");
inline const QByteArray kMute = QByteArrayLiteral("ATM0L0");
inline const QByteArray kDialTone = QByteArrayLiteral("ATDT");
inline const QByteArray kDialPulse = QByteArrayLiteral("ATDP");

} // namespace at_command

// The final result codes of the PC modem: each ends the wait for the command it answers. Everything else the
// modem says (the echo of the command, RING, empty lines) is no reply.
namespace at_reply {

inline const QByteArray kOk = QByteArrayLiteral("OK");
inline const QByteArray kConnect = QByteArrayLiteral("CONNECT");
inline const QByteArray kError = QByteArrayLiteral("ERROR");
inline const QByteArray kBusy = QByteArrayLiteral("BUSY");
inline const QByteArray kNoCarrier = QByteArrayLiteral("NO CARRIER");
inline const QByteArray kNoDialtone = QByteArrayLiteral("NO DIALTONE");
inline const QByteArray kNoAnswer = QByteArrayLiteral("NO ANSWER");

} // namespace at_reply

// One final result code, worded as in at_reply; for CONNECT also the speed it names, 0 when it names none
// (a bare "CONNECT") or none that can be read.
struct ResultCode {
    QByteArray code;
    std::uint32_t connectSpeed = 0;
};

// The final result code one whole line of the modem's output stands for (the line without its line end), in
// either letter case, blanks around it ignored. Nothing for any other line.
std::optional<ResultCode> ResultCodeOf(QByteArrayView line);

// Reads the modem's output as it arrives, in whatever pieces the port delivers it, and judges only whole
// lines: the first piece of "CONNECT 9600" or of "NO CARRIER" reads as another result, or as none. A line
// ends at CR or LF, so CR LF and CR alone both frame a result code.
class ResultCodeReader {
public:
    // The first final result code among the lines this output completes; nothing when it completes none.
    std::optional<ResultCode> Feed(QByteArrayView output);
    // Forgets the line begun, so that what the modem said before a command cannot run into its answer.
    void Clear();

private:
    QByteArray line_;
    bool overlong_ = false;
};
