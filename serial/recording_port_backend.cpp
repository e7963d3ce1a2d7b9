/*
 * The shared RecordedPortLine holds all the state. Writes and DTR/RTS switches append events in
 * call order, reads drain the fed input from its front, and Open succeeds unless refuseOpenWith is
 * set. Written and DtrSwitches sum up the event list for a test's checks, and Close only clears
 * the line's open flag.
 */
#include "serial/recording_port_backend.h"

#include <algorithm>

// Joins the bytes of Write events only, skipping Dtr and Rts events, so writes of {1,2} and then
// {3} give {1,2,3}.
std::vector<std::uint8_t> RecordedPortLine::Written() const {
    std::vector<std::uint8_t> all;
    for (const Event& e : events) {
        if (e.kind == Kind::Write) {
            all.insert(all.end(), e.bytes.begin(), e.bytes.end());
        }
    }
    return all;
}

int RecordedPortLine::DtrSwitches() const {
    return static_cast<int>(
        std::count_if(events.begin(), events.end(), [](const Event& e) { return e.kind == Kind::Dtr; }));
}

// Each call makes a new backend over the same line and ignores the port name, so a reconnect finds
// the events and input left from before.
PortBackendFactory RecordingPortBackend::FactoryFor(std::shared_ptr<RecordedPortLine> line) {
    return [line](const QString&) { return std::make_unique<RecordingPortBackend>(line); };
}

bool RecordingPortBackend::Open() {
    line_->open = line_->refuseOpenWith == PortOpenError::None;
    return line_->open;
}

QString RecordingPortBackend::OpenErrorText() const {
    return line_->refuseOpenWith == PortOpenError::None ? QString() : QStringLiteral("refused by the test");
}

bool RecordingPortBackend::ApplySettings(const PortLineSettings& settings) {
    line_->settings = settings;
    return true;
}

// Only fed input is cleared: nothing written is ever held back, so the output flag has nothing to
// drop.
bool RecordingPortBackend::Flush(bool input, bool) {
    if (input) {
        line_->input.clear();
    }
    return true;
}

// Hands out at most maxSize bytes from the front of the fed queue and removes them; an empty queue
// gives 0.
std::int64_t RecordingPortBackend::Read(std::uint8_t* into, std::int64_t maxSize) {
    const auto count = std::min<std::int64_t>(maxSize, static_cast<std::int64_t>(line_->input.size()));
    std::copy_n(line_->input.begin(), count, into);
    line_->input.erase(line_->input.begin(), line_->input.begin() + count);
    return count;
}

// Always takes the whole size, so a sender never waits or times out on this backend.
std::int64_t RecordingPortBackend::Write(const std::uint8_t* data, std::int64_t size) {
    if (line_->recordWrites) {
        line_->events.push_back(
            {RecordedPortLine::Kind::Write, std::vector<std::uint8_t>(data, data + size)});
    }
    return size;
}

bool RecordingPortBackend::SetDtr(bool on) {
    line_->events.push_back({RecordedPortLine::Kind::Dtr, {}, on});
    return true;
}

bool RecordingPortBackend::SetRts(bool on) {
    line_->events.push_back({RecordedPortLine::Kind::Rts, {}, on});
    return true;
}
