#pragma once

// Ctrl-C and SIGTERM, as a request the program takes up where it can act on it: the event loop ends the
// runs, and a password prompt waiting for the user gives up at once.
void WatchInterruptSignals();

// What was asked. Ctrl-C is the operator's cancel, as "Zrušit zápis"; SIGTERM is the program being ended
// (a shutdown, a supervisor), which cuts a write run but keeps its journal so the next run may go on.
enum class InterruptRequest { None, Cancel, Terminate };

// A request is pending (left for TakeInterruptRequest).
bool InterruptRequested();

// The request pending, once; a SIGTERM outweighs a Ctrl-C that came with it.
InterruptRequest TakeInterruptRequest();
