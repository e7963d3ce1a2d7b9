#pragma once

#include "simulator/faults.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// How the simulated device family is built: which devices there are, what they hold at power-on, how the
// controller prompts, which faults the line shows and how a modem in front of it behaves. Plain values; a
// default-constructed configuration is a controller with one expander (position 1, address 32) and the
// modem-link unit, without prompts or faults, and a modem that connects at 9600 after 2 s.

struct ControllerConfig {
    // The three 16-byte texts of the identification block at 0x000000; the block's last 16 bytes are spare.
    std::string softwareText = "KDT350 SW 3.41";
    std::string hardwareText = "KDT350 HW 2.0";
    std::string serialNumberText = "KDT3502024000417";
    std::string spareText;
};

struct ExpanderConfig {
    bool present = false;
    // The five 72-byte texts at 0x400000-0x400004.
    std::string softwareText;
    std::string hardwareText;
    std::string deviceIdText;
    // Characters 12-17 of it (counting from 1) unlock the update start.
    std::string serialNumberText;
    std::string productionDateText;
    // The code the reset and default-data commands must carry.
    std::string serviceCode = "482731";
};

// The expander at a device list position (1-15, address 31 + position), present, with texts of its own.
ExpanderConfig DefaultExpander(int position);

struct ModemLinkUnitConfig {
    std::string password = "KDT350MD"; // at most 8 bytes, zero-filled
    // Through a modem the unit passes memory telegrams on to the devices only once the login has set bypass.
    // Off for tests about the line itself rather than the login.
    bool guardsDevices = true;
    std::uint8_t initialStatus = 0; // the status byte at power-on and after every loss of the link
    // The 16-byte identification blocks of map entries 12 and 13: the software version text (such as 2.12)
    // at data bytes 3-6 and the software text at 8-15; the hardware texts at 2-5 and 10-14.
    std::string identificationText = "SW 2.12 MLINK350";
    std::string hardwareIdentificationText = "HW1.03    PCB42";
    std::uint8_t expanderCount = 1;
    // Units before software 2.12 have none: a request that touches its byte goes unanswered.
    bool hasRingCount = true;
    std::uint8_t ringCount = 3;
    // The two user AT command records of 32 bytes (shorter ones are zero-filled); see AtCommandRecord.
    std::vector<std::uint8_t> command1Record;
    std::vector<std::uint8_t> command2Record;
    // A byte of the settings memory (its address) that keeps its value whatever is written to it, as a worn
    // memory cell does: the write is confirmed with what the unit still holds. None by default.
    std::optional<std::uint16_t> stuckSettingsByte;

    // The unit with software 2.11, before the ring count came.
    static ModemLinkUnitConfig Software211();
};

// The form in which the unit keeps a user AT command: length (text + CR LF), the text, CR, LF, 2, and a
// check byte that makes everything after the length byte add up to 0.
std::vector<std::uint8_t> AtCommandRecord(std::string_view command);

// What a command gets back from the modem.
enum class ModemReply { Ok, Error, Silence };
// How a dial attempt ends: connected, one of the final result codes after the delay, ERROR at once, or
// nothing at all.
enum class DialOutcome { Connect, Busy, NoCarrier, NoDialtone, NoAnswer, Error, Silence };

// How the modem words and frames its result codes. Models and their settings differ here, and the tool must
// read every one of them.
struct ResultCodeStyle {
    // "CONNECT" alone, without the speed, as a modem set to the basic result codes reports a connection.
    bool bareConnect = false;
    bool crOnly = false; // CR, the code, CR: no LF
    bool lowerCase = false;
    // When not 0, each result code comes in two pieces this many ms apart. The first ends after the code's
    // first word (before its closing line end when it has but one), so it reads as a whole code on its
    // own: "CONNECT" of "CONNECT 9600", "NO" of "NO CARRIER".
    std::uint32_t splitGapMs = 0;
};

struct HayesModemConfig {
    bool powered = true;
    bool echo = true;
    // Commands are heard only while DTR is up, as on a modem that ignores a PC which has not raised it.
    bool commandsNeedDtr = false;
    ModemReply resetReply = ModemReply::Ok; // ATZ
    ModemReply muteReply = ModemReply::Ok;  // ATM0L0
    ModemReply setupReply = ModemReply::Ok; // every other command beginning with AT
    DialOutcome dialOutcome = DialOutcome::Connect;
    // From the dial command to its outcome (ringing, the far modem answering, training). ERROR comes at once.
    std::uint32_t connectDelayMs = 2000;
    // Reported after CONNECT; paced at line rate, data crosses the telephone line at it.
    std::uint32_t connectSpeed = 9600;
    ResultCodeStyle resultStyle;
    // The carrier drops by itself (NO CARRIER, CD off) this long after CONNECT, or once this many data
    // bytes have crossed the telephone line, both ways together; 0: never.
    std::uint32_t dropCarrierAfterMs = 0;
    std::uint64_t dropCarrierAfterBytes = 0;
};

enum class PromptKind { Memory, Parameter };

struct PromptConfig {
    std::uint32_t periodMs = 0; // 0: the controller does not prompt
    PromptKind kind = PromptKind::Memory;
};

struct FamilyConfig {
    static constexpr int kExpanderPositions = 15;

    // The rate and framing the devices' serial interface runs at (8N1); a port set otherwise hears nothing
    // intelligible from them, nor they from it. Only a direct link is affected: a modem adapts to the PC.
    std::uint32_t lineBaud = 4800;
    // The direct line's interface passes the tool's bytes on to the devices only while DTR is up, as an
    // interface that takes DTR for its transmitter enable does: what the tool sends with DTR down is lost.
    // Behind a modem it plays no part.
    bool dtrKeyed = false;
    ControllerConfig controller;
    std::array<ExpanderConfig, kExpanderPositions> expanders = DefaultExpanders();
    ModemLinkUnitConfig modemLink;
    PromptConfig prompts;
    FaultConfig faults;
    // The modem in front of the family, where there is one.
    HayesModemConfig modem;

    // Each position with its own texts; only position 1 present.
    static std::array<ExpanderConfig, kExpanderPositions> DefaultExpanders();
    // Makes exactly the given positions (1-15) present.
    void SetExpandersPresent(const std::vector<int>& positions);
};
