/*
 * Simulates the PC's modem, the telephone line and the far modem with three states: bytes from the
 * PC are parsed as commands, abandon a dial, or pass to the device family. Output for the PC waits
 * in toPc_ and then in held_ pieces, always ahead of data. Most public entry points call CatchUp
 * first, which applies the dial outcome, the timed carrier drop, paced traffic and due result-code
 * pieces in that order. Paced at line rate, data crosses the two LinePacers; otherwise it goes to
 * and from the family at once. bytesCarried_ counts data both ways against the byte limit.
 */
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
    // Only spaces are dropped: "at z0" becomes "ATZ0".
    std::string command;
    for (char c : line) {
        if (c != ' ') {
            command.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
        }
    }
    return command;
}

// The result code that ends a dial attempt which neither connected nor was refused at once.
std::string_view FailedDialResult(DialOutcome outcome) {
    // UpdateDial calls this only after ruling out Connect and Silence, and Dial answers Error
    // itself; any outcome not named here reads NO CARRIER.
    switch (outcome) {
    case DialOutcome::Busy:
        return "BUSY";
    case DialOutcome::NoDialtone:
        return "NO DIALTONE";
    case DialOutcome::NoAnswer:
        return "NO ANSWER";
    default:
        return "NO CARRIER";
    }
}

} // namespace

// family_ is declared first, so it is set before config_ copies its modem settings; later changes
// to the family's configuration do not reach the modem.
SimulatedHayesModem::SimulatedHayesModem(std::shared_ptr<SimulatedDeviceFamily> family, LinePacing pacing)
    : family_(std::move(family)), config_(family_->Config().modem), pacing_(pacing),
      lineToFamily_(family_->Clock()), lineToPc_(family_->Clock()), powered_(config_.powered) {
    lineToFamily_.SetBaud(config_.connectSpeed);
    lineToPc_.SetBaud(config_.connectSpeed);
}

// Everything that fell due since the modem was last looked at: a dial outcome, the carrier's end, bytes
// through the line, the rest of a result code.
void SimulatedHayesModem::CatchUp() {
    UpdateDial();
    DropCarrierWhenDue();
    CarryData();
    ReleaseDuePieces();
}

void SimulatedHayesModem::ReceiveAt(std::span<const std::uint8_t> bytes, UsTime cameThroughAt) {
    // Catching up first means bytes sent after a CONNECT that has fallen due count as data, not as
    // a character that abandons the dial.
    CatchUp();
    if (!powered_) {
        return;
    }
    switch (state_) {
    case State::Command:
        // With commandsNeedDtr set and DTR down, command bytes are neither echoed nor collected.
        if (dtr_ || !config_.commandsNeedDtr) {
            ReceiveCommandBytes(bytes, cameThroughAt);
        }
        break;
    case State::Dialling:
        // Any character but the LF of a CR LF line end abandons the attempt.
        if (std::ranges::any_of(bytes, [](std::uint8_t b) { return b != kLf; })) {
            state_ = State::Command;
            ResultCode("NO CARRIER");
        }
        break;
    case State::Data:
        ReceiveDataBytes(bytes, cameThroughAt);
        break;
    }
}

void SimulatedHayesModem::ReceiveCommandBytes(std::span<const std::uint8_t> bytes, UsTime cameThroughAt) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const std::uint8_t byte = bytes[i];
        // LF is neither echoed nor collected, so CR LF and a bare CR end a line alike.
        if (byte == kLf) {
            continue;
        }
        if (config_.echo) {
            // The echo includes the CR and any characters before "AT".
            ToPc(std::string_view(reinterpret_cast<const char*>(&byte), 1));
        }
        if (byte != kCr) {
            Collect(static_cast<char>(byte));
            continue;
        }
        // Collect holds fewer than two characters only until it has an "AT", so a CR here ends no
        // command and gets no reply; a bare "AT" is run.
        if (lineBuffer_.size() < 2) {
            lineBuffer_.clear();
            continue;
        }
        const std::string line = std::move(lineBuffer_);
        lineBuffer_.clear();
        Execute(line);
        // After a dial starts, the rest of this chunk goes back through ReceiveAt: in Dialling the
        // LF of a CR LF is harmless, but any other byte abandons the attempt.
        if (state_ != State::Command) {
            ReceiveAt(bytes.subspan(i + 1), cameThroughAt);
            return;
        }
    }
}

