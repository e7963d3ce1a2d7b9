// When the engine transmits: the send step and its gates, repetition only once an answer was possible,
// reply-paced sending, and the keying of DTR around each telegram.
#include "protocol/komunikace.h"

#include "protocol/line_timing.h"

#include <algorithm>
#include <chrono>

namespace {

// Offsets of the two bytes the send window looks at: the parameter address of a parameter telegram, and
// n plus the low address byte of a memory telegram.
constexpr std::size_t kWindowLowByte = 6;
constexpr std::size_t kWindowHighByte = 7;

// DTR stands more than this long before the first byte and after the last: a line driver keyed by it needs
// that long to settle. Timed on the microsecond clock, so the first byte follows as soon as it may.
constexpr std::chrono::milliseconds kDtrSettle{2};
constexpr auto kDtrSettleUs = static_cast<std::uint32_t>(std::chrono::microseconds(kDtrSettle).count());
// Ahead of a reply-paced transmission DTR rises once it falls due within this long, so that it has settled
// by then with a millisecond to spare: the line timer, asked in whole milliseconds rounded up, may come up
// to a millisecond later than asked.
constexpr std::uint32_t kDtrLeadUs = kDtrSettleUs + 2000;

std::uint32_t WholeMsFor(std::uint32_t us) {
    return (us + 999) / 1000;
}

} // namespace

std::uint32_t TKomunikace::LinkRate() const {
    return linkRate_ != 0 ? linkRate_ : driver_->BaudRateValue();
}

void TKomunikace::SendStep() {
    if (!NextMayLeave()) {
        return;
    }
    if (!lineControl_) {
        Transmit();
        return;
    }
    switch (keying_) {
    case Keying::Off:
        driver_->SwitchDTR(true);
        keying_ = Keying::Leading;
        keyingSinceUs_ = clock_.NowUs();
        ScheduleLineWork();
        break;
    case Keying::Leading:
        break; // the write is already due
    case Keying::Holding:
    case Keying::Trailing:
        Transmit(); // DTR has stood for longer than it needs
        break;
    }
}

bool TKomunikace::NextMayLeave() const {
    const auto next = NextToSend();
    if (next == queue_.end() || replyPacedSendAt_) {
        return false;
    }
    const TelegramBytes& telegram = next->bytes;
    if (telegram.size() > kWindowHighByte) {
        const auto w = static_cast<std::uint16_t>(telegram[kWindowHighByte] * 256 + telegram[kWindowLowByte]);
        if (w < windowLow_ || w > windowHigh_) {
            return false;
        }
    }
    const bool answerMayBeComing = inFlight_ && inFlight_->telegram == telegram &&
                                   MsElapsed(inFlight_->sentAt, clock_.Now()) < inFlight_->answerWindowMs;
    return !answerMayBeComing;
}

void TKomunikace::Transmit() {
    const TelegramBytes& head = NextToSend()->bytes;
    workBuffer_[0] = wire::kSyncByte;
    std::copy(head.begin(), head.end(), workBuffer_.begin() + 1);
    const MsTime start = clock_.Now();
    driver_->SendData(workBuffer_.data(), static_cast<std::uint32_t>(head.size() + 1));
    lastTransmissionTime_ = clock_.Now();
    ++transmissionCount_;
    if (transmitObserver_) {
        transmitObserver_(head);
    }
    inFlight_ = InFlight{head, start, line_timing::AnswerWindowMs(head, LinkRate(), linkRate_ != 0)};
    if (keying_ != Keying::Off) {
        keying_ = Keying::Holding;
    }
    ScheduleLineWork();
}

void TKomunikace::Answered(const TelegramBytes& telegram) {
    if (!inFlight_ || inFlight_->telegram != telegram) {
        return;
    }
    inFlight_.reset();
    if (ReplyPaced()) {
        replyPacedSendAt_ =
            clock_.NowUs() + static_cast<std::uint32_t>(line_timing::TurnaroundGuard(LinkRate()).count());
        ScheduleLineWork();
    }
}

void TKomunikace::ForgetInFlightUnlessQueued() {
    if (inFlight_ && std::none_of(queue_.begin(), queue_.end(), [this](const QueuedTelegram& q) {
            return q.bytes == inFlight_->telegram;
        })) {
        inFlight_.reset();
    }
}

void TKomunikace::SetReplyPaced(bool on) {
    const bool wasReplyPaced = ReplyPaced();
    replyPacedWanted_ = on;
    ReplyPacingChanged(wasReplyPaced);
}

void TKomunikace::ReplyPacingChanged(bool wasReplyPaced) {
    if (ReplyPaced() == wasReplyPaced) {
        return;
    }
    // DTR raised ahead of a reply-paced transmission that will not come now.
    if (wasReplyPaced && replyPacedSendAt_ && keying_ == Keying::Leading) {
        EndKeying();
    }
    replyPacedSendAt_.reset();
    ApplyReplyPacing();
    ScheduleLineWork();
}

