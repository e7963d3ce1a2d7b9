// What the link lets through, and when the send tick runs: the queue's rules that follow from the line
// rather than from a telegram's answer.
#include "protocol/komunikace.h"

#include <algorithm>

namespace {

bool IsForModemLinkUnit(const TelegramBytes& telegram) {
    constexpr std::size_t kDestinationByte = 1;
    return telegram.size() > kDestinationByte && telegram[kDestinationByte] == wire::kModemLinkAddress;
}

} // namespace

bool TKomunikace::LinkLetsThrough(const TelegramBytes& telegram) const {
    switch (phase_) {
    case LinkPhase::Direct:
    case LinkPhase::Bypassed:
        return true;
    case LinkPhase::NoCarrier:
        // A telegram written into a modem in command mode can be read as a command ("A/" redials).
        return false;
    case LinkPhase::LoggingIn:
        // The unit forwards nothing to the devices before bypass.
        return IsForModemLinkUnit(telegram);
    }
    return false;
}

TKomunikace::QueueIterator TKomunikace::NextToSend() const {
    return std::find_if(queue_.begin(), queue_.end(),
                        [this](const QueuedTelegram& q) { return LinkLetsThrough(q.bytes); });
}

void TKomunikace::UseDirectLink() {
    phase_ = LinkPhase::Direct;
    ApplyReplyPacing();
}

void TKomunikace::UseModemLink() {
    phase_ = LinkPhase::NoCarrier;
}

// Whatever was in flight went out before the call, into the modem or a line that is gone: the new call
// sends it again at once.
void TKomunikace::CarrierUp() {
    phase_ = LinkPhase::LoggingIn;
    inFlight_.reset();
    ApplyReplyPacing();
}

void TKomunikace::BypassSet() {
    if (phase_ == LinkPhase::LoggingIn) {
        phase_ = LinkPhase::Bypassed;
        ApplyReplyPacing();
    }
}

void TKomunikace::CarrierLost() {
    phase_ = LinkPhase::NoCarrier;
    inFlight_.reset();
    replyPacedSendAt_.reset();
    if (keying_ == Keying::Leading) {
        EndKeying();
    }
    ScheduleLineWork();
}

void TKomunikace::SendTick() {
    if (mode_ == SendingMode::ByPc) {
        SendStep();
        return;
    }
    const auto next = NextToSend();
    if (next != queue_.end() && IsForModemLinkUnit(next->bytes)) {
        SendStep();
    }
}

void TKomunikace::SetSendingMode(SendingMode mode) {
    const bool wasReplyPaced = ReplyPaced();
    mode_ = mode;
    ReplyPacingChanged(wasReplyPaced);
    TellSendTick();
}

bool TKomunikace::SendTickWanted() const {
    if (stopped_) {
        return false;
    }
    return mode_ == SendingMode::ByPc ||
           std::any_of(queue_.begin(), queue_.end(),
                       [](const QueuedTelegram& q) { return IsForModemLinkUnit(q.bytes); });
}

void TKomunikace::SetSendTickSwitch(std::function<void(bool on)> sendTickSwitch) {
    sendTickSwitch_ = std::move(sendTickSwitch);
    sendTickTold_.reset();
    TellSendTick();
}

void TKomunikace::SetSendTickRest(std::function<void(bool resting)> sendTickRest) {
    sendTickRest_ = std::move(sendTickRest);
    sendTickRestTold_.reset();
    TellSendTick();
}

// A send step with nothing queued does nothing, so an empty queue is exactly when a tick may rest.
void TKomunikace::TellSendTick() {
    const bool wanted = SendTickWanted();
    if (sendTickSwitch_ && sendTickTold_ != wanted) {
        sendTickTold_ = wanted;
        sendTickSwitch_(wanted);
    }
    const bool resting = queue_.empty();
    if (sendTickRest_ && sendTickRestTold_ != resting) {
        sendTickRestTold_ = resting;
        sendTickRest_(resting);
    }
}
