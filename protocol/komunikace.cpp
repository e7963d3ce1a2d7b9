/*
 * Implements the engine's data area, queue and port operations. The constructor fixes the driver's
 * line settings and connects the single-shot precise line timer to ServiceLine. The queue
 * functions build telegrams from the data area and insert, acknowledge or remove them, keeping
 * telegramCount_ equal to the queue's length, and each change to the queue goes through
 * TellSendTick so that the send tick's listeners follow it.
 */
#include "protocol/komunikace.h"

#include "serial/com_port_names.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace {

// Driver buffer sizes in bytes, then the driver's input and output timeouts and polling delay in
// milliseconds.
constexpr std::uint16_t kEngineInBufSize = 4096;
constexpr std::uint16_t kEngineOutBufSize = 2048;
constexpr std::uint16_t kEngineInputTimeoutMs = 200;
constexpr std::uint16_t kEngineOutputTimeoutMs = 500;
constexpr std::uint16_t kEnginePollingDelayMs = 80;

// Index 0 of dataArea_ is unused, so the valid indices are exactly 1..kDataAreaSize, which the
// message spells as 1..255.
void CheckDataIndex(int i) {
    if (i < 1 || i > TKomunikace::kDataAreaSize) {
        throw std::out_of_range("data area index " + std::to_string(i) + " is outside 1..255");
    }
}

} // namespace

TKomunikace::TKomunikace(const MillisecondClock& clock)
    : clock_(clock), driver_(std::make_unique<TSerialPortDriver>(nullptr, clock)) {
    TSerialPortDriver& d = *driver_;
    d.SetBaudRateValue(kDirectBaud);
    d.SetDataBits(db8BITS);
    d.SetParity(ptNONE);
    d.SetStopBits(sb1BITS);
    d.SetHwFlow(hfNONERTSON);
    d.SetSwFlow(sfNONE);
    d.SetEnableDTROnOpen(false);
    d.SetCheckLineStatus(false);
    d.SetInBufSize(kEngineInBufSize);
    d.SetOutBufSize(kEngineOutBufSize);
    d.SetInputTimeout(kEngineInputTimeoutMs);
    d.SetOutputTimeout(kEngineOutputTimeoutMs);
    d.SetPacketMode(pmDiscard);
    d.SetPacketSize(-1);
    d.SetPacketTimeout(-1);
    d.SetPollingDelay(kEnginePollingDelayMs);
    // COM2 is the starting port, the same one SelectPort falls back to.
    d.SetPortName(ComPortName(2));
    lineTimer_.setSingleShot(true);
    lineTimer_.setTimerType(Qt::PreciseTimer);
    // The timer is the connection's context object, so the connection goes away when the member
    // timer is destroyed with the engine.
    QObject::connect(&lineTimer_, &QTimer::timeout, &lineTimer_, [this] { ServiceLine(); });
}

TKomunikace::~TKomunikace() {
    // Whoever switches the tick may already be gone.
    sendTickSwitch_ = nullptr;
    sendTickRest_ = nullptr;
    ClearQueue();
    driver_->Disconnect();
}

TelegramBytes TKomunikace::DataArea(int count) const {
    // Skips the unused index 0. count is clamped to 0..255, so DataArea(-1) is empty and
    // DataArea(300) returns all 255 bytes.
    const auto first = dataArea_.begin() + 1;
    return TelegramBytes(first, first + std::clamp(count, 0, kDataAreaSize));
}

TelegramBytes TKomunikace::QueueMemoryTelegram(Requester requester, std::uint8_t source,
                                               std::uint8_t destination, bool withData, std::uint8_t group,
                                               std::uint32_t address, int n) {
    // A read carries no data, so the data area is not copied for it.
    return Enqueue(BuildMemoryTelegram(destination, source, withData, group, address, n,
                                       withData ? DataArea(n) : TelegramBytes{}),
                   requester);
}

TelegramBytes TKomunikace::QueueParameterTelegram(Requester requester, std::uint8_t source,
                                                  std::uint8_t destination, bool withData,
                                                  std::uint8_t accessBits, int entry) {
    // A parameter write always hands over the first wire::kMaxMemoryDataBytes bytes of the data
    // area, whatever the entry.
    return Enqueue(BuildParameterTelegram(destination, source, withData, accessBits, entry,
                                          withData ? DataArea(wire::kMaxMemoryDataBytes) : TelegramBytes{}),
                   requester);
}

// The login dialogue goes first: on a modem link nothing else is forwarded before bypass, so a login behind
// another request would wait for ever.
TelegramBytes TKomunikace::Enqueue(TelegramBytes telegram, Requester requester) {
    // Other requesters append at the tail. A DeviceAccess telegram goes in front of the first
    // telegram from another requester, so DeviceAccess telegrams always form the head of the queue
    // in the order they came: [D1, D2, F1, M1] plus D3 gives [D1, D2, D3, F1, M1].
    auto at = queue_.end();
    if (requester == Requester::DeviceAccess) {
        at = std::find_if(queue_.begin(), queue_.end(),
                          [](const QueuedTelegram& q) { return q.requester != Requester::DeviceAccess; });
    }
    // The queued copy is the one AcknowledgeRequest later compares byte for byte with the returned
    // copy its requester keeps.
    queue_.insert(at, QueuedTelegram{telegram, requester});
    ++telegramCount_;
    // In reply-paced sending an idle line carries a new telegram at once; behind one in flight it waits
    // for that one's answer.
    ApplyReplyPacing();
    TellSendTick();
    return telegram;
}
void TKomunikace::SetDataByte(int i, std::uint8_t value) {
    CheckDataIndex(i);
    dataArea_[static_cast<std::size_t>(i)] = value;
}

