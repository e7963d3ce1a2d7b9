#include "protocol/awaited_reply.h"

namespace {

// Whether the reply's data or write flag fits what is awaited.
bool FlagFits(AwaitedReply::Kind kind, bool flag) {
    switch (kind) {
    case AwaitedReply::Kind::Confirmation:
        return flag;
    case AwaitedReply::Kind::ReadBack:
    case AwaitedReply::Kind::Text:
        return !flag;
    case AwaitedReply::Kind::Identification:
    case AwaitedReply::Kind::CommandReply:
        return true;
    case AwaitedReply::Kind::Nothing:
        break;
    }
    return false;
}

} // namespace

bool AwaitedReply::IsAnsweredBy(const MemoryTelegramView& reply) const {
    return Awaits() && !reply.IsPrompt() && reply.source == device && reply.group == group &&
           reply.address == address && FlagFits(kind, reply.dataFlag);
}

bool AwaitedReply::IsAnsweredBy(const ParameterTelegramView& reply) const {
    return Awaits() && !reply.IsPrompt() && reply.source == device && reply.accessBits == accessBits &&
           reply.address == address && FlagFits(kind, reply.writeFlag);
}
