#pragma once

#include "serial/port_backend.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

// The test double beside the port interface: a port that records what the component does to it, in order,
// and hands out bytes a test feeds in. The line lives in a shared object so a test can still look at it
// while the component owns the backend, and after the port was closed.
struct RecordedPortLine {
    enum class Kind { Write, Dtr, Rts };
    struct Event {
        Kind kind;
        std::vector<std::uint8_t> bytes; // Write
        bool on = false;                 // Dtr, Rts
    };

    std::vector<Event> events;
    std::deque<std::uint8_t> input;
    TLineStatus modemLines = 0;
    PortOpenError refuseOpenWith = PortOpenError::None;
    bool open = false;
    bool lost = false;        // the adapter was pulled: the backend reports the port lost
    bool recordWrites = true; // off: writes are accepted and forgotten, for benchmarks
    PortLineSettings settings;

    void Feed(const std::vector<std::uint8_t>& bytes) {
        input.insert(input.end(), bytes.begin(), bytes.end());
    }
    // Every byte written, in order.
    std::vector<std::uint8_t> Written() const;
    int DtrSwitches() const;
};

class RecordingPortBackend final : public PortBackend {
public:
    explicit RecordingPortBackend(std::shared_ptr<RecordedPortLine> line) : line_(std::move(line)) {}

    // A factory whose every port is this one line.
    static PortBackendFactory FactoryFor(std::shared_ptr<RecordedPortLine> line);

    bool Open() override;
    void Close() override { line_->open = false; }
    PortOpenError OpenError() const override { return line_->refuseOpenWith; }
    QString OpenErrorText() const override;
    bool ApplySettings(const PortLineSettings& settings) override;
    bool Flush(bool input, bool output) override;
    std::int64_t BytesWaiting() override { return static_cast<std::int64_t>(line_->input.size()); }
    std::int64_t OutputQueued() override { return 0; }
    std::int64_t Read(std::uint8_t* into, std::int64_t maxSize) override;
    std::int64_t Write(const std::uint8_t* data, std::int64_t size) override;
    bool SetDtr(bool on) override;
    bool SetRts(bool on) override;
    TLineStatus ModemLines() override { return line_->modemLines; }
    std::intptr_t Handle() const override { return line_->open ? 1 : -1; }
    bool Lost() const override { return line_->lost; }

private:
    std::shared_ptr<RecordedPortLine> line_;
};
