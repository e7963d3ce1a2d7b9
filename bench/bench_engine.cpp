// The engine's cost per telegram against the telegram's own wire time. Goal: under 0.1 % of the 12.4 ms
// that 143 bytes (sync byte and a 130-byte write) take at 115 200 Bd, i.e. under 12 us per telegram.
#include "protocol/komunikace.h"
#include "serial/recording_port_backend.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int kPacketLength = 130;

void BuildAndQueueA130ByteWrite(benchmark::State& state) {
    TKomunikace engine;
    for (int i = 1; i <= kPacketLength; ++i) {
        engine.SetDataByte(i, static_cast<std::uint8_t>(i));
    }
    std::uint32_t address = 0;
    for (auto _ : state) {
        engine.QueueMemoryTelegram(Requester::FirmwareUpdate, wire::kPcMemoryAddress, 0, true,
                                   wire::kGroupMemory, address++, kPacketLength);
        engine.AcknowledgeHead();
    }
}
BENCHMARK(BuildAndQueueA130ByteWrite);

void SendStepIntoADiscardingPort(benchmark::State& state) {
    auto line = std::make_shared<RecordedPortLine>();
    line->recordWrites = false;
    TKomunikace engine;
    engine.Driver().SetBackendFactory(RecordingPortBackend::FactoryFor(line));
    engine.OpenPortAt(TKomunikace::kModemBaud);
    engine.OpenSendWindow();
    engine.SetTransmitLineControl(false);
    engine.QueueMemoryTelegram(Requester::FirmwareUpdate, wire::kPcMemoryAddress, 0, true, wire::kGroupMemory,
                               0x100, kPacketLength);
    for (auto _ : state) {
        engine.SendStep();
    }
}
BENCHMARK(SendStepIntoADiscardingPort);

} // namespace

// The port's polling timer wants a Qt application, as in the tool.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
