#pragma once

#include <cstdint>

// How long a write run should take on a clean line, from what is known before it starts. Each exchange
// (a request and its reply) waits for the next send step: the 350 ms tick, or in "Dle výzvy" a prompt,
// taken to come as often; an exchange longer on the wire than a tick takes as many ticks as it spans. In
// reply-paced sending an exchange takes its wire time, the line's turnaround and the few milliseconds the
// device and the PC need to answer and to take the answer.
struct WriteEstimateInput {
    int imagePages = 0;
    int packetLength = 130;
    bool verify = false;   // the controller's read-back: a second exchange per sub-page
    bool expander = false; // five identification texts instead of one block
    std::uint32_t lineBaud = 4800;
    bool replyPaced = false; // "Dle PC" with "Odesilat po odpovedi=1"
};

std::uint32_t EstimateWriteMs(const WriteEstimateInput& input);
