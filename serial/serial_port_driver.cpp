/*
 * The driver owns one PortBackend at a time, made by the factory on each Connect and dropped on
 * Disconnect. Line settings changed while connected are pushed to the backend at once, but the
 * port and the buffer sizes change only while disconnected. A timer drives Poll, which first
 * checks for a lost port. It then either hands whatever arrived to OnReceiveData (stream mode,
 * packet size <= 0), or cuts fixed-size packets for OnReceivePacket and times partial packets
 * against the packet time-out. A backend that reports arrivals gets a queued poll through
 * ArrivalNoticed and only a slow watch timer.
 */
#include "serial/serial_port_driver.h"

#include "serial/com_port_names.h"
#include "serial/qserialport_backend.h"

#include <algorithm>
#include <chrono>

namespace {

// Bounds for both buffer sizes as ClampBufSize applies them.
constexpr std::uint32_t kMinBufSize = 128;
constexpr std::uint32_t kMaxBufSize = 8192;
constexpr std::uint16_t kMinPollingDelay = 5;
// The poll of a port whose backend reports every arrival and its own loss: it only catches what such a
// report missed, so it need not wake the program more than once a second.
constexpr std::chrono::milliseconds kWatchPeriod{1000};

std::uint32_t ClampBufSize(std::uint32_t size) {
    return std::clamp(size, kMinBufSize, kMaxBufSize);
}

// Takes the platform's default path for the name; no configuration file is read here.
std::unique_ptr<PortBackend> DefaultBackend(const QString& portName) {
    return std::make_unique<QSerialPortBackend>(DefaultSystemPortPath(portName));
}

} // namespace

// The read buffer is sized to inBufSize_ from the start, so every read into it fits. The precise
// timer keeps polls close to pollingDelay_, the unit packet time-outs are reckoned in.
TSerialPortDriver::TSerialPortDriver(QObject* owner, const MillisecondClock& clock)
    : QObject(owner), clock_(clock), factory_(DefaultBackend), portName_(ComPortName(2)) {
    readBuffer_.resize(inBufSize_);
    pollTimer_.setTimerType(Qt::PreciseTimer);
    connect(&pollTimer_, &QTimer::timeout, this, &TSerialPortDriver::Poll);
}

TSerialPortDriver::~TSerialPortDriver() {
    Disconnect();
}

void TSerialPortDriver::SetBackendFactory(PortBackendFactory factory) {
    // An empty factory falls back to the default, so Connect always has one to call.
    factory_ = factory ? std::move(factory) : PortBackendFactory(DefaultBackend);
}

// Ignored while connected, because the backend was made for the old name. pnCustom keeps whatever
// name SetPortName gave.
void TSerialPortDriver::SetPort(TPortNumber port) {
    if (Connected()) {
        return;
    }
    port_ = port;
    if (port != pnCustom) {
        portName_ = ComPortName(port);
    }
}

void TSerialPortDriver::SetPortName(const QString& name) {
    if (Connected()) {
        return;
    }
    portName_ = name;
    port_ = pnCustom;
}

// brCustom leaves baudRateValue_ as SetBaudRateValue set it.
void TSerialPortDriver::SetBaudRate(TBaudRate rate) {
    baudRate_ = rate;
    if (rate != brCustom) {
        baudRateValue_ = BaudRateNumber(rate);
    }
    ApplyIfOpen();
}

void TSerialPortDriver::SetBaudRateValue(std::uint32_t value) {
    baudRateValue_ = value;
    baudRate_ = brCustom;
    ApplyIfOpen();
}

void TSerialPortDriver::SetDataBits(TDataBits bits) {
    dataBits_ = bits;
    ApplyIfOpen();
}

void TSerialPortDriver::SetStopBits(TStopBits bits) {
    stopBits_ = bits;
    ApplyIfOpen();
}

void TSerialPortDriver::SetParity(TParity parity) {
    parity_ = parity;
    ApplyIfOpen();
}

void TSerialPortDriver::SetHwFlow(THwFlowControl flow) {
    hwFlow_ = flow;
    ApplyIfOpen();
}

