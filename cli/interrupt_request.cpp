/*
 * The signal handlers only raise one atomic request; Terminate ranks above Cancel by enum order.
 * The program polls and takes it outside the handler.
 */
#include "cli/interrupt_request.h"

#include <atomic>
#include <csignal>

namespace {

std::atomic<int> requested{static_cast<int>(InterruptRequest::None)};

void OnInterrupt(int signal) {
    const InterruptRequest request =
        signal == SIGTERM ? InterruptRequest::Terminate : InterruptRequest::Cancel;
    // The compare-exchange only ever raises the value, so a later Ctrl-C never lowers a pending
    // Terminate.
    int seen = requested.load();
    while (seen < static_cast<int>(request) &&
           !requested.compare_exchange_weak(seen, static_cast<int>(request))) {
    }
}

} // namespace

void WatchInterruptSignals() {
    std::signal(SIGINT, OnInterrupt);
    std::signal(SIGTERM, OnInterrupt);
}

bool InterruptRequested() {
    return requested.load() != static_cast<int>(InterruptRequest::None);
}

InterruptRequest TakeInterruptRequest() {
    // Resetting to None makes each request taken once.
    return static_cast<InterruptRequest>(requested.exchange(static_cast<int>(InterruptRequest::None)));
}