// With nothing in flight and nothing due, a telegram that may leave goes at once.
void TKomunikace::ApplyReplyPacing() {
    if (ReplyPaced() && !inFlight_ && !replyPacedSendAt_ && NextToSend() != queue_.end()) {
        replyPacedSendAt_ = clock_.NowUs();
        ScheduleLineWork();
    }
}

void TKomunikace::StopSending() {
    stopped_ = true;
    replyPacedSendAt_.reset();
    if (keying_ == Keying::Leading) {
        EndKeying();
    }
    ScheduleLineWork();
    TellSendTick();
}

void TKomunikace::EndKeying() {
    if (keying_ != Keying::Off) {
        driver_->SwitchDTR(false);
    }
    keying_ = Keying::Off;
}

std::uint32_t TKomunikace::DtrSettlingLeftUs(UsTime nowUs) const {
    return kDtrSettleUs + 1 - std::min(UsElapsed(keyingSinceUs_, nowUs), kDtrSettleUs + 1);
}

void TKomunikace::ServiceLine() {
    const UsTime nowUs = clock_.NowUs();
    if (replyPacedSendAt_) {
        if (UsReached(nowUs, *replyPacedSendAt_)) {
            replyPacedSendAt_.reset();
            SendStep();
        } else if (lineControl_ && keying_ == Keying::Off && NextToSend() != queue_.end() &&
                   UsElapsed(nowUs, *replyPacedSendAt_) <= kDtrLeadUs) {
            // DTR settles during the turnaround: the telegram leaves as the guard ends, not a settling later.
            driver_->SwitchDTR(true);
            keying_ = Keying::Leading;
            keyingSinceUs_ = nowUs;
        }
    }
    if (keying_ == Keying::Leading && !replyPacedSendAt_ && DtrSettlingLeftUs(nowUs) == 0) {
        if (NextMayLeave()) {
            Transmit();
        } else {
            EndKeying();
        }
    }
    if (keying_ == Keying::Holding && driver_->OutQueuedBytes() == 0) {
        keying_ = Keying::Trailing;
        keyingSinceUs_ = nowUs;
    }
    if (keying_ == Keying::Trailing && DtrSettlingLeftUs(nowUs) == 0) {
        EndKeying();
    }
    ScheduleLineWork();
}

void TKomunikace::ScheduleLineWork() {
    const UsTime nowUs = clock_.NowUs();
    std::optional<std::uint32_t> due;
    const auto consider = [&due](std::uint32_t ms) { due = std::min(due.value_or(ms), ms); };
    // The line timer counts whole milliseconds. Before the first byte it is asked for those left of the
    // settling, rounded down, and the rest, less than one, is waited out on passes of the event loop: the
    // telegram leaves as soon as DTR has settled, not up to a millisecond later.
    bool finishSettling = false;
    switch (keying_) {
    case Keying::Leading:
        if (!replyPacedSendAt_) {
            const std::uint32_t wholeMsLeft = DtrSettlingLeftUs(nowUs) / 1000;
            if (wholeMsLeft == 0) {
                finishSettling = true;
            } else {
                consider(wholeMsLeft);
            }
        }
        break;
    case Keying::Trailing:
        consider(WholeMsFor(DtrSettlingLeftUs(nowUs)));
        break;
    case Keying::Holding:
        // The output queue drains at the port's own rate, whatever lies beyond it.
        consider(line_timing::WireMs(driver_->OutQueuedBytes(), driver_->BaudRateValue()));
        break;
    case Keying::Off:
        break;
    }
    if (replyPacedSendAt_) {
        // Rounded up, the line timer never wakes before the guard has passed.
        const std::uint32_t leftUs =
            UsReached(nowUs, *replyPacedSendAt_) ? 0 : UsElapsed(nowUs, *replyPacedSendAt_);
        consider(WholeMsFor(leftUs));
        if (lineControl_ && keying_ == Keying::Off && NextToSend() != queue_.end()) {
            consider(leftUs > kDtrLeadUs ? WholeMsFor(leftUs - kDtrLeadUs) : 0);
        }
    }
    if (finishSettling) {
        lineTimer_.start(0);
        return;
    }
    if (!due) {
        lineTimer_.stop();
        return;
    }
    lineTimer_.start(static_cast<int>(std::max<std::uint32_t>(*due, 1)));
}

bool TKomunikace::QuietForMoreThan(std::chrono::milliseconds span) const {
    return !lastTransmissionTime_ ||
           MsElapsed(*lastTransmissionTime_, clock_.Now()) > static_cast<std::uint32_t>(span.count());
}