void TSerialPortDriver::SetSwFlow(TSwFlowControl flow) {
    swFlow_ = flow;
    ApplyIfOpen();
}

// Ignored while connected. A size of 100 becomes 128; the packet size is then re-applied so the
// buffer still holds a whole packet.
void TSerialPortDriver::SetInBufSize(std::uint32_t size) {
    if (Connected()) {
        return;
    }
    inBufSize_ = ClampBufSize(size);
    readBuffer_.assign(inBufSize_, 0);
    SetPacketSize(packetSize_);
}

void TSerialPortDriver::SetOutBufSize(std::uint32_t size) {
    if (Connected()) {
        return;
    }
    outBufSize_ = ClampBufSize(size);
}

// Any size <= 0 is kept as -1, stream mode. A switch between stream and packet mode while
// connected restarts the timer, because its period depends on the mode.
void TSerialPortDriver::SetPacketSize(std::int16_t size) {
    const bool wasStream = packetSize_ <= 0;
    packetSize_ = size <= 0 ? -1 : size;
    if (Connected() && wasStream != (packetSize_ <= 0)) {
        StartPolling();
    }
    if (size <= 0) {
        return;
    }
    // Raised directly rather than through SetInBufSize: its clamp would re-apply the packet size forever
    // for packets above the largest buffer, and a packet must always fit the read buffer.
    if (static_cast<std::uint32_t>(size) > inBufSize_) {
        inBufSize_ = static_cast<std::uint32_t>(size);
        readBuffer_.assign(inBufSize_, 0);
    }
}

// A time-out below one poll period is raised to 1.4 periods. With pollingDelay_ 10, a time-out of
// 5 becomes 10 + 4 = 14 ms, and anything below 1 turns the time-out off.
void TSerialPortDriver::SetPacketTimeout(std::int32_t timeout) {
    if (timeout < 1) {
        packetTimeout_ = -1;
    } else if (timeout < pollingDelay_) {
        packetTimeout_ = pollingDelay_ + pollingDelay_ * 40 / 100;
    } else {
        packetTimeout_ = timeout;
    }
}

// Re-running SetPacketTimeout with the stored value raises it when it is now below the new delay;
// -1 stays off.
void TSerialPortDriver::SetPollingDelay(std::uint16_t delay) {
    delay = std::max(delay, kMinPollingDelay);
    if (delay == pollingDelay_) {
        return;
    }
    pollTimer_.stop();
    pollingDelay_ = delay;
    if (Connected()) {
        StartPolling();
    }
    SetPacketTimeout(packetTimeout_);
}

// The backend is kept only once it has opened and taken the settings, and lastOpenError_ tells why
// it was not. NoSuchDevice means the factory gave none, Other means the settings were refused, and
// otherwise the backend's own reason is stored.
bool TSerialPortDriver::Connect() {
    if (Connected()) {
        return true;
    }
    lastOpenError_ = PortOpenError::None;
    lastOpenErrorText_.clear();
    auto backend = factory_(portName_);
    if (!backend) {
        lastOpenError_ = PortOpenError::NoSuchDevice;
        return false;
    }
    if (!backend->Open()) {
        lastOpenError_ = backend->OpenError();
        lastOpenErrorText_ = backend->OpenErrorText();
        return false;
    }
    // ApplySettings works on backend_, so the backend is stored before it runs.
    backend_ = std::move(backend);
    if (!ApplySettings()) {
        backend_->Close();
        backend_.reset();
        lastOpenError_ = PortOpenError::Other;
        return false;
    }
    backend_->SetArrivalHandler([this] { ArrivalNoticed(); });
    StartPolling();
    return true;
}

// Queued rather than polled at once: the notice may come from inside a call on the backend, the poll's own
// read among them.
void TSerialPortDriver::ArrivalNoticed() {
    // The flag folds a burst of notices into one queued poll. It is cleared before Poll runs, so a
    // notice during that poll queues another.
    if (arrivalPollQueued_) {
        return;
    }
    arrivalPollQueued_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            arrivalPollQueued_ = false;
            Poll();
        },
        Qt::QueuedConnection);
}

