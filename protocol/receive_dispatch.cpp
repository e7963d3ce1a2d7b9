#include "protocol/receive_dispatch.h"

#include <utility>

namespace {

// Fewer bytes are never examined: no telegram is shorter than a header and a two-byte block.
constexpr std::size_t kMinExamined = 7;
// A start byte needs its whole header behind it before the header can be checked.
constexpr std::size_t kMinStartRun = 6;

bool IsExpander(std::uint8_t source) {
    return source >= wire::kFirstExpanderAddress && source <= wire::kLastExpanderAddress;
}

} // namespace

void AnswerPrompt(TKomunikace& engine) {
    if (engine.QuietForMoreThan(kPromptQuiet)) {
        engine.SendStep();
    }
}

TReceiveDispatch::TReceiveDispatch(TKomunikace& engine) : engine_(engine) {}

void TReceiveDispatch::SetDropOpeningNoise(bool on) {
    dropOpeningNoise_ = on;
    sentBeforeOpening_ = engine_.TransmissionCount();
}

void TReceiveDispatch::TelegramReceiveData(TSerialPortDriver*, const std::uint8_t* data, std::uint32_t size) {
    if (std::exchange(dropOpeningNoise_, false) && engine_.TransmissionCount() == sentBeforeOpening_) {
        return;
    }
    receiveBuffer_.insert(receiveBuffer_.end(), data, data + size);
    DispatchReceived();
}

void TReceiveDispatch::Drop(std::size_t count) {
    receiveBuffer_.erase(receiveBuffer_.begin(),
                         receiveBuffer_.begin() +
                             static_cast<std::ptrdiff_t>(std::min(count, receiveBuffer_.size())));
}

void TReceiveDispatch::DispatchReceived() {
    for (;;) {
        const std::size_t length = receiveBuffer_.size();
        if (length < kMinExamined) {
            return;
        }
        // A start byte may stand as late as length - 2: it still has a destination byte behind it.
        std::size_t p = 0;
        while (p + 1 < length &&
               !(IsTelegramStart(receiveBuffer_[p]) && IsToolDestination(receiveBuffer_[p + 1]))) {
            ++p;
        }
        if (p + 1 >= length) {
            Drop(length - 1); // the last byte may begin the next telegram
            return;
        }
        if (length - p < kMinStartRun) {
            Drop(p);
            return;
        }
        const std::size_t headerLength = HeaderLength(receiveBuffer_[p]);
        const std::span<const std::uint8_t> header(receiveBuffer_.data() + p, headerLength);
        if (!SumsToZero(header)) {
            Drop(p + headerLength);
            continue;
        }
        const std::size_t blockLength = BlockLength(header);
        if (length - p - headerLength < blockLength) {
            Drop(p); // keep the partial telegram at the front until the rest arrives
            return;
        }
        const std::span<const std::uint8_t> block(receiveBuffer_.data() + p + headerLength, blockLength);
        if (!SumsToZero(block)) {
            Drop(p + headerLength + blockLength);
            continue;
        }
        const auto first = receiveBuffer_.begin() + static_cast<std::ptrdiff_t>(p);
        const std::vector<std::uint8_t> telegram(
            first, first + static_cast<std::ptrdiff_t>(headerLength + blockLength));
        Drop(p + headerLength + blockLength);
        if (observer_) {
            observer_(telegram);
        }
        if (routed_) {
            routed_();
        }
        Route(telegram);
    }
}

void TReceiveDispatch::Route(std::span<const std::uint8_t> telegram) {
    const std::uint8_t source = telegram[2] & wire::kSourceMask;
    const bool memory = telegram[0] == wire::kMemoryStart;
    try {
        if (source == wire::kControllerAddress) {
            if (IsMemoryPrompt(telegram)) {
                AnswerPrompt(engine_);
            } else if (memory) {
                if (controllerReply_) {
                    controllerReply_(telegram);
                }
            } else {
                HandleControllerParameter(telegram);
            }
        } else if (IsExpander(source)) {
            if (expanderReply_) {
                expanderReply_(telegram);
            }
        } else if (source == wire::kModemLinkAddress) {
            if (parameterReply_) {
                parameterReply_(telegram);
            }
        }
    } catch (const std::exception& error) {
        ReportHandlerError(telegram, error.what());
    } catch (...) {
        ReportHandlerError(telegram, "unknown exception");
    }
}

// A handler that fails on one telegram must not stop the line: the telegram counts as handled and the
// sender's repetition or the operator takes it from here. Only a field report can show that it happened.
void TReceiveDispatch::ReportHandlerError(std::span<const std::uint8_t> telegram, const char* what) const {
    if (!handlerError_) {
        return;
    }
    const std::uint8_t source = telegram[2] & wire::kSourceMask;
    const bool memory = telegram[0] == wire::kMemoryStart;
    const char* handler = source == wire::kControllerAddress
                              ? (memory ? "HandleControllerReply" : "HandleControllerParameter")
                          : IsExpander(source) ? "HandleExpanderReply"
                                               : "HandleParameterReply";
    handlerError_(QStringLiteral("%1, %2 telegram from %3: %4")
                      .arg(QLatin1String(handler), QLatin1String(memory ? "memory" : "parameter"))
                      .arg(source)
                      .arg(QString::fromUtf8(what)));
}

void TReceiveDispatch::HandleControllerParameter(std::span<const std::uint8_t> telegram) {
    const auto view = DecodeParameterTelegram(telegram);
    if (view && view->IsPrompt()) {
        AnswerPrompt(engine_);
    }
}
