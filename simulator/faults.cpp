/*
 * Resolves faults by name through the shared table, maps each fault to its rule in FaultConfig,
 * and runs the injector. Happens takes one numbered chance of a fault and fires it by the
 * every-Nth count, a random draw, or both, recording each hit. Draw takes numbers from the same
 * generator, so the whole sequence of Happens and Draw calls fixes the run for a given seed.
 */
#include "simulator/faults.h"

namespace {

constexpr double kGeneratorRange = 4294967296.0; // 2^32, the count of values mt19937 yields

} // namespace

std::string_view FaultName(Fault fault) {
    return kFaultKinds[static_cast<std::size_t>(fault)].name;
}

std::optional<Fault> FaultFromName(std::string_view name) {
    for (const FaultKind& kind : kFaultKinds) {
        if (kind.name == name) {
            return kind.fault;
        }
    }
    return std::nullopt;
}

FaultRule& FaultConfig::Rule(Fault fault) {
    // Forwards to the const overload so that only one switch maps faults to rules.
    return const_cast<FaultRule&>(static_cast<const FaultConfig*>(this)->Rule(fault));
}

const FaultRule& FaultConfig::Rule(Fault fault) const {
    switch (fault) {
    case Fault::DropRequest:
        return dropRequest;
    case Fault::DuplicateReply:
        return duplicateReply;
    case Fault::LateReply:
        return lateReply;
    case Fault::CorruptByte:
        return corruptByte;
    case Fault::InsertGarbage:
        return insertGarbage;
    case Fault::SplitReply:
        return splitReply;
    case Fault::DropCarrier:
        return dropCarrier;
    case Fault::FlawedWrite:
        return flawedWrite;
    }
    // Reached only by a value outside the enum.
    return dropRequest;
}

FaultInjector::FaultInjector(const FaultConfig& config) : config_(config), generator_(config.seed) {}

bool FaultInjector::Happens(Fault fault) {
    const FaultRule& rule = config_.Rule(fault);
    if (!rule.Enabled()) {
        return false;
    }
    // Counters start at 0 and are pre-incremented, so the first chance is 1; with everyNth 3,
    // chances 3, 6 and 9 fire.
    const std::uint64_t chance = ++chances_[static_cast<std::size_t>(fault)];
    bool happens = rule.everyNth > 0 && chance % rule.everyNth == 0;
    if (rule.probability > 0.0) {
        // Drawn even when the every-Nth part already fired, so the draws do not depend on that part.
        happens = static_cast<double>(generator_()) < rule.probability * kGeneratorRange || happens;
    }
    if (happens) {
        applied_.push_back({fault, chance});
    }
    return happens;
}

std::uint32_t FaultInjector::Draw(std::uint32_t low, std::uint32_t high) {
    // Returns without drawing, so the generator does not advance.
    if (high <= low) {
        return low;
    }
    // The span is computed in 64 bits so that the full range [0, 0xFFFFFFFF] gives 2^32 without
    // overflow; Draw(1, 4) returns 1 plus the drawn value modulo 4.
    const std::uint64_t span = static_cast<std::uint64_t>(high) - low + 1;
    return low + static_cast<std::uint32_t>(generator_() % span);
}

std::size_t FaultInjector::Count(Fault fault) const {
    std::size_t count = 0;
    for (const AppliedFault& applied : applied_) {
        count += applied.fault == fault ? 1 : 0;
    }
    return count;
}
