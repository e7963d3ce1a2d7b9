/*
 * Opens a pseudo-terminal pair, puts the slave into raw mode and the master into non-blocking
 * mode. Any failed step throws std::system_error with errno.
 */
#include "simulator/program/pseudo_terminal.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <system_error>
#include <termios.h>
#include <unistd.h>

namespace {

[[noreturn]] void Fail(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

} // namespace

PseudoTerminal::PseudoTerminal() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0) {
        Fail("posix_openpt");
    }
    try {
        // The slave can be named and opened only after grantpt and unlockpt succeed.
        if (grantpt(master_) != 0 || unlockpt(master_) != 0) {
            Fail("unlocking the pseudo-terminal");
        }
        const char* name = ptsname(master_);
        if (name == nullptr) {
            Fail("ptsname");
        }
        // Copied at once, since ptsname may return a buffer that later calls reuse.
        slavePath_ = name;
        slave_ = open(name, O_RDWR | O_NOCTTY);
        if (slave_ < 0) {
            Fail("opening the pseudo-terminal's slave");
        }
        termios settings{};
        if (tcgetattr(slave_, &settings) != 0) {
            Fail("tcgetattr");
        }
        cfmakeraw(&settings);
        if (tcsetattr(slave_, TCSANOW, &settings) != 0) {
            Fail("tcsetattr");
        }
        const int flags = fcntl(master_, F_GETFL);
        if (flags < 0 || fcntl(master_, F_SETFL, flags | O_NONBLOCK) != 0) {
            Fail("making the master non-blocking");
        }
    } catch (...) {
        if (slave_ >= 0) {
            close(slave_);
        }
        close(master_);
        throw;
    }
}

PseudoTerminal::~PseudoTerminal() {
    close(slave_);
    close(master_);
}
