/*
 * Checks ParseSimulatorOptions, which takes an option list and a set of defaults and returns
 * either the filled options or a QString reason. Each dial-outcome name must map to its value, and
 * named options must change only their own fields of the given defaults. Every refused input must
 * appear in the reason.
 */
#include "simulator/simulator_options.h"

#include <gtest/gtest.h>

namespace {

// An error becomes a test failure carrying its reason, and default options come back so the test
// can go on.
SimulatorOptions Parsed(const QStringList& options, const SimulatorOptions& defaults = {}) {
    const auto parsed = ParseSimulatorOptions(options, defaults);
    if (const auto* error = std::get_if<QString>(&parsed)) {
        ADD_FAILURE() << error->toStdString();
        return {};
    }
    return std::get<SimulatorOptions>(parsed);
}

} // namespace

TEST(SimulatorOptions, EveryDialOutcomeHasItsName) {
    const struct {
        const char* name;
        DialOutcome outcome;
    } rows[] = {
        {"connect", DialOutcome::Connect},      {"busy", DialOutcome::Busy},
        {"no-carrier", DialOutcome::NoCarrier}, {"no-dialtone", DialOutcome::NoDialtone},
        {"no-answer", DialOutcome::NoAnswer},   {"error", DialOutcome::Error},
        {"silence", DialOutcome::Silence},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(Parsed({"--dial-outcome", row.name}).family.modem.dialOutcome, row.outcome) << row.name;
    }
}

TEST(SimulatorOptions, SetWhatTheyNameOverTheDefaultsGivenAndLeaveTheRest) {
    SimulatorOptions defaults;
    defaults.family.prompts.periodMs = 300;
    defaults.family.modem.connectDelayMs = 700;
    defaults.withModem = true;
    // 40 becomes the split gap in milliseconds, 5000 and 300 the carrier-drop limits, and 7 the
    // fault seed.
    const SimulatorOptions options = Parsed(
        {"--bare-connect", "--cr-only", "--lower-case", "--split-results", "40", "--drop-carrier-after-ms",
         "5000", "--drop-carrier-after-bytes", "300", "--dtr-keyed", "--seed", "7"},
        defaults);
    const HayesModemConfig& modem = options.family.modem;
    EXPECT_TRUE(modem.resultStyle.bareConnect);
    EXPECT_TRUE(modem.resultStyle.crOnly);
    EXPECT_TRUE(modem.resultStyle.lowerCase);
    EXPECT_EQ(modem.resultStyle.splitGapMs, 40u);
    EXPECT_EQ(modem.dropCarrierAfterMs, 5000u);
    EXPECT_EQ(modem.dropCarrierAfterBytes, 300u);
    EXPECT_TRUE(options.family.dtrKeyed);
    EXPECT_EQ(options.family.faults.seed, 7u);
    // These three come from the defaults, which no option here names.
    EXPECT_EQ(options.family.prompts.periodMs, 300u);
    EXPECT_EQ(modem.connectDelayMs, 700u);
    EXPECT_TRUE(options.withModem);

    // An empty list over empty defaults leaves every flag off and the split gap at 0.
    const SimulatorOptions none = Parsed({});
    EXPECT_FALSE(none.family.modem.resultStyle.bareConnect);
    EXPECT_FALSE(none.family.modem.resultStyle.crOnly);
    EXPECT_FALSE(none.family.modem.resultStyle.lowerCase);
    EXPECT_EQ(none.family.modem.resultStyle.splitGapMs, 0u);
    EXPECT_FALSE(none.family.dtrKeyed);
    EXPECT_FALSE(none.withModem);
}

TEST(SimulatorOptions, WhatDoesNotParseIsNamedInTheReason) {
    const struct {
        QStringList options;
        const char* named;
    } rows[] = {
        {{"--dial-outcome", "bsy"}, "bsy"},
        {{"--drop-carrier-after-bytes", "many"}, "many"},
        {{"--split-results"}, "split-results"},
        {{"--no-such-option"}, "no-such-option"},
        {{"--seed", "7", ";", "comment"}, "; comment"},
        {{"--help"}, "help"},
        {{"--expanders", "16"}, "16"},
    };
    // Every row must fail, and its reason must contain the text named, such as the semicolon
    // together with the word after it, or the refused 16.
    for (const auto& row : rows) {
        const auto parsed = ParseSimulatorOptions(row.options, {});
        ASSERT_TRUE(std::holds_alternative<QString>(parsed)) << row.named;
        EXPECT_TRUE(std::get<QString>(parsed).contains(row.named)) << std::get<QString>(parsed).toStdString();
    }
}
