/*
 * Asks for the device password on the console: ShowModal hands over a given or prefilled password
 * without asking, and on a terminal otherwise reads a line typed without echo. The read polls
 * standard input in short steps so a pending Ctrl-C or SIGTERM request ends the wait, leaving
 * nothing typed.
 */
#include "cli/console_password_prompt.h"

#include "cli/interrupt_request.h"

#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>

#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

// How often a prompt waiting for a key looks for Ctrl-C.
constexpr int kInterruptPollMs = 50;

// One line typed without echo; nothing when Ctrl-C came first or the input ended.
std::optional<QString> ReadWithoutEcho() {
    // Echo goes off only when standard input is a terminal, and the saved settings are put back
    // after the loop on every way out of it.
    termios saved{};
    const bool terminal = tcgetattr(STDIN_FILENO, &saved) == 0;
    if (terminal) {
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    std::string line;
    std::optional<QString> typed;
    while (!InterruptRequested()) {
        pollfd input{STDIN_FILENO, POLLIN, 0};
        // A poll interrupted by a signal returns EINTR and just loops, so InterruptRequested is
        // checked again.
        const int ready = poll(&input, 1, kInterruptPollMs);
        if (ready < 0 && errno != EINTR) {
            break;
        }
        if (ready <= 0) {
            continue;
        }
        char c = 0;
        // End of input or a failed read leaves nothing typed.
        if (read(STDIN_FILENO, &c, 1) != 1) {
            break;
        }
        if (c == '\n' || c == '\r') {
            typed = QString::fromLocal8Bit(line);
            break;
        }
        line += c;
    }
    if (terminal) {
        tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        // The Enter key was not echoed, so the line is ended here.
        std::fputs("\n", stderr);
    }
    return typed;
}

} // namespace

bool TConsolePasswordPrompt::ShowModal() {
    // A given password comes before the prefill, and an empty prefill counts as none. The prefill
    // is cleared, so it is offered only at the next call.
    const std::optional<QString> offered =
        given_ ? given_ : (prefill_.isEmpty() ? std::nullopt : std::optional(prefill_));
    prefill_.clear();
    const bool terminal = isatty(STDIN_FILENO) != 0;
    // Without a terminal the offered password is handed over at every call; on a terminal only the
    // first time, after which the user is asked.
    if (offered && !(offered_ && terminal)) {
        offered_ = true;
        entered_ = *offered;
        return true;
    }
    // No terminal and nothing offered: an empty password is sent and the device decides.
    if (!terminal) {
        entered_.clear();
        return true;
    }
    std::fputs("Zadej heslo: ", stderr);
    const std::optional<QString> typed = ReadWithoutEcho();
    entered_ = typed.value_or(QString());
    return typed.has_value();
}