void TSerialPortDriver::Disconnect() {
    if (!Connected()) {
        return;
    }
    // The timer stops first so no poll reaches a backend being closed.
    pollTimer_.stop();
    backend_->Close();
    backend_.reset();
}

// Packets are cut on a poll whose period the packet time-out is reckoned in, so only the stream mode walks.
void TSerialPortDriver::StartPolling() {
    // Stream mode on a backend that reports arrivals polls once a second. Packet mode, or a
    // backend without such reports, polls every pollingDelay_ ms.
    const bool watchOnly = backend_->ReportsArrivals() && packetSize_ <= 0;
    pollTimer_.start(watchOnly ? kWatchPeriod : std::chrono::milliseconds(pollingDelay_));
}

bool TSerialPortDriver::ApplySettings() {
    if (!Connected()) {
        return false;
    }
    PortLineSettings settings;
    settings.baudRate = baudRateValue_;
    settings.dataBits = dataBits_;
    settings.parity = parity_;
    settings.stopBits = stopBits_;
    settings.hwFlow = hwFlow_;
    settings.swFlow = swFlow_;
    settings.dtrOnOpen = enableDtrOnOpen_;
    settings.inQueueSize = inBufSize_;
    settings.outQueueSize = outBufSize_;
    if (!backend_->ApplySettings(settings)) {
        return false;
    }
    // Every change of settings also flushes both directions, so bytes pending under the old
    // settings are dropped.
    return FlushBuffers(true, true);
}

void TSerialPortDriver::ApplyIfOpen() {
    if (Connected()) {
        ApplySettings();
    }
}

bool TSerialPortDriver::FlushBuffers(bool inBuf, bool outBuf) {
    if (!Connected()) {
        return false;
    }
    if (!backend_->Flush(inBuf, outBuf)) {
        return false;
    }
    // A partial packet's time-out starts again with the next arrival.
    packetStartTime_.reset();
    return true;
}

// Free space is outBufSize_ minus what the backend still holds, clamped to 0..65535. With 2048 and
// 3000 queued it is 0; disconnected reports 65535.
std::uint16_t TSerialPortDriver::OutFreeSpace() {
    if (!Connected()) {
        return 65535;
    }
    const std::int64_t queued = backend_->OutputQueued();
    const std::int64_t free = static_cast<std::int64_t>(outBufSize_) - queued;
    return static_cast<std::uint16_t>(std::clamp<std::int64_t>(free, 0, 65535));
}

std::uint32_t TSerialPortDriver::OutQueuedBytes() {
    return Connected() ? static_cast<std::uint32_t>(std::max<std::int64_t>(backend_->OutputQueued(), 0)) : 0;
}

// Sends in chunks no larger than the free space. Every write that moves bytes resets lastProgress,
// and once no byte has moved for more than outputTimeout_ ms the partial count is returned. With
// checkLineStatus_ set, a moment with no modem line up stops the send.
std::uint32_t TSerialPortDriver::SendData(const std::uint8_t* data, std::uint32_t size) {
    if (!Connected()) {
        return 0;
    }
    MsTime lastProgress = clock_.Now();
    std::uint32_t total = 0;
    while (total < size) {
        const std::uint16_t free = OutFreeSpace();
        std::int64_t written = 0;
        if (free > 0) {
            if (checkLineStatus_ && GetLineStatus() == 0) {
                break;
            }
            const std::uint32_t chunk = std::min<std::uint32_t>(size - total, free);
            written = backend_->Write(data + total, chunk);
        }
        if (written > 0) {
            total += static_cast<std::uint32_t>(written);
            lastProgress = clock_.Now();
        } else if (MsElapsed(lastProgress, clock_.Now()) > outputTimeout_) {
            break;
        }
    }
    return total;
}

// True only when every byte went out.
bool TSerialPortDriver::SendString(const QByteArray& text) {
    const auto size = static_cast<std::uint32_t>(text.size());
    return SendData(reinterpret_cast<const std::uint8_t*>(text.constData()), size) == size;
}

