#include "simulator/hayes_modem.h"

#include <algorithm>
#include <cctype>

namespace {

constexpr std::uint8_t kCr = 13;
constexpr std::uint8_t kLf = 10;
// Longer command lines are cut; the modem's command buffer is no bigger.
constexpr std::size_t kMaxCommandLength = 255;

// The modem reads commands without regard to case or blanks.
std::string Normalised(std::string_view line) {
    std::string command;
    for (char c : line) {
        if (c != ' ') {
            command.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
        }
    }
    return command;
}

} // namespace

SimulatedHayesModem::SimulatedHayesModem(std::shared_ptr<SimulatedDeviceFamily> family, LinePacing pacing)
    : family_(std::move(family)), config_(family_->Config().modem), pacing_(pacing),
      lineToFamily_(family_->Clock()), lineToPc_(family_->Clock()), powered_(config_.powered) {
    lineToFamily_.SetBaud(config_.connectSpeed);
    lineToPc_.SetBaud(config_.connectSpeed);
}

// Everything that fell due since the modem was last looked at: a dial outcome, bytes through the line.
void SimulatedHayesModem::CatchUp() {
    UpdateDial();
    CarryData();
}

void SimulatedHayesModem::Receive(std::span<const std::uint8_t> bytes) {
    CatchUp();
    if (!powered_) {
        return;
    }
    switch (state_) {
    case State::Command:
        ReceiveCommandBytes(bytes);
        break;
    case State::Dialling:
        // Any character but the LF of a CR LF line end abandons the attempt.
        if (std::ranges::any_of(bytes, [](std::uint8_t b) { return b != kLf; })) {
            state_ = State::Command;
            ResultCode("NO CARRIER");
        }
        break;
    case State::Data:
        ReceiveDataBytes(bytes);
        break;
    }
}

void SimulatedHayesModem::ReceiveCommandBytes(std::span<const std::uint8_t> bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const std::uint8_t byte = bytes[i];
        if (byte == kLf) {
            continue;
        }
        if (config_.echo) {
            toPc_.push_back(byte);
        }
        if (byte != kCr) {
            Collect(static_cast<char>(byte));
            continue;
        }
        if (lineBuffer_.size() < 2) {
            lineBuffer_.clear();
            continue;
        }
        const std::string line = std::move(lineBuffer_);
        lineBuffer_.clear();
        Execute(line);
        if (state_ != State::Command) {
            Receive(bytes.subspan(i + 1));
            return;
        }
    }
}

// A command line begins with "AT" in either case; whatever comes before it is no command and is dropped.
void SimulatedHayesModem::Collect(char c) {
    const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (lineBuffer_.empty() || (lineBuffer_.size() == 1 && upper != 'T')) {
        lineBuffer_.assign(upper == 'A' ? 1 : 0, c);
    } else if (lineBuffer_.size() < kMaxCommandLength) {
        lineBuffer_.push_back(c);
    }
}

void SimulatedHayesModem::ReceiveDataBytes(std::span<const std::uint8_t> bytes) {
    if (pacing_ == LinePacing::LineRate) {
        lineToFamily_.Push(bytes);
    } else {
        DeliverToFamily(bytes);
    }
}

void SimulatedHayesModem::DeliverToFamily(std::span<const std::uint8_t> bytes) {
    const std::size_t before = family_->ReceivedTelegrams().size();
    family_->Receive(bytes);
    const std::size_t crossed = family_->ReceivedTelegrams().size() - before;
    for (std::size_t i = 0; i < crossed; ++i) {
        if (family_->Faults().Happens(Fault::DropCarrier)) {
            HangUp();
            return;
        }
    }
}

void SimulatedHayesModem::CarryData() {
    if (pacing_ != LinePacing::LineRate || state_ != State::Data) {
        return;
    }
    const std::vector<std::uint8_t> arrived = lineToFamily_.Take(lineToFamily_.Ready());
    if (!arrived.empty()) {
        DeliverToFamily(arrived);
        if (state_ != State::Data) {
            return;
        }
    }
    std::vector<std::uint8_t> sent;
    while (const std::int64_t waiting = family_->Available()) {
        sent.resize(static_cast<std::size_t>(waiting));
        const std::int64_t got = family_->Read(sent.data(), waiting);
        if (got <= 0) {
            break;
        }
        lineToPc_.Push(std::span(sent.data(), static_cast<std::size_t>(got)));
    }
}

void SimulatedHayesModem::Execute(const std::string& line) {
    commandLines_.push_back(line);
    const std::string command = Normalised(line);
    if (command == "ATZ" || command == "ATZ0") {
        Answer(config_.resetReply);
    } else if (command == "ATM0L0") {
        Answer(config_.muteReply);
    } else if (command.starts_with("ATD")) {
        Dial(std::string_view(command).substr(3));
    } else {
        Answer(config_.setupReply);
    }
}

void SimulatedHayesModem::Dial(std::string_view rest) {
    bool pulse = false;
    if (rest.starts_with('T') || rest.starts_with('P')) {
        pulse = rest.front() == 'P';
        rest.remove_prefix(1);
    }
    if (rest.empty() || config_.dialOutcome == DialOutcome::Error) {
        Answer(ModemReply::Error);
        return;
    }
    dialledNumber_ = std::string(rest);
    pulseDialling_ = pulse;
    state_ = State::Dialling;
    dialDueAt_ = Clock().Now() + config_.connectDelayMs;
}

