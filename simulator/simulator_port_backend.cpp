#include "simulator/simulator_port_backend.h"

#include <algorithm>
#include <vector>

SimulatorPortBackend::SimulatorPortBackend(std::shared_ptr<SimulatedLine> line, LinePacing pacing)
    : line_(std::move(line)), pacing_(pacing), toDevices_(line_->Clock()), toPc_(line_->Clock()) {
    wake_.setSingleShot(true);
    wake_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&wake_, &QTimer::timeout, &wake_, [this] { Wake(); });
}

SimulatorPortBackend::~SimulatorPortBackend() {
    Close();
}

bool SimulatorPortBackend::Open() {
    // What the line sent while the port was closed reached no one.
    DiscardLineOutput();
    open_ = true;
    return true;
}

void SimulatorPortBackend::Close() {
    if (!open_) {
        return;
    }
    Pump();
    line_->SetDtr(false);
    line_->SetRts(false);
    toDevices_.Clear();
    toPc_.Clear();
    open_ = false;
    wake_.stop();
    wakeAt_.reset();
}

bool SimulatorPortBackend::ApplySettings(const PortLineSettings& settings) {
    if (!open_) {
        return false;
    }
    Pump();
    outQueueSize_ = settings.outQueueSize;
    if (pacing_ == LinePacing::LineRate) {
        toDevices_.SetBaud(settings.baudRate);
        toPc_.SetBaud(settings.baudRate);
    }
    line_->ApplyPortSettings(settings);
    line_->SetRts(settings.hwFlow != hfNONE);
    line_->SetDtr(settings.dtrOnOpen);
    return true;
}

bool SimulatorPortBackend::Flush(bool input, bool output) {
    if (!open_) {
        return false;
    }
    Pump();
    if (input) {
        // Only what has arrived is thrown away; bytes still on the line come in afterwards.
        if (pacing_ == LinePacing::LineRate) {
            toPc_.Take(toPc_.Ready());
        } else {
            DiscardLineOutput();
        }
    }
    if (output) {
        toDevices_.Clear();
    }
    return true;
}

std::int64_t SimulatorPortBackend::BytesWaiting() {
    if (!open_) {
        return 0;
    }
    Pump();
    return BytesReady();
}

std::int64_t SimulatorPortBackend::OutputQueued() {
    if (!open_) {
        return 0;
    }
    Pump();
    return static_cast<std::int64_t>(toDevices_.Queued());
}

std::int64_t SimulatorPortBackend::Read(std::uint8_t* into, std::int64_t maxSize) {
    if (!open_ || maxSize <= 0) {
        return 0;
    }
    Pump();
    if (pacing_ == LinePacing::Instant) {
        return line_->Read(into, maxSize);
    }
    const std::vector<std::uint8_t> taken = toPc_.Take(static_cast<std::size_t>(maxSize));
    std::ranges::copy(taken, into);
    return static_cast<std::int64_t>(taken.size());
}

std::int64_t SimulatorPortBackend::Write(const std::uint8_t* data, std::int64_t size) {
    if (!open_ || size <= 0) {
        return 0;
    }
    if (pacing_ == LinePacing::Instant) {
        line_->Receive(std::span(data, static_cast<std::size_t>(size)));
        NoticeArrival();
        ScheduleWake();
        return size;
    }
    Pump();
    const std::int64_t room = std::max<std::int64_t>(0, static_cast<std::int64_t>(outQueueSize_) -
                                                            static_cast<std::int64_t>(toDevices_.Queued()));
    const std::int64_t accepted = std::min(size, room);
    toDevices_.Push(std::span(data, static_cast<std::size_t>(accepted)));
    ScheduleWake();
    return accepted;
}

bool SimulatorPortBackend::SetDtr(bool on) {
    if (!open_) {
        return false;
    }
    Pump();
    line_->SetDtr(on);
    return true;
}

bool SimulatorPortBackend::SetRts(bool on) {
    if (!open_) {
        return false;
    }
    Pump();
    line_->SetRts(on);
    return true;
}

TLineStatus SimulatorPortBackend::ModemLines() {
    if (!open_) {
        return 0;
    }
    Pump();
    return line_->Lines();
}

void SimulatorPortBackend::DiscardLineOutput() {
    std::vector<std::uint8_t> discarded;
    while (const std::int64_t waiting = line_->Available()) {
        discarded.resize(static_cast<std::size_t>(waiting));
        if (line_->Read(discarded.data(), waiting) <= 0) {
            break;
        }
    }
}

void SimulatorPortBackend::Pump() {
    if (pacing_ != LinePacing::LineRate) {
        ScheduleWake();
        return;
    }
    // Each byte goes on as of the moment it came through, however late this look is: the line behind
    // reckons its own times, and a reply its start, from then.
    for (const TimedByte& byte : toDevices_.TakeTimed(toDevices_.Ready())) {
        line_->ReceiveAt(std::span(&byte.value, 1), byte.at);
    }
    while (const std::int64_t waiting = line_->Available()) {
        const std::vector<TimedByte> sent = line_->ReadTimed(waiting);
        if (sent.empty()) {
            break;
        }
        toPc_.Push(sent);
    }
    ScheduleWake();
}

std::int64_t SimulatorPortBackend::BytesReady() {
    return pacing_ == LinePacing::LineRate ? static_cast<std::int64_t>(toPc_.Ready()) : line_->Available();
}

void SimulatorPortBackend::SetArrivalHandler(std::function<void()> handler) {
    arrival_ = std::move(handler);
    ScheduleWake();
}

void SimulatorPortBackend::NoticeArrival() {
    if (arrival_ && open_ && BytesReady() > 0) {
        arrival_();
    }
}

void SimulatorPortBackend::Wake() {
    wakeAt_.reset();
    if (!open_) {
        return;
    }
    Pump();
    NoticeArrival();
}

// Only a port that someone listens to needs waking. Bytes for the line go on as each comes through, not a
// whole telegram at a time: behind a modem the telephone line starts with the first byte, as a real modem's
// does. What the line sends is reported once the piece on its way is through, as a real port's driver hands
// on a burst. Whatever the line itself has pending wakes it too.
void SimulatorPortBackend::ScheduleWake() {
    if (!arrival_ || !open_) {
        return;
    }
    std::optional<std::uint32_t> due = line_->MsUntilDue();
    for (const std::optional<std::uint32_t> crossing :
         {toDevices_.MsUntilNextThrough(), toPc_.MsUntilAllThrough()}) {
        if (crossing) {
            due = std::min(due.value_or(*crossing), *crossing);
        }
    }
    if (!due) {
        wake_.stop();
        wakeAt_.reset();
        return;
    }
    const MsTime at = line_->Clock().Now() + *due;
    if (wakeAt_ == at && wake_.isActive()) {
        return;
    }
    wakeAt_ = at;
    wake_.start(static_cast<int>(std::max<std::uint32_t>(*due, 1)));
}

std::unique_ptr<PortBackend> MakeSimulatorBackend(std::shared_ptr<SimulatedLine> line, LinePacing pacing) {
    return std::make_unique<SimulatorPortBackend>(std::move(line), pacing);
}

PortBackendFactory SimulatorPortFactory(std::shared_ptr<SimulatedDeviceFamily> family, bool withModem,
                                        LinePacing pacing) {
    std::shared_ptr<SimulatedLine> line = family;
    if (withModem) {
        line = std::make_shared<SimulatedHayesModem>(family, pacing);
    }
    return [line, pacing](const QString&) { return MakeSimulatorBackend(line, pacing); };
}
