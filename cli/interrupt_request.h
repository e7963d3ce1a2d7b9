#pragma once

// Ctrl-C and SIGTERM, as a request the program takes up where it can act on it: the event loop cancels the
// runs, and a password prompt waiting for the user gives up at once.
void WatchInterruptSignals();

// A request is pending (left for TakeInterruptRequest).
bool InterruptRequested();

// True once for each request.
bool TakeInterruptRequest();