// A command line begins with "AT" in either case; whatever comes before it is no command and is dropped.
void SimulatedHayesModem::Collect(char c) {
    const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // With nothing held, only an A is kept; with one A held, anything but T restarts, keeping
    // another A. Sending "xAAT" leaves "AT", in the case it was typed.
    if (lineBuffer_.empty() || (lineBuffer_.size() == 1 && upper != 'T')) {
        lineBuffer_.assign(upper == 'A' ? 1 : 0, c);
    } else if (lineBuffer_.size() < kMaxCommandLength) {
        lineBuffer_.push_back(c);
    }
}

void SimulatedHayesModem::ReceiveDataBytes(std::span<const std::uint8_t> bytes, UsTime cameThroughAt) {
    if (pacing_ == LinePacing::LineRate) {
        lineToFamily_.Push(bytes, cameThroughAt);
    } else {
        DeliverToFamily(bytes, cameThroughAt);
    }
}

void SimulatedHayesModem::DeliverToFamily(std::span<const std::uint8_t> bytes, UsTime cameThroughAt) {
    // Only bytes within the byte allowance reach the family. The DropCarrier fault is asked once
    // for each telegram the family recorded from them, and the first that happens hangs up before
    // those bytes are counted.
    const std::size_t crossing = BytesBeforeDrop(bytes.size());
    const std::size_t before = family_->ReceivedTelegrams().size();
    family_->ReceiveAt(bytes.first(crossing), cameThroughAt);
    const std::size_t crossed = family_->ReceivedTelegrams().size() - before;
    for (std::size_t i = 0; i < crossed; ++i) {
        if (family_->Faults().Happens(Fault::DropCarrier)) {
            HangUp();
            return;
        }
    }
    Carried(crossing);
}

// How many of the data bytes wanted across the telephone line get there before the configured byte count
// ends the call.
std::size_t SimulatedHayesModem::BytesBeforeDrop(std::size_t wanted) const {
    // A limit of 0 means the call is never ended by byte count.
    if (config_.dropCarrierAfterBytes == 0) {
        return wanted;
    }
    // With a limit of 100 and 90 already carried, 30 wanted gives 10.
    return static_cast<std::size_t>(
        std::min<std::uint64_t>(wanted, config_.dropCarrierAfterBytes - bytesCarried_));
}

void SimulatedHayesModem::Carried(std::size_t count) {
    bytesCarried_ += count;
    // Reaching the limit exactly hangs up, so the next byte never crosses.
    if (config_.dropCarrierAfterBytes != 0 && bytesCarried_ >= config_.dropCarrierAfterBytes) {
        HangUp();
    }
}

// Whatever was still on the telephone line goes with the carrier.
void SimulatedHayesModem::DropCarrierWhenDue() {
    // The time counts from connectedAt_, when the connection fell due, not from when CatchUp
    // noticed it.
    if (state_ == State::Data && config_.dropCarrierAfterMs != 0 &&
        MsElapsed(connectedAt_, Clock().Now()) >= config_.dropCarrierAfterMs) {
        HangUp();
    }
}

void SimulatedHayesModem::CarryData() {
    // Unpaced data goes straight to the family in ReceiveDataBytes, and the family's replies are
    // read in ReadData.
    if (pacing_ != LinePacing::LineRate || state_ != State::Data) {
        return;
    }
    // Byte by byte, so that a device answers as of the moment its telegram's last byte came through.
    for (const TimedByte& byte : lineToFamily_.TakeTimed(lineToFamily_.Ready())) {
        DeliverToFamily(std::span(&byte.value, 1), byte.at);
        // A hang-up during delivery has cleared both pacers; the bytes taken but not yet delivered
        // are dropped with them.
        if (state_ != State::Data) {
            return;
        }
    }
    // The family's replies enter the line to the PC with their own send times; an empty read stops
    // the loop even if Available still reports bytes.
    while (const std::int64_t waiting = family_->Available()) {
        const std::vector<TimedByte> sent = family_->ReadTimed(waiting);
        if (sent.empty()) {
            break;
        }
        lineToPc_.Push(sent);
    }
}

