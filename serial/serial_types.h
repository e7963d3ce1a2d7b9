#pragma once

#include <cstdint>

// Enumerations of the serial port component, in the order of their values.

enum TPortNumber : std::uint8_t {
    pnCustom,
    pnCOM1,
    pnCOM2,
    pnCOM3,
    pnCOM4,
    pnCOM5,
    pnCOM6,
    pnCOM7,
    pnCOM8,
    pnCOM9,
    pnCOM10,
    pnCOM11,
    pnCOM12,
    pnCOM13,
    pnCOM14,
    pnCOM15,
    pnCOM16,
    pnCOM17,
    pnCOM18,
    pnCOM19,
    pnCOM20,
    pnCOM21,
    pnCOM22,
    pnCOM23,
    pnCOM24,
    pnCOM25
};

enum TBaudRate : std::uint8_t {
    brCustom,
    br110,
    br300,
    br600,
    br1200,
    br2400,
    br4800,
    br9600,
    br14400,
    br19200,
    br38400,
    br56000,
    br57600,
    br115200,
    br128000,
    br256000
};

// The bit rate a named rate stands for; 0 for brCustom.
std::uint32_t BaudRateNumber(TBaudRate rate);

enum TDataBits : std::uint8_t { db5BITS, db6BITS, db7BITS, db8BITS };
enum TStopBits : std::uint8_t { sb1BITS, sb1HALFBITS, sb2BITS };
enum TParity : std::uint8_t { ptNONE, ptODD, ptEVEN, ptMARK, ptSPACE };
enum THwFlowControl : std::uint8_t { hfNONE, hfNONERTSON, hfRTSCTS };
enum TSwFlowControl : std::uint8_t { sfNONE, sfXONXOFF };
enum TPacketMode : std::uint8_t { pmDiscard, pmPass };

// Modem input lines as one byte, in the bit layout the engine reports them: CTS 1, DSR 2, RING 4, CD 8.
using TLineStatus = std::uint8_t;
inline constexpr TLineStatus lsCTS = 0x01;
inline constexpr TLineStatus lsDSR = 0x02;
inline constexpr TLineStatus lsRING = 0x04;
inline constexpr TLineStatus lsCD = 0x08;
