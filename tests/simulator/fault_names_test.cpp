/*
 * Checks that each Fault converts to a name and back, that the program option parser turns
 * "--fault name=every:N" into a rule for that fault alone, and that the --help text describes each
 * fault on a single line. A parse yields either ProgramOptions or ProgramOptionsError, and the
 * help text is returned through the error alternative.
 */
#include "simulator/faults.h"
#include "simulator/program/program_options.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <string>

namespace {

// Written out here rather than taken from the fault table, so a fault the table leaves out is noticed.
constexpr Fault kEveryFault[] = {
    Fault::DropRequest,   Fault::DuplicateReply, Fault::LateReply,   Fault::CorruptByte,
    Fault::InsertGarbage, Fault::SplitReply,     Fault::DropCarrier, Fault::FlawedWrite,
};

// Puts the program name first, where the parser expects argv[0].
std::variant<ProgramOptions, ProgramOptionsError> Parse(const QStringList& options) {
    return ParseProgramOptions(QStringList{"kdt350-simulator"} + options);
}

TEST(FaultNames, EveryFaultRoundTripsByNameAndTheProgramSwitchesOnThatFaultAlone) {
    for (const Fault fault : kEveryFault) {
        const std::string name(FaultName(fault));
        SCOPED_TRACE(name);
        ASSERT_FALSE(name.empty());
        EXPECT_EQ(FaultFromName(name), fault);
        EXPECT_EQ(FaultName(*FaultFromName(name)), name);

        const auto parsed = Parse({"--fault", QString::fromStdString(name + "=every:2")});
        ASSERT_TRUE(std::holds_alternative<ProgramOptions>(parsed))
            << std::get<ProgramOptionsError>(parsed).text.toStdString();
        const FaultConfig& faults = std::get<ProgramOptions>(parsed).simulator.family.faults;
        for (const Fault other : kEveryFault) {
            // "every:2" must set everyNth to 2 on the named fault, while every other fault keeps
            // 0, meaning it stays off.
            EXPECT_EQ(faults.Rule(other).everyNth, other == fault ? 2u : 0u) << FaultName(other);
        }
    }
    // An unknown name maps to no fault, and the parser refuses it as an option.
    EXPECT_EQ(FaultFromName("drop-everything"), std::nullopt);
    EXPECT_TRUE(std::holds_alternative<ProgramOptionsError>(Parse({"--fault", "drop-everything=every:2"})));
}

TEST(FaultNames, TheHelpExplainsEveryFaultOnALineOfItsOwn) {
    const auto parsed = Parse({"--help"});
    ASSERT_TRUE(std::holds_alternative<ProgramOptionsError>(parsed));
    const QStringList lines = std::get<ProgramOptionsError>(parsed).text.split('\n');
    for (const Fault fault : kEveryFault) {
        const QString name = QString::fromLatin1(FaultName(fault));
        // Matches an indented line that starts with the fault name and is followed by more text,
        // so a mere mention inside another sentence does not count.
        const QStringList mentions = lines.filter(QRegularExpression("^\\s+" + name + "\\s+\\S"));
        EXPECT_EQ(mentions.size(), 1) << name.toStdString() << " in\n" << lines.join('\n').toStdString();
    }
}

} // namespace