void SimulatedHayesModem::Execute(const std::string& line) {
    commandLines_.push_back(line);
    const std::string command = Normalised(line);
    // Commands are matched on the normalised text; anything unrecognised, such as "AT&D2", gets
    // setupReply.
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
    // An optional T or P names tone or pulse dialling; the rest is kept as the number.
    if (rest.starts_with('T') || rest.starts_with('P')) {
        pulse = rest.front() == 'P';
        rest.remove_prefix(1);
    }
    // "ATD" or "ATDT" without a number, and a configured Error outcome, are refused at once with
    // ERROR and no dial.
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
    // With Silence the modem stays Dialling until the PC sends a byte or drops DTR.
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
        // Anything the family queued before the call is discarded, so the PC sees only what
        // follows CONNECT.
        family_->DiscardOutput();
        family_->LinkEstablished();
        state_ = State::Data;
        // Counting from the due time keeps the timed drop independent of how late CatchUp ran.
        connectedAt_ = dialDueAt_;
        bytesCarried_ = 0;
        ResultCode(config_.resultStyle.bareConnect ? "CONNECT"
                                                   : "CONNECT " + std::to_string(config_.connectSpeed));
        return;
    }
    state_ = State::Command;
    ResultCode(FailedDialResult(config_.dialOutcome));
}

void SimulatedHayesModem::Answer(ModemReply reply) {
    // Silence sends nothing, not even a line end.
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
    const ResultCodeStyle& style = config_.resultStyle;
    const std::string lineEnd = style.crOnly ? std::string{kCr} : std::string{kCr, kLf};
    std::string text(code);
    if (style.lowerCase) {
        std::ranges::transform(text, text.begin(), [](char c) {
            return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        });
    }
    // For example "\r\nOK\r\n", or "\rok\r" in lower case with CR only.
    const std::string framed = lineEnd + text + lineEnd;
    if (style.splitGapMs == 0) {
        ToPc(framed);
        return;
    }
    // The first piece is the leading line end and the text up to its first space: "CONNECT 9600"
    // with CR LF sends CR LF "CONNECT" now and " 9600" CR LF after splitGapMs. Without a space,
    // find gives npos and only the closing line end is held.
    const std::size_t firstPieceEnd = lineEnd.size() + std::min(text.find(' '), text.size());
    ToPc(std::string_view(framed).substr(0, firstPieceEnd));
    held_.push_back({framed.substr(firstPieceEnd), Clock().Now() + style.splitGapMs});
}

// Nothing overtakes a piece still held back.
void SimulatedHayesModem::ToPc(std::string_view bytes) {
    // Output produced while a piece is held joins the last one, so it leaves behind it.
    if (held_.empty()) {
        toPc_.insert(toPc_.end(), bytes.begin(), bytes.end());
    } else {
        held_.back().bytes += bytes;
    }
}

void SimulatedHayesModem::ReleaseDuePieces() {
    const MsTime now = Clock().Now();
    // Pieces are released in order, and only from the front, so a later piece never overtakes an
    // earlier one.
    while (!held_.empty() && MsReached(now, held_.front().dueAt)) {
        toPc_.insert(toPc_.end(), held_.front().bytes.begin(), held_.front().bytes.end());
        held_.pop_front();
    }
}

void SimulatedHayesModem::HangUp() {
    // Only the end of a connected call tells the family and counts as a hang-up; a dial cut short
    // by DTR still reports NO CARRIER.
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
    // Only a fall from high to low hangs up; DTR staying low does not.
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
    // Power loss gives no result code and discards every buffered byte, the partial command line
    // and both pacers; turning power on leaves the modem in command mode.
    if (!on) {
        if (state_ == State::Data) {
            family_->LinkDropped();
            ++hangUps_;
        }
        state_ = State::Command;
        toPc_.clear();
        held_.clear();
        lineBuffer_.clear();
        lineToFamily_.Clear();
        lineToPc_.Clear();
    }
    powered_ = on;
}

