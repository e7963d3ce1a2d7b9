#include "cli/console_password_prompt.h"

#include <cstdio>
#include <iostream>
#include <string>

#include <termios.h>
#include <unistd.h>

namespace {

QString ReadWithoutEcho() {
    termios saved{};
    const bool terminal = tcgetattr(STDIN_FILENO, &saved) == 0;
    if (terminal) {
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    std::string line;
    std::getline(std::cin, line);
    if (terminal) {
        tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        std::fputs("\n", stderr);
    }
    return QString::fromStdString(line);
}

} // namespace

bool TConsolePasswordPrompt::ShowModal() {
    if (given_) {
        entered_ = *given_;
    } else if (!prefill_.isEmpty()) {
        entered_ = prefill_;
    } else if (isatty(STDIN_FILENO) != 0) {
        std::fputs("Zadej heslo: ", stderr);
        entered_ = ReadWithoutEcho();
    } else {
        entered_.clear();
    }
    prefill_.clear();
    return true;
}
