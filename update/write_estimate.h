#pragma once

#include <QString>

#include <cstdint>
#include <optional>

// How long a write run takes on a clean line. Each exchange (a request and its reply) goes out at a send step
// and takes its reply time: both telegrams on the wire at the link's rate and the latency the device, the PC
// and a modem pair add. How the next exchange follows depends on what makes the tool send:
// - the send tick: the first tick after the reply is in, so an exchange takes as many ticks as it spans, or
//   a prompt of the controller's, when it prompts and that comes sooner (a prompt is answered in any mode);
// - the controller's prompts: the first prompt after the reply is in and, as a prompt is answered only
//   after a quiet spell, not before that spell has passed. A prompt falls due once a period after the last,
//   but the controller cannot prompt while it is answering: one due then follows the reply at once;
// - reply-paced sending: the reply time and the line's turnaround.
// The run ends with its last reply. It begins with a wait for the first step, and what is left of a run
// begins with the wait from the reply just in to the next step.
enum class WritePacing { Tick, Prompt, Reply };

// What the line is like: known before a run (the rate, the sending mode) or learned from it (the prompt
// period, the latency).
struct WriteLine {
    std::uint32_t bitsPerSecond = 4800;
    WritePacing pacing = WritePacing::Tick;
    std::uint32_t tickMs = 350;
    // None while the controller has not been seen prompting; in "Dle výzvy" it is then taken to prompt at
    // the tick's period.
    std::optional<std::uint32_t> promptPeriodMs;
    // Beyond the wire time, from the request's transmission to its reply handled.
    std::uint32_t latencyMs = 5;
};

// What is left of a run: its identification (one block, or five texts of an expander), then its sub-pages,
// each written and, verified, read back.
struct WriteWork {
    int packetLength = 130;
    bool verify = false;
    bool expander = false;
    bool identificationLeft = true;
    int subPagesLeft = 0;
    // Where the work left begins: at the click, or at the reply that completed the identification or a
    // sub-page.
    enum class From { Click, Identification, SubPage };
    From from = From::Click;
};

std::uint32_t EstimateWriteMs(const WriteWork& work, const WriteLine& line);

// The sub-pages of an image of `imagePages` pages written in telegrams of `packetLength` bytes: the parity
// page goes with them.
int SubPagesOf(int imagePages, int packetLength);

// "Zbývá m:ss", to the nearest second.
QString TimeLeftText(std::uint32_t ms);
