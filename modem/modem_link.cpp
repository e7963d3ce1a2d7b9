// The state of the modem link and the AT layer: commands out, the modem's output classified as it arrives.
#include "modem/modem_link.h"

#include "modem/dial_times.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <limits>
#include <utility>

namespace {

int GaugeTicksIn(std::uint32_t spanMs, std::uint32_t intervalMs) {
    return intervalMs == 0 ? 0 : static_cast<int>((spanMs + intervalMs / 2) / intervalMs);
}

} // namespace

void TModemLink::ServeEventsOrSleep(std::uint32_t maxWaitMs) {
    QTimer wake;
    wake.setSingleShot(true);
    wake.start(static_cast<int>(std::min<std::uint32_t>(maxWaitMs, std::numeric_limits<int>::max())));
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

TModemLink::TModemLink(TKomunikace& engine, MainWindowInterface& window, ProgramControl& control,
                       QString iniFile, std::uint32_t monitorIntervalMs, Pump pump)
    : engine_(engine), window_(window), control_(control), iniFile_(std::move(iniFile)),
      dialGaugeMax_(GaugeTicksIn(static_cast<std::uint32_t>(kDialTimeout.count()), monitorIntervalMs)),
      pump_(std::move(pump)) {}

bool TModemLink::WaitFor(std::uint32_t timeoutMs, const std::function<bool()>& done) {
    const MsTime start = engine_.Clock().Now();
    while (!done()) {
        const std::uint32_t elapsed = MsElapsed(start, engine_.Clock().Now());
        if (control_.Terminating() || dialAbandoned_ || elapsed >= timeoutMs) {
            return false;
        }
        pump_(timeoutMs - elapsed);
    }
    return true;
}

bool TModemLink::SendModemCommand(const QByteArray& command, const QByteArray& expected,
                                  std::uint32_t timeoutMs) {
    rxBuffer_.clear();
    resultCodes_.Clear();
    reply_.clear();
    engine_.SendModemLine(command);
    WaitFor(timeoutMs, [this] { return !reply_.isEmpty(); });
    return reply_ == expected;
}

void TModemLink::ModemReceiveData(TSerialPortDriver*, const std::uint8_t* data, std::uint32_t size) {
    const QByteArrayView output(data, static_cast<qsizetype>(size));
    rxBuffer_.append(output);
    // After a failed dial everything the modem says lands here until the next command empties it.
    if (rxBuffer_.size() > kRxBufferLimit) {
        rxBuffer_ = rxBuffer_.right(kRxBufferLimit);
    }
    const std::optional<ResultCode> result = resultCodes_.Feed(output);
    // Whatever the modem says after its reply (a NO CARRIER after a CONNECT) answers no command.
    if (!result || !reply_.isEmpty()) {
        return;
    }
    reply_ = result->code;
    if (reply_ == at_reply::kConnect) {
        connectSpeed_ = result->connectSpeed;
    }
}