void SimulatedHayesModem::UpdateDial() {
    if (state_ != State::Dialling || !powered_ || config_.dialOutcome == DialOutcome::Silence ||
        !MsReached(Clock().Now(), dialDueAt_)) {
        return;
    }
    if (config_.dialOutcome == DialOutcome::Connect) {
        // The far modem talks to the devices at their own rate and framing, whatever a direct port on the
        // same family was last set to.
        PortLineSettings farSide;
        farSide.baudRate = family_->Config().lineBaud;
        family_->ApplyPortSettings(farSide);
        family_->DiscardOutput();
        family_->LinkEstablished();
        state_ = State::Data;
        ResultCode("CONNECT " + std::to_string(config_.connectSpeed));
        return;
    }
    state_ = State::Command;
    ResultCode(config_.dialOutcome == DialOutcome::Busy ? "BUSY" : "NO CARRIER");
}

void SimulatedHayesModem::Answer(ModemReply reply) {
    switch (reply) {
    case ModemReply::Ok:
        ResultCode("OK");
        break;
    case ModemReply::Error:
        ResultCode("ERROR");
        break;
    case ModemReply::Silence:
        break;
    }
}

void SimulatedHayesModem::ResultCode(std::string_view code) {
    toPc_.insert(toPc_.end(), {kCr, kLf});
    toPc_.insert(toPc_.end(), code.begin(), code.end());
    toPc_.insert(toPc_.end(), {kCr, kLf});
}

void SimulatedHayesModem::HangUp() {
    if (state_ == State::Data) {
        family_->LinkDropped();
        ++hangUps_;
    }
    // What was still on the telephone line went down with the call.
    lineToFamily_.Clear();
    lineToPc_.Clear();
    state_ = State::Command;
    ResultCode("NO CARRIER");
}

void SimulatedHayesModem::SetDtr(bool on) {
    CatchUp();
    const bool dropped = dtr_ && !on;
    dtr_ = on;
    if (dropped && powered_ && state_ != State::Command) {
        HangUp();
    }
}

void SimulatedHayesModem::DropCarrier() {
    CatchUp();
    if (powered_ && state_ == State::Data) {
        HangUp();
    }
}

void SimulatedHayesModem::SetPowered(bool on) {
    if (!on) {
        if (state_ == State::Data) {
            family_->LinkDropped();
            ++hangUps_;
        }
        state_ = State::Command;
        toPc_.clear();
        lineBuffer_.clear();
        lineToFamily_.Clear();
        lineToPc_.Clear();
    }
    powered_ = on;
}

void SimulatedHayesModem::SetRinging(bool on) {
    if (on && !ringing_ && powered_ && state_ == State::Command) {
        ResultCode("RING");
    }
    ringing_ = on;
}

TLineStatus SimulatedHayesModem::Lines() {
    CatchUp();
    if (!powered_) {
        return 0;
    }
    TLineStatus lines = lsCTS | lsDSR;
    if (state_ == State::Data) {
        lines |= lsCD;
    }
    if (ringing_) {
        lines |= lsRING;
    }
    return lines;
}

std::int64_t SimulatedHayesModem::Available() {
    CatchUp();
    if (!powered_) {
        return 0;
    }
    if (state_ != State::Data) {
        family_->DiscardOutput();
        return static_cast<std::int64_t>(toPc_.size());
    }
    return static_cast<std::int64_t>(toPc_.size()) + DataAvailable();
}

std::int64_t SimulatedHayesModem::DataAvailable() {
    return pacing_ == LinePacing::LineRate ? static_cast<std::int64_t>(lineToPc_.Ready())
                                           : family_->Available();
}

std::int64_t SimulatedHayesModem::Read(std::uint8_t* into, std::int64_t maxSize) {
    const std::int64_t wanted = std::min(maxSize, Available());
    std::int64_t copied = 0;
    for (; copied < wanted && !toPc_.empty(); ++copied) {
        into[copied] = toPc_.front();
        toPc_.pop_front();
    }
    if (copied < wanted) {
        copied += ReadData(into + copied, wanted - copied);
    }
    return copied;
}

std::int64_t SimulatedHayesModem::ReadData(std::uint8_t* into, std::int64_t maxSize) {
    if (pacing_ != LinePacing::LineRate) {
        return family_->Read(into, maxSize);
    }
    const std::vector<std::uint8_t> taken = lineToPc_.Take(static_cast<std::size_t>(maxSize));
    std::ranges::copy(taken, into);
    return static_cast<std::int64_t>(taken.size());
}

std::optional<std::uint32_t> SimulatedHayesModem::MsUntilDue() {
    CatchUp();
    if (!powered_) {
        return std::nullopt;
    }
    if (state_ == State::Dialling) {
        if (config_.dialOutcome == DialOutcome::Silence) {
            return std::nullopt;
        }
        // An outcome that fell due since the catch-up above is due now: without a wake it would never come.
        const MsTime now = Clock().Now();
        return MsReached(now, dialDueAt_) ? 0u : MsElapsed(now, dialDueAt_);
    }
    if (state_ != State::Data) {
        return std::nullopt;
    }
    std::optional<std::uint32_t> due = family_->MsUntilDue();
    for (const std::optional<std::uint32_t> crossing :
         {lineToFamily_.MsUntilNextThrough(), lineToPc_.MsUntilNextThrough()}) {
        if (crossing) {
            due = std::min(due.value_or(*crossing), *crossing);
        }
    }
    return due;
}
