#pragma once

#include "protocol/telegram.h"

#include <cstdint>

// The one reply a subsystem waits for, of either telegram family. It is made from the request as the engine
// queued it, where the request is queued, and checked once, at the top of the subsystem's reply handler: a
// reply that does not answer the request in flight (another device, another address, another kind, nothing
// in flight) is ignored, neither acknowledged nor logged. The head telegram is repeated until it is
// answered, so devices answer the same request twice, late, after the next request has left; only this check
// keeps such replies from moving anything on.
class AwaitedReply {
public:
    enum class Kind {
        Nothing,
        Identification, // the controller's identification block, whatever its data flag
        Confirmation,   // a write confirmed: data flag set
        ReadBack,       // written bytes read back: data flag clear
        Text,           // an identification text or a setting read: data flag clear
        CommandReply,   // a command's reply, with or without the data flag (write flag for parameters)
    };

    // Nothing awaited.
    AwaitedReply() = default;
    // The reply of `kind` to `request`, a whole telegram as TKomunikace queued it: from the request's
    // destination, about its function group or access bits and its address. Throws TelegramError when
    // `request` is no telegram of either family.
    static AwaitedReply To(Kind kind, TelegramBytes request);

    Kind What() const { return kind_; }
    bool Awaits() const { return kind_ != Kind::Nothing; }
    // The address of the device that is to answer.
    std::uint8_t Device() const { return device_; }
    // The memory or parameter address the request is about.
    std::uint32_t Address() const { return address_; }
    // The queued telegram this reply answers; the reply acknowledges exactly it.
    const TelegramBytes& Request() const { return request_; }

    bool IsAnsweredBy(const MemoryTelegramView& reply) const;
    // Confirmation wants the write flag, ReadBack and Text want it clear. The reply carries at most the
    // length of the entry asked about, so a longer one answers another entry at the same address (the unit's
    // texts and its status byte share one).
    bool IsAnsweredBy(const ParameterTelegramView& reply) const;

private:
    Kind kind_ = Kind::Nothing;
    bool memory_ = false;
    std::uint8_t device_ = 0;
    std::uint8_t group_ = 0;       // memory telegrams
    std::uint8_t accessBits_ = 0;  // parameter telegrams
    std::uint8_t entryLength_ = 0; // parameter telegrams
    std::uint32_t address_ = 0;    // the memory address, or the parameter address
    TelegramBytes request_;
};
