#pragma once

#include "serial/port_backend.h"

#include <QString>

// A port that never opens and says why: what a configured entry the tool cannot make a port of gives, so
// the operator reads the reason where a real port's failure would stand.
class RefusedPortBackend final : public PortBackend {
public:
    explicit RefusedPortBackend(QString reason) : reason_(std::move(reason)) {}

    bool Open() override { return false; }
    void Close() override {}
    PortOpenError OpenError() const override { return PortOpenError::Other; }
    QString OpenErrorText() const override { return reason_; }

    bool ApplySettings(const PortLineSettings&) override { return false; }
    bool Flush(bool, bool) override { return false; }
    std::int64_t BytesWaiting() override { return 0; }
    std::int64_t OutputQueued() override { return 0; }
    std::int64_t Read(std::uint8_t*, std::int64_t) override { return 0; }
    std::int64_t Write(const std::uint8_t*, std::int64_t) override { return 0; }
    bool SetDtr(bool) override { return false; }
    bool SetRts(bool) override { return false; }
    TLineStatus ModemLines() override { return 0; }
    std::intptr_t Handle() const override { return -1; }

private:
    QString reason_;
};
