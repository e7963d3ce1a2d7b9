#pragma once

#include "protocol/komunikace.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

// Turns the byte chunks of the port into checked telegrams and hands each to the handler of its sender:
// finds a start byte followed by a destination of the tool, checks the header and block sums, skips
// garbage and damage, and routes by source (byte 2 without bit 7). The sender repeats what was lost, so
// damage is never reported. A handler that throws is: the line must go on, but the fault must not vanish.
//
// A handler may open a modal dialog, inside which further chunks are received and dispatched. Each handler
// call therefore gets its own copy of its telegram, already removed from the receive buffer.
class TReceiveDispatch {
public:
    // The whole telegram, start byte first.
    using TelegramHandler = std::function<void(std::span<const std::uint8_t> telegram)>;

    explicit TReceiveDispatch(TKomunikace& engine);

    // HandleControllerReply: memory telegrams from the controller, except its prompts, which the dispatch
    // answers itself by the prompt rule.
    void SetControllerReplyHandler(TelegramHandler handler) { controllerReply_ = std::move(handler); }
    // HandleExpanderReply: either family from the expanders (32-46).
    void SetExpanderReplyHandler(TelegramHandler handler) { expanderReply_ = std::move(handler); }
    // HandleParameterReply: either family from the modem-link unit (20).
    void SetParameterReplyHandler(TelegramHandler handler) { parameterReply_ = std::move(handler); }
    // Called once for every telegram routed, handled or not: the window flashes its LED.
    void SetTelegramRoutedHandler(std::function<void()> handler) { routed_ = std::move(handler); }
    // Sees every checked telegram before it is routed, for the wire trace.
    void SetTelegramObserver(TelegramHandler observer) { observer_ = std::move(observer); }
    // Told, once per failure, when a handler throws: the handler, the telegram's kind and source, and the
    // exception's text. The telegram then counts as handled and the dispatch goes on with the next one.
    // Must not throw.
    void SetHandlerErrorHandler(std::function<void(const QString& error)> handler) {
        handlerError_ = std::move(handler);
    }

    // The port's receive event.
    void TelegramReceiveData(TSerialPortDriver* sender, const std::uint8_t* data, std::uint32_t size);
    // Processes the receive buffer until it holds no complete telegram.
    void DispatchReceived();

    // Set when the direct port has just been opened: the first chunk is the noise of the opening, or left
    // from before, and is dropped, unless a telegram has left before it arrives: then it may be the answer,
    // and dropping it would send that telegram twice. Only one chunk is ever dropped, so a controller's
    // prompt, for which the tool waits before it sends anything, still gets through.
    void SetDropOpeningNoise(bool on);
    bool DropOpeningNoise() const { return dropOpeningNoise_; }

    const std::vector<std::uint8_t>& ReceiveBuffer() const { return receiveBuffer_; }

    // A parameter telegram from the controller: only a prompt does anything.
    void HandleControllerParameter(std::span<const std::uint8_t> telegram);

private:
    void Drop(std::size_t count);
    void Route(std::span<const std::uint8_t> telegram);
    void ReportHandlerError(std::span<const std::uint8_t> telegram, const char* what) const;

    TKomunikace& engine_;
    std::vector<std::uint8_t> receiveBuffer_;
    bool dropOpeningNoise_ = false;
    // The engine's transmission count when the port was opened.
    std::uint64_t sentBeforeOpening_ = 0;
    TelegramHandler controllerReply_;
    TelegramHandler expanderReply_;
    TelegramHandler parameterReply_;
    std::function<void()> routed_;
    TelegramHandler observer_;
    std::function<void(const QString&)> handlerError_;
};

// A prompt is answered only when the tool has been quiet on the line for longer than this, whoever caused
// the last transmission.
inline constexpr std::chrono::milliseconds kPromptQuiet{200};

// The controller's invitation to transmit: one send step, unless the tool transmitted within kPromptQuiet.
void AnswerPrompt(TKomunikace& engine);