void SimulatedHayesModem::SetRinging(bool on) {
    // A RING result code comes only when ringing starts, not for each call while it continues.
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
    // Outside a call, the family's output is thrown away on every poll, so none of it leaks into
    // command mode or a later call.
    if (state_ != State::Data) {
        family_->DiscardOutput();
        return static_cast<std::int64_t>(toPc_.size());
    }
    // While a piece is held, no data is offered, so data cannot reach the PC ahead of the rest of
    // a split CONNECT.
    return static_cast<std::int64_t>(toPc_.size()) + (held_.empty() ? DataAvailable() : 0);
}

std::int64_t SimulatedHayesModem::DataAvailable() {
    const std::int64_t ready =
        pacing_ == LinePacing::LineRate ? static_cast<std::int64_t>(lineToPc_.Ready()) : family_->Available();
    // The data offered is capped by the byte allowance, so reading it cannot pass the limit.
    return static_cast<std::int64_t>(BytesBeforeDrop(static_cast<std::size_t>(ready)));
}

// The modem's own echo and result codes leave as they are read; data leaves as it came through.
std::vector<TimedByte> SimulatedHayesModem::ReadTimed(std::int64_t maxSize) {
    // Available has caught up and fixes the count; echo and result codes are taken first, stamped
    // with the time they are read.
    const std::int64_t wanted = std::min(maxSize, Available());
    const UsTime now = Clock().NowUs();
    std::vector<TimedByte> read;
    while (static_cast<std::int64_t>(read.size()) < wanted && !toPc_.empty()) {
        read.push_back({toPc_.front(), now});
        toPc_.pop_front();
    }
    // Data is read only once toPc_ is empty, since wanted counts it only when no piece is held.
    if (static_cast<std::int64_t>(read.size()) < wanted) {
        const std::vector<TimedByte> data = ReadData(wanted - static_cast<std::int64_t>(read.size()));
        read.insert(read.end(), data.begin(), data.end());
    }
    return read;
}

// Called for no more than DataAvailable offered.
std::vector<TimedByte> SimulatedHayesModem::ReadData(std::int64_t maxSize) {
    std::vector<TimedByte> got = pacing_ == LinePacing::LineRate
                                     ? lineToPc_.TakeTimed(static_cast<std::size_t>(maxSize))
                                     : family_->ReadTimed(maxSize);
    // Data toward the PC counts against the byte limit too, and may end the call once it is read.
    Carried(got.size());
    return got;
}

std::optional<std::uint32_t> SimulatedHayesModem::MsUntilDue() {
    CatchUp();
    if (!powered_) {
        return std::nullopt;
    }
    const MsTime now = Clock().Now();
    // Whatever fell due since the catch-up above is due now: without a wake it would never come.
    const auto until = [now](MsTime dueAt) { return MsReached(now, dueAt) ? 0u : MsElapsed(now, dueAt); };
    std::optional<std::uint32_t> due;
    const auto consider = [&due](std::optional<std::uint32_t> ms) {
        if (ms) {
            // The first value taken is kept, then the smallest of those that follow.
            due = std::min(due.value_or(*ms), *ms);
        }
    };
    if (!held_.empty()) {
        consider(until(held_.front().dueAt));
    }
    // A silent dial never falls due, so it asks for no wake.
    if (state_ == State::Dialling && config_.dialOutcome != DialOutcome::Silence) {
        consider(until(dialDueAt_));
    }
    if (state_ == State::Data) {
        consider(family_->MsUntilDue());
        consider(lineToFamily_.MsUntilNextThrough());
        consider(lineToPc_.MsUntilNextThrough());
        if (config_.dropCarrierAfterMs != 0) {
            // The milliseconds left before the timed drop, never below 0.
            consider(config_.dropCarrierAfterMs -
                     std::min(MsElapsed(connectedAt_, now), config_.dropCarrierAfterMs));
        }
    }
    // No value when nothing is pending, so the caller may wait for input alone.
    return due;
}
