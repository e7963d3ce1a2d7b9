/*
 * Builds the record of the reply a request awaits and tests incoming replies against it. To
 * decodes the request first as a memory telegram, then as a non-prompt parameter read, and keeps
 * the fields a reply must repeat. Each IsAnsweredBy overload accepts only its own family, so
 * memory_ keeps a parameter reply from answering a memory request and the reverse. FlagFits then
 * judges the reply's data or write flag by the awaited kind.
 */
#include "protocol/awaited_reply.h"

#include <utility>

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
    // Nothing awaits no reply and falls through to false; both callers already reject it through
    // Awaits().
    case AwaitedReply::Kind::Nothing:
        break;
    }
    return false;
}

} // namespace

AwaitedReply AwaitedReply::To(Kind kind, TelegramBytes request) {
    AwaitedReply awaited;
    // Memory decoding is tried first, so a request that decodes as both families is treated as a
    // memory telegram.
    if (const auto memory = DecodeMemoryTelegram(request)) {
        awaited.memory_ = true;
        awaited.group_ = memory->group;
        awaited.address_ = memory->address;
    } else if (const auto parameter = DecodeParameterTelegram(request);
               parameter && !parameter->IsPrompt() && request.size() >= wire::kParameterReadLength) {
        awaited.accessBits_ = parameter->accessBits;
        awaited.address_ = parameter->address;
        // A read names the length it asks for only in the parameter byte; its block carries no data.
        awaited.entryLength_ = request[wire::kParameterHeaderLength] & wire::kEntryLengthMask;
    } else {
        throw TelegramError("awaited reply: the request is no telegram");
    }
    awaited.kind_ = kind;
    // Byte 1 is the request's destination, the device that must answer; it is read before the move
    // below empties request.
    awaited.device_ = request[1];
    awaited.request_ = std::move(request);
    return awaited;
}

bool AwaitedReply::IsAnsweredBy(const MemoryTelegramView& reply) const {
    return Awaits() && memory_ && !reply.IsPrompt() && reply.source == device_ && reply.group == group_ &&
           reply.address == address_ && FlagFits(kind_, reply.dataFlag);
}

bool AwaitedReply::IsAnsweredBy(const ParameterTelegramView& reply) const {
    return Awaits() && !memory_ && !reply.IsPrompt() && reply.source == device_ &&
           reply.accessBits == accessBits_ && reply.address == address_ && reply.e <= entryLength_ &&
           FlagFits(kind_, reply.writeFlag);
}
