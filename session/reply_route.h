#pragma once

#include "access/device_access.h"
#include "modem/modem_settings.h"

#include <cstdint>
#include <span>

// Hands each telegram of the modem-link unit to the subsystem whose awaited reply it answers: the modem
// settings (their read chain and their writes) or the device access (the login and the status writes, and
// the unit's notice of a changed password, which answers no request). Each subsystem keeps its own check of
// what it awaits; the route only asks, so neither needs to know the other's addresses. The access is asked
// first: the unit's status byte shares its address with the texts the settings read, and a reply no longer
// than the status is the status while a status write waits. A reply that no one takes moves nothing.
class TReplyRoute {
public:
    TReplyRoute(TDeviceAccess& access, TModemSettings& settings);

    void HandleParameterReply(std::span<const std::uint8_t> telegram);
    // Whether a subsystem takes the reply.
    bool Takes(const ParameterTelegramView& reply) const;
    // Whether either subsystem awaits a reply at all.
    bool Awaits() const;

private:
    TDeviceAccess& access_;
    TModemSettings& settings_;
};
