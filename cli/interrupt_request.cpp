#include "cli/interrupt_request.h"

#include <atomic>
#include <csignal>

namespace {

std::atomic<bool> requested{false};

void OnInterrupt(int) {
    requested = true;
}

} // namespace

void WatchInterruptSignals() {
    std::signal(SIGINT, OnInterrupt);
    std::signal(SIGTERM, OnInterrupt);
}

bool InterruptRequested() {
    return requested;
}

bool TakeInterruptRequest() {
    return requested.exchange(false);
}