std::uint8_t TKomunikace::GetDataByte(int i) const {
    CheckDataIndex(i);
    return dataArea_[static_cast<std::size_t>(i)];
}

// Example: bytes 1, 2, 3 sum to 6 and give 65530. A sum that is a multiple of 65536 gives 65536,
// which the cast turns into 0. The 32-bit sum cannot overflow, since 65535 bytes of 255 stay far
// below its range.
std::uint16_t TKomunikace::WordChecksum(const std::uint8_t* bytes, std::uint16_t count) {
    std::uint32_t sum = 0;
    for (std::uint16_t i = 0; i < count; ++i) {
        sum += bytes[i];
    }
    return static_cast<std::uint16_t>(65536u - (sum % 65536u));
}

bool TKomunikace::AcknowledgeRequest(const TelegramBytes& request) {
    // Matching is by equal bytes, so when two identical telegrams are queued, the one nearer the
    // head is removed.
    const auto found = std::find_if(queue_.begin(), queue_.end(),
                                    [&request](const QueuedTelegram& q) { return q.bytes == request; });
    if (found == queue_.end()) {
        return false;
    }
    // Answered runs before the erase, while found->bytes still refers to the queued telegram.
    Answered(found->bytes);
    queue_.erase(found);
    --telegramCount_;
    TellSendTick();
    return true;
}

void TKomunikace::AcknowledgeHead() {
    if (queue_.empty()) {
        return;
    }
    Answered(queue_.front().bytes);
    queue_.pop_front();
    --telegramCount_;
    TellSendTick();
}

void TKomunikace::ClearQueue() {
    queue_.clear();
    telegramCount_ = 0;
    // With the queue empty, no telegram is left in flight.
    inFlight_.reset();
    TellSendTick();
}

std::size_t TKomunikace::RemoveRequestsOf(Requester requester) {
    const auto removed = static_cast<std::size_t>(
        std::erase_if(queue_, [requester](const QueuedTelegram& q) { return q.requester == requester; }));
    // The count is taken again from the queue's length rather than reduced by removed.
    telegramCount_ = static_cast<std::uint16_t>(queue_.size());
    ForgetInFlightUnlessQueued();
    TellSendTick();
    return removed;
}

std::uint16_t TKomunikace::QueuedBytes() const {
    std::size_t bytes = 0;
    for (const QueuedTelegram& q : queue_) {
        // The +1 is each telegram's length byte: telegrams of 10 and 12 bytes give 24.
        bytes += q.bytes.size() + 1;
    }
    // Saturate: callers test the value for 0, and a long queue must never wrap around to look empty.
    return static_cast<std::uint16_t>(std::min<std::size_t>(bytes, 65535));
}

std::vector<TelegramBytes> TKomunikace::Queue() const {
    std::vector<TelegramBytes> telegrams;
    telegrams.reserve(queue_.size());
    for (const QueuedTelegram& q : queue_) {
        telegrams.push_back(q.bytes);
    }
    return telegrams;
}

std::optional<TelegramBytes> TKomunikace::TelegramInFlight() const {
    if (!inFlight_) {
        return std::nullopt;
    }
    return inFlight_->telegram;
}

void TKomunikace::SetSendWindow(std::uint16_t low, std::uint16_t high) {
    windowLow_ = low;
    windowHigh_ = high;
}

void TKomunikace::SelectPort(int n) {
    // Example: n = 5 selects COM5, while 0, 2, 11 and -1 all select COM2.
    const bool named = n == 1 || (n >= 3 && n <= 10);
    driver_->SetPort(static_cast<TPortNumber>(named ? n : 2));
}

// Whatever was in flight went out on the line as it was before; the link is the port itself until a modem
// says otherwise.
bool TKomunikace::OpenPortAt(std::uint32_t baud) {
    EndKeying();
    inFlight_.reset();
    linkRate_ = 0;
    driver_->SetBaudRateValue(baud);
    return driver_->Connect();
}

void TKomunikace::ClosePort() {
    EndKeying();
    driver_->Disconnect();
}

bool TKomunikace::FlushPort(bool inBuf, bool outBuf) {
    return driver_->FlushBuffers(inBuf, outBuf);
}

bool TKomunikace::SetDtr(bool on) {
    keying_ = Keying::Off;
    return driver_->SwitchDTR(on);
}

bool TKomunikace::SetRts(bool on) {
    return driver_->SwitchRTS(on);
}

std::uint8_t TKomunikace::LineStatus() {
    return driver_->GetLineStatus();
}

std::intptr_t TKomunikace::PortHandle() const {
    return driver_->Handle();
}

void TKomunikace::SetReceiveHandler(TReceiveDataEvent handler) {
    driver_->OnReceiveData = std::move(handler);
}

bool TKomunikace::SendModemLine(const QByteArray& text) {
    return driver_->SendString(text + "\r\n");
}
