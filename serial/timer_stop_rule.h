#pragma once

#include <cstdint>

// Whether a tick stops TThreadedTimer, judged after the tick's handlers from what the timer shows then.
// Counting up, a tick limit of 0 or below means no limit; otherwise the timer stops once the count reaches
// the limit, and a late tick that jumps past it stops it too. Counting down, it stops once the count has
// fallen to the limit or the elapsed time to 0 or below, so a count down never runs on below zero, whatever
// the limit.
constexpr bool TimerStopRuleMet(bool countDown, std::int32_t tickCount, std::int32_t elapsedMs,
                                std::int32_t tickLimit) {
    if (!countDown) {
        return tickLimit > 0 && tickCount >= tickLimit;
    }
    return tickCount <= tickLimit || elapsedMs <= 0;
}