bool TSerialPortDriver::SwitchDTR(bool on) {
    return Connected() && backend_->SetDtr(on);
}

bool TSerialPortDriver::SwitchRTS(bool on) {
    return Connected() && backend_->SetRts(on);
}

TLineStatus TSerialPortDriver::GetLineStatus() {
    return Connected() ? backend_->ModemLines() : TLineStatus{0};
}

std::intptr_t TSerialPortDriver::Handle() const {
    return Connected() ? backend_->Handle() : -1;
}

void TSerialPortDriver::Poll() {
    if (!Connected()) {
        return;
    }
    // The port is closed before OnPortLost runs, so the handler finds it disconnected.
    if (backend_->Lost()) {
        Disconnect();
        if (OnPortLost) {
            OnPortLost(this);
        }
        return;
    }
    const std::int64_t waiting = backend_->BytesWaiting();
    if (packetSize_ <= 0) {
        PollStream(waiting);
    } else {
        PollPackets(waiting);
    }
}

void TSerialPortDriver::PollStream(std::int64_t waiting) {
    if (waiting <= 0) {
        return;
    }
    // At most one buffer's worth is read. With 5000 bytes waiting and a 2048-byte buffer, 2048 are
    // handed on and a further poll is queued for the rest.
    const std::int64_t wanted = std::min<std::int64_t>(waiting, inBufSize_);
    const std::int64_t got = backend_->Read(readBuffer_.data(), wanted);
    // The callback may disconnect the port, hence the Connected() check before another poll is
    // queued.
    if (got > 0 && OnReceiveData) {
        OnReceiveData(this, readBuffer_.data(), static_cast<std::uint32_t>(got));
    }
    // More than the buffer holds came in at once: the rest must not wait for the slow watch.
    if (got < waiting && got > 0 && Connected()) {
        ArrivalNoticed();
    }
}

void TSerialPortDriver::PollPackets(std::int64_t waiting) {
    const auto packet = static_cast<std::int64_t>(packetSize_);
    // For a 64-byte packet at 9600 baud the packet time is (640000 + 4800) / 9600 = 67 ms.
    if (waiting >= packet) {
        // The time one packet takes on the line (10 bits a byte), to keep the start time of a following
        // partial packet honest.
        const MsTime packetMs =
            baudRateValue_ == 0 ? 0
                                : static_cast<MsTime>((packet * 10000 + baudRateValue_ / 2) / baudRateValue_);
        // Whole packets are read while enough bytes wait; the loop stops early if a callback
        // disconnected the port.
        while (waiting >= packet && Connected()) {
            const std::int64_t got = backend_->Read(readBuffer_.data(), packet);
            if (got > 0 && OnReceivePacket) {
                OnReceivePacket(this, readBuffer_.data(), static_cast<std::uint32_t>(got));
            }
            if (packetStartTime_) {
                *packetStartTime_ += packetMs;
            }
            waiting -= packet;
            // When the whole packets used up every byte, no partial packet remains to time.
            if (waiting == 0) {
                packetStartTime_.reset();
            }
        }
        return;
    }
    // A partial packet older than the time-out is read out. pmPass hands it on as a short packet
    // and any other mode drops it; either way timing starts over.
    if (packetTimeout_ > 0 && packetStartTime_ &&
        MsElapsed(*packetStartTime_, clock_.Now()) > static_cast<std::uint32_t>(packetTimeout_)) {
        const std::int64_t got = waiting > 0 ? backend_->Read(readBuffer_.data(), waiting) : 0;
        if (packetMode_ == pmPass && got > 0 && OnReceivePacket) {
            OnReceivePacket(this, readBuffer_.data(), static_cast<std::uint32_t>(got));
        }
        packetStartTime_.reset();
        return;
    }
    // The first poll that sees a new partial packet marks its start, up to one poll period after
    // its first byte arrived.
    if (waiting > 0 && !packetStartTime_) {
        packetStartTime_ = clock_.Now();
    }
}
