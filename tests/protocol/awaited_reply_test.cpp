/*
 * Tests AwaitedReply, made by AwaitedReply::To from a kind and the request bytes as queued, and
 * its IsAnsweredBy check against decoded memory and parameter replies. Helpers build the request
 * each kind would queue and a reply view from each table row, and most rows change one field of a
 * matching reply to show that the field decides. Memory replies are matched on the data flag by
 * kind, and on source, group, address and prompt; parameter replies are also matched on access
 * bits and on a length no longer than the request's. A default AwaitedReply awaits nothing, and a
 * reply of the other family never matches.
 */
#include "protocol/awaited_reply.h"

#include "protocol/modem_link_parameters.h"

#include <gtest/gtest.h>

namespace {

using Kind = AwaitedReply::Kind;

// The expander that every memory request except the identification goes to; a reply from kExpander
// + 1 is refused.
constexpr std::uint8_t kExpander = 0x21;
// The single memory address requested; the row at kSubPage - kN, the sub-page before, is refused,
// so the address must match exactly.
constexpr std::uint32_t kSubPage = 0x400104;
constexpr std::uint8_t kN = 4;
// kN data bytes, so each write request carries exactly the length it declares.
const TelegramBytes kData(kN, 0x5A);

// What a subsystem queues for each kind: writes for a confirmation or a command, reads for the rest.
TelegramBytes MemoryRequest(Kind kind) {
    // Identification goes to the controller in its own group at address 0, so its replies must
    // come from kControllerAddress.
    if (kind == Kind::Identification) {
        return BuildMemoryTelegram(wire::kControllerAddress, wire::kPcMemoryAddress, false,
                                   wire::kGroupIdentification, 0, kN);
    }
    // Writes for confirmations and command replies; reads for read-backs, texts and
    // identification.
    const bool write = kind == Kind::Confirmation || kind == Kind::CommandReply;
    return BuildMemoryTelegram(kExpander, wire::kPcMemoryAddress, write, wire::kGroupMemory, kSubPage, kN,
                               kData);
}

MemoryTelegramView MemoryView(std::uint8_t source, std::uint8_t group, std::uint32_t address, bool dataFlag,
                              bool prompt) {
    // Prompts differ from other replies only by kPromptReplyKind, and all others use kind 1;
    // length and data always equal the request's, so the rows never vary them.
    return MemoryTelegramView{source, group,   dataFlag, prompt ? wire::kPromptReplyKind : std::uint8_t{1},
                              kN,     address, kData};
}

// One row: the kind awaited, and the reply's data flag, source, group, address and reply kind.
struct MemoryCase {
    const char* what;
    Kind kind;
    // Confirmations need the flag set and read-backs and texts need it clear, while command
    // replies and identification take either, as the table rows show.
    bool dataFlag;
    std::uint8_t source;
    std::uint8_t group;
    std::uint32_t address;
    bool prompt;
    bool answered;
};

TEST(AwaitedReply, AMemoryReplyAnswersByKindFlagSourceGroupAddressAndPrompt) {
    constexpr std::uint8_t kMem = wire::kGroupMemory;
    constexpr std::uint8_t kId = wire::kGroupIdentification;
    constexpr std::uint8_t kCtl = wire::kControllerAddress;
    // clang-format off
    const MemoryCase cases[] = {
        // what                                   kind                  flag   source         group address        prompt answered
        {"a confirmation",                        Kind::Confirmation,   true,  kExpander,     kMem, kSubPage,      false, true},
        {"a read reply for a confirmation",       Kind::Confirmation,   false, kExpander,     kMem, kSubPage,      false, false},
        {"a read-back",                           Kind::ReadBack,       false, kExpander,     kMem, kSubPage,      false, true},
        {"a late confirmation for a read-back",   Kind::ReadBack,       true,  kExpander,     kMem, kSubPage,      false, false},
        {"a text",                                Kind::Text,           false, kExpander,     kMem, kSubPage,      false, true},
        {"a write reply for a text",              Kind::Text,           true,  kExpander,     kMem, kSubPage,      false, false},
        {"a command reply with the flag",         Kind::CommandReply,   true,  kExpander,     kMem, kSubPage,      false, true},
        {"a command reply without it",            Kind::CommandReply,   false, kExpander,     kMem, kSubPage,      false, true},
        {"the identification",                    Kind::Identification, false, kCtl,          kId,  0,             false, true},
        {"the identification with the flag",      Kind::Identification, true,  kCtl,          kId,  0,             false, true},
        {"another expander's confirmation",       Kind::Confirmation,   true,  kExpander + 1, kMem, kSubPage,      false, false},
        {"the previous sub-page's confirmation",  Kind::Confirmation,   true,  kExpander,     kMem, kSubPage - kN, false, false},
        {"another function group",                Kind::Confirmation,   true,  kExpander,     kId,  kSubPage,      false, false},
        {"the expander's prompt",                 Kind::Confirmation,   true,  kExpander,     kMem, kSubPage,      true,  false},
        {"the controller's prompt",               Kind::Identification, false, kCtl,          kId,  0,             true,  false},
        {"an expander for the controller",        Kind::Identification, false, kExpander,     kId,  0,             false, false},
    };
    // clang-format on
    for (const MemoryCase& c : cases) {
        // Each row builds its awaited reply afresh from the request its kind would queue, so the
        // expected device, group and address come from that request.
        const AwaitedReply awaited = AwaitedReply::To(c.kind, MemoryRequest(c.kind));
        EXPECT_EQ(awaited.IsAnsweredBy(MemoryView(c.source, c.group, c.address, c.dataFlag, c.prompt)),
                  c.answered)
            << c.what;
    }
}

// The login, the status write and the read of the unit's texts: the last two share access bits and address,
// and the texts are longer than the status byte.
TelegramBytes ParameterRequest(Kind kind) {
    using namespace modem_link;
    // The login is awaited as a confirmation and the status write as a command reply; any other
    // kind awaits the software texts read.
    switch (kind) {
    case Kind::Confirmation:
        // The login writes 8 bytes, so its answer may carry 8 or 2 but not 9: the reply's e must
        // not exceed the request's length.
        return BuildParameterTelegram(wire::kModemLinkAddress, wire::kPcParameterAddress, true, kAccessLogin,
                                      kLoginEntry, TelegramBytes(8, 'x'));
    case Kind::CommandReply:
        // The status write carries one byte, so a 16-byte texts reply at the same access and
        // address is too long to answer it.
        return BuildParameterTelegram(wire::kModemLinkAddress, wire::kPcParameterAddress, true, kAccessDevice,
                                      kStatusEntry, TelegramBytes{kStatusBypass});
    default:
        // A read with no data; the Text rows accept e of 15 and 16 and refuse 17.
        return BuildParameterTelegram(wire::kModemLinkAddress, wire::kPcParameterAddress, false,
                                      kAccessDevice, kSoftwareTextsEntry);
    }
}

struct ParameterCase {
    const char* what;
    Kind kind;
    bool writeFlag;
    std::uint8_t source;
    std::uint8_t accessBits;
    std::uint16_t address;
    // The reply's length, checked against the request's: shorter passes, longer never does.
    std::uint8_t e;
    bool prompt;
    bool answered;
};

TEST(AwaitedReply, AParameterReplyAnswersByKindFlagSourceAccessAddressLengthAndPrompt) {
    constexpr std::uint8_t kUnit = wire::kModemLinkAddress;
    constexpr std::uint8_t kLogin = modem_link::kAccessLogin;
    constexpr std::uint8_t kDevice = modem_link::kAccessDevice;
    // clang-format off
    const ParameterCase cases[] = {
        // what                                   kind                flag   source     access  addr  e   prompt answered
        {"the login's answer",                    Kind::Confirmation, true,  kUnit,     kLogin,  0,    8,  false, true},
        {"the login's answer in two bytes",       Kind::Confirmation, true,  kUnit,     kLogin,  0,    2,  false, true},
        {"a login answer longer than the login",  Kind::Confirmation, true,  kUnit,     kLogin,  0,    9,  false, false},
        {"a login answer without the flag",       Kind::Confirmation, false, kUnit,     kLogin,  0,    8,  false, false},
        {"another access",                        Kind::Confirmation, true,  kUnit,     kDevice, 0,    8,  false, false},
        {"another device",                        Kind::Confirmation, true,  kExpander, kLogin,  0,    8,  false, false},
        {"another address",                       Kind::Confirmation, true,  kUnit,     kLogin,  0x4F, 8,  false, false},
        {"a prompt",                              Kind::Confirmation, true,  kUnit,     kLogin,  0,    8,  true,  false},
        {"the status with the flag",              Kind::CommandReply, true,  kUnit,     kDevice, 0,    1,  false, true},
        {"the status without it",                 Kind::CommandReply, false, kUnit,     kDevice, 0,    1,  false, true},
        {"the texts for the status",              Kind::CommandReply, false, kUnit,     kDevice, 0,    16, false, false},
        {"the texts",                             Kind::Text,         false, kUnit,     kDevice, 0,    16, false, true},
        {"the texts cut short",                   Kind::Text,         false, kUnit,     kDevice, 0,    15, false, true},
        {"the texts and more",                    Kind::Text,         false, kUnit,     kDevice, 0,    17, false, false},
        {"the texts with the write flag",         Kind::Text,         true,  kUnit,     kDevice, 0,    16, false, false},
        {"the hardware texts for the software's", Kind::Text,         false, kUnit,     kDevice, 0x11, 16, false, false},
    };
    // clang-format on
    for (const ParameterCase& c : cases) {
        const AwaitedReply awaited = AwaitedReply::To(c.kind, ParameterRequest(c.kind));
        // Prompts differ only by kParameterPromptKind; the data stays empty because the rows vary
        // only the length e.
        const ParameterTelegramView reply{
            c.source,  c.e,          c.prompt ? wire::kParameterPromptKind : std::uint8_t{1},
            c.address, c.accessBits, c.writeFlag,
            {}};
        EXPECT_EQ(awaited.IsAnsweredBy(reply), c.answered) << c.what;
    }
}

// Nothing awaited answers nothing, and a reply of the other family answers nothing awaited, even where its
// fields read alike.
TEST(AwaitedReply, NothingAwaitedAndTheOtherFamilyAreNeverAnswered) {
    // A default AwaitedReply awaits nothing and so is answered by no reply of either family.
    const AwaitedReply nothing;
    EXPECT_FALSE(nothing.Awaits());
    EXPECT_FALSE(nothing.IsAnsweredBy(MemoryView(0, 0, 0, false, false)));
    EXPECT_FALSE(nothing.IsAnsweredBy(ParameterTelegramView{0, 0, 1, 0, 0, false, {}}));

    // A memory request to the modem link's address; a parameter reply from that address with the
    // write flag set still does not answer it.
    const AwaitedReply memory = AwaitedReply::To(
        Kind::CommandReply, BuildMemoryTelegram(wire::kModemLinkAddress, wire::kPcMemoryAddress, true, 0, 0,
                                                1, TelegramBytes{0}));
    EXPECT_FALSE(memory.IsAnsweredBy(ParameterTelegramView{wire::kModemLinkAddress, 1, 1, 0, 0, true, {}}));
    // The reverse case: the parameter status write is not answered by a memory reply from the same
    // device, even with the flag set.
    const AwaitedReply parameter = AwaitedReply::To(Kind::CommandReply, ParameterRequest(Kind::CommandReply));
    EXPECT_FALSE(parameter.IsAnsweredBy(MemoryView(wire::kModemLinkAddress, 0, 0, true, false)));
}

// The reply is awaited from the request's destination, and acknowledges the request itself.
TEST(AwaitedReply, IsMadeFromTheRequestAsQueued) {
    // Device() is taken from the request's destination, here kExpander, and Request() returns the
    // queued bytes unchanged.
    const TelegramBytes request = MemoryRequest(Kind::Confirmation);
    const AwaitedReply awaited = AwaitedReply::To(Kind::Confirmation, request);
    EXPECT_EQ(awaited.What(), Kind::Confirmation);
    EXPECT_EQ(awaited.Device(), kExpander);
    EXPECT_EQ(awaited.Request(), request);
    // Bytes that do not form a telegram make To throw TelegramError, for a short fragment and for
    // an empty request alike.
    EXPECT_THROW(AwaitedReply::To(Kind::Text, TelegramBytes{0x00, 0x14, 0x3F}), TelegramError);
    EXPECT_THROW(AwaitedReply::To(Kind::Text, TelegramBytes{}), TelegramError);
}

} // namespace
