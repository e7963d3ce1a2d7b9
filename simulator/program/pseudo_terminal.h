#pragma once

#include <string>

// A pseudo-terminal pair: the program keeps the master side and any serial program can open the slave by
// its path. The slave is put into raw mode, so bytes pass unchanged both ways, and the program holds it
// open itself, so a client closing it does not hang the master up.
class PseudoTerminal {
public:
    // Throws std::system_error when the system gives no pair.
    PseudoTerminal();
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    // Non-blocking.
    int MasterFd() const { return master_; }
    const std::string& SlavePath() const { return slavePath_; }

private:
    int master_ = -1;
    int slave_ = -1;
    std::string slavePath_;
};
