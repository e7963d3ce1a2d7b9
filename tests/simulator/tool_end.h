#pragma once

#include "protocol/telegram.h"
#include "simulator/simulated_line.h"
#include "simulator/telegram_assembler.h"

#include <string>
#include <vector>

// The tool's end of a simulated line, for the tests: sends telegrams built by the protocol functions,
// each behind its sync byte as the engine sends them, and takes back what the line offers.
class ToolEnd {
public:
    explicit ToolEnd(SimulatedLine& line) : line_(line) {}

    void Send(const TelegramBytes& telegram) {
        TelegramBytes onWire(telegram.size() + 1, wire::kSyncByte);
        std::ranges::copy(telegram, onWire.begin() + 1);
        line_.Receive(onWire);
    }
    void SendText(const std::string& text) {
        line_.Receive(std::vector<std::uint8_t>(text.begin(), text.end()));
    }

    // Everything readable now, read as a polling port reads: all it is offered, call after call.
    std::vector<std::uint8_t> ReadAll() {
        std::vector<std::uint8_t> bytes;
        while (const std::int64_t waiting = line_.Available()) {
            const std::size_t before = bytes.size();
            bytes.resize(before + static_cast<std::size_t>(waiting));
            line_.Read(bytes.data() + before, waiting);
            ++reads_;
        }
        return bytes;
    }
    std::string ReadText() {
        const std::vector<std::uint8_t> bytes = ReadAll();
        return std::string(bytes.begin(), bytes.end());
    }
    std::vector<TelegramBytes> Replies() { return assembler_.Feed(ReadAll()); }

    std::vector<TelegramBytes> Exchange(const TelegramBytes& request) {
        Send(request);
        return Replies();
    }

    int Reads() const { return reads_; }

private:
    SimulatedLine& line_;
    TelegramAssembler assembler_;
    int reads_ = 0;
};
