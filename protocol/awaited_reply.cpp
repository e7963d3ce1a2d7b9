#include "protocol/awaited_reply.h"

bool AwaitedReply::IsAnsweredBy(const MemoryTelegramView& reply) const {
    if (!Awaits() || reply.IsPrompt() || reply.source != device || reply.group != group ||
        reply.address != address) {
        return false;
    }
    switch (kind) {
    case Kind::Confirmation:
        return reply.dataFlag;
    case Kind::ReadBack:
    case Kind::Text:
        return !reply.dataFlag;
    case Kind::Identification:
    case Kind::CommandReply:
        return true;
    case Kind::Nothing:
        break;
    }
    return false;
}
