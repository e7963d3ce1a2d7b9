/*
 * Decodes each parameter telegram once, then offers it to the access before the settings; Takes
 * and Awaits put the same questions to both without passing anything on.
 */
#include "session/reply_route.h"

TReplyRoute::TReplyRoute(TDeviceAccess& access, TModemSettings& settings)
    : access_(access), settings_(settings) {}

void TReplyRoute::HandleParameterReply(std::span<const std::uint8_t> telegram) {
    const auto reply = DecodeParameterTelegram(telegram);
    // A telegram that does not decode as a parameter telegram reaches neither subsystem.
    if (!reply) {
        return;
    }
    if (access_.Takes(*reply)) {
        // The access is handed the raw telegram, the settings the decoded view.
        access_.HandleParameterReply(telegram);
    } else if (settings_.Awaited().IsAnsweredBy(*reply)) {
        settings_.HandleParameterReply(*reply);
    }
}

bool TReplyRoute::Takes(const ParameterTelegramView& reply) const {
    return access_.Takes(reply) || settings_.Awaited().IsAnsweredBy(reply);
}

bool TReplyRoute::Awaits() const {
    return settings_.Awaited().Awaits() || access_.Awaited().Awaits();
}
