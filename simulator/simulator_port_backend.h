#pragma once

#include "serial/port_backend.h"
#include "simulator/hayes_modem.h"
#include "simulator/line_pacer.h"
#include "simulator/simulated_device_family.h"
#include "simulator/simulated_line.h"

#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

// A serial port with the simulated line behind it, for TSerialPortDriver. Opening always succeeds and
// there is no system handle; what the line sent while no port was open is lost. Given an arrival handler it
// looks at the line again whenever something there falls due, on a timer of the owner's thread, and calls
// the handler once bytes can be read, as a real port's ready-read notice does. Like the platform's port,
// every settings call drives DTR from the open-time setting and RTS on unless flow control is off altogether;
// closing drops both.
class SimulatorPortBackend final : public PortBackend {
public:
    SimulatorPortBackend(std::shared_ptr<SimulatedLine> line, LinePacing pacing);
    ~SimulatorPortBackend() override;
    SimulatorPortBackend(const SimulatorPortBackend&) = delete;
    SimulatorPortBackend& operator=(const SimulatorPortBackend&) = delete;

    bool Open() override;
    void Close() override;
    PortOpenError OpenError() const override { return PortOpenError::None; }
    QString OpenErrorText() const override { return {}; }

    bool ApplySettings(const PortLineSettings& settings) override;
    bool Flush(bool input, bool output) override;

    std::int64_t BytesWaiting() override;
    std::int64_t OutputQueued() override;
    std::int64_t Read(std::uint8_t* into, std::int64_t maxSize) override;
    std::int64_t Write(const std::uint8_t* data, std::int64_t size) override;

    bool SetDtr(bool on) override;
    bool SetRts(bool on) override;
    TLineStatus ModemLines() override;
    std::intptr_t Handle() const override { return -1; }
    void SetArrivalHandler(std::function<void()> handler) override;
    // Every byte the line hands over is announced when it comes through (see ScheduleWake).
    bool ReportsArrivals() const override { return true; }

private:
    // Moves whatever has finished crossing the line since the last call.
    void Pump();
    void DiscardLineOutput();
    std::int64_t BytesReady();
    void NoticeArrival();
    void Wake();
    void ScheduleWake();

    std::shared_ptr<SimulatedLine> line_;
    LinePacing pacing_;
    LinePacer toDevices_;
    LinePacer toPc_;
    std::uint32_t outQueueSize_ = PortLineSettings{}.outQueueSize;
    bool open_ = false;
    std::function<void()> arrival_;
    QTimer wake_;
    std::optional<MsTime> wakeAt_;
};

std::unique_ptr<PortBackend> MakeSimulatorBackend(std::shared_ptr<SimulatedLine> line,
                                                  LinePacing pacing = LinePacing::LineRate);

// The backend factory for a port mapped to the simulator: every open of the port reaches the same family,
// directly or through one modem (configured by FamilyConfig::modem) that lives as long as the factory. The
// pacing holds for the port and, behind the modem, for the telephone line.
PortBackendFactory SimulatorPortFactory(std::shared_ptr<SimulatedDeviceFamily> family, bool withModem,
                                        LinePacing pacing = LinePacing::LineRate);
