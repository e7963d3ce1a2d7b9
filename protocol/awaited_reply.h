#pragma once

#include "protocol/telegram.h"

#include <cstdint>

// The one reply a subsystem waits for, of either telegram family. It is set where the request is queued and
// checked once, at the top of the subsystem's reply handler: a reply that does not answer the request in
// flight (another device, another address, another kind, nothing in flight) is ignored, neither acknowledged
// nor logged. The head telegram is repeated until it is answered, so devices answer the same request twice,
// late, after the next request has left; only this check keeps such replies from moving anything on.
struct AwaitedReply {
    enum class Kind {
        Nothing,
        Identification, // the controller's identification block, whatever its data flag
        Confirmation,   // a write confirmed: data flag set
        ReadBack,       // written bytes read back: data flag clear
        Text,           // an identification text or a setting read: data flag clear
        CommandReply,   // a command's reply, with or without the data flag (write flag for parameters)
    };

    Kind kind = Kind::Nothing;
    std::uint8_t device = 0;
    std::uint8_t group = 0;      // memory telegrams
    std::uint8_t accessBits = 0; // parameter telegrams
    std::uint32_t address = 0;   // the memory address, or the parameter address
    // The queued telegram this reply answers; the reply acknowledges exactly it.
    TelegramBytes request;

    bool Awaits() const { return kind != Kind::Nothing; }
    bool IsAnsweredBy(const MemoryTelegramView& reply) const;
    // Parameter replies: Confirmation wants the write flag, ReadBack and Text want it clear.
    bool IsAnsweredBy(const ParameterTelegramView& reply) const;
};
