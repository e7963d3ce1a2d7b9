#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <random>
#include <string_view>
#include <vector>

// The ways the simulated line and devices misbehave on purpose. Each is off unless a rule switches it on;
// every random choice comes from one generator seeded from the configuration, so a run with the same seed,
// rules and traffic repeats exactly.
enum class Fault : std::uint8_t {
    DropRequest,
    DuplicateReply,
    LateReply,
    CorruptByte,
    InsertGarbage,
    SplitReply,
    DropCarrier,
    FlawedWrite,
};

struct FaultKind {
    Fault fault;
    std::string_view name;        // what the simulator program accepts and reports
    std::string_view description; // its line in the program's --help
};

// Every fault, in the order of the enum. The program's options, its help and its report all read this one
// table, so a fault added here is accepted, explained and counted everywhere at once.
inline constexpr std::array kFaultKinds = {
    FaultKind{Fault::DropRequest, "drop-request", "a request addressed to a present device never reaches it"},
    FaultKind{Fault::DuplicateReply, "duplicate-reply", "a reply goes out twice"},
    FaultKind{Fault::LateReply, "late-reply", "a reply is held back past the tool's next transmission"},
    FaultKind{Fault::CorruptByte, "corrupt-byte", "one byte of a reply is changed"},
    FaultKind{Fault::InsertGarbage, "insert-garbage", "random bytes go out before a reply"},
    FaultKind{Fault::SplitReply, "split-reply", "a reply becomes readable in small pieces, one per read"},
    FaultKind{Fault::DropCarrier, "drop-carrier",
              "the phone line drops after a request crossed it (--modem)"},
    FaultKind{Fault::FlawedWrite, "flawed-write",
              "a firmware write stores one byte wrong, confirmed as usual"},
};

inline constexpr std::size_t kFaultCount = kFaultKinds.size();

// A fault's value indexes its row, here and in the injector's per-fault counters, and no fault is left out.
static_assert([] {
    for (std::size_t i = 0; i < kFaultCount; ++i) {
        if (static_cast<std::size_t>(kFaultKinds[i].fault) != i) {
            return false;
        }
    }
    return static_cast<std::size_t>(Fault::FlawedWrite) + 1 == kFaultCount;
}());

inline constexpr std::array<Fault, kFaultCount> kAllFaults = [] {
    std::array<Fault, kFaultCount> all{};
    for (std::size_t i = 0; i < kFaultCount; ++i) {
        all[i] = kFaultKinds[i].fault;
    }
    return all;
}();

std::string_view FaultName(Fault fault);
std::optional<Fault> FaultFromName(std::string_view name);

// When a fault happens, per chance (a request for DropRequest and DropCarrier, a firmware write for
// FlawedWrite, a reply for the others).
// Either part may be set; the fault happens when either says so.
struct FaultRule {
    double probability = 0.0;   // each chance independently, 0..1
    std::uint32_t everyNth = 0; // the Nth, 2Nth, ... chance; 0 = never

    static FaultRule Every(std::uint32_t n) { return {0.0, n}; }
    static FaultRule Always() { return Every(1); }
    static FaultRule WithProbability(double p) { return {p, 0}; }
    bool Enabled() const { return probability > 0.0 || everyNth > 0; }
};

struct FaultConfig {
    std::uint32_t seed = 1;

    FaultRule dropRequest;
    FaultRule duplicateReply;
    FaultRule lateReply;
    FaultRule corruptByte;
    FaultRule insertGarbage;
    FaultRule splitReply;
    FaultRule dropCarrier;
    FaultRule flawedWrite;

    // Longer than the tool's 350 ms send tick and its 200 ms prompt gap, so a late reply arrives after the
    // request has gone out again.
    std::uint32_t lateDelayMs = 500;
    std::uint32_t maxGarbageBytes = 8;
    std::uint32_t maxChunkBytes = 4;

    FaultRule& Rule(Fault fault);
    const FaultRule& Rule(Fault fault) const;
};

// One fault that happened: which, and on which of its chances (counting from 1).
struct AppliedFault {
    Fault fault;
    std::uint64_t chance;

    bool operator==(const AppliedFault&) const = default;
};

class FaultInjector {
public:
    explicit FaultInjector(const FaultConfig& config);

    // Takes one chance of the fault and says whether it happens now. A fault without a rule takes no chance
    // and draws nothing.
    bool Happens(Fault fault);
    // A number in [low, high] from the same generator.
    std::uint32_t Draw(std::uint32_t low, std::uint32_t high);

    const FaultConfig& Config() const { return config_; }
    const std::vector<AppliedFault>& Applied() const { return applied_; }
    std::size_t Count(Fault fault) const;

private:
    FaultConfig config_;
    // Reduced by hand rather than through the standard distributions, whose results differ between
    // standard libraries: a seed must mean the same run everywhere.
    std::mt19937 generator_;
    std::array<std::uint64_t, kFaultCount> chances_{};
    std::vector<AppliedFault> applied_;
};
