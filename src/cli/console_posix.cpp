// SPDX-License-Identifier: GPL-3.0-or-later
#include <sys/ioctl.h>
#include <unistd.h>

#include <csignal>

#include "cli/console.h"

namespace twinmere {

namespace {

std::atomic<bool>* g_stop = nullptr;
bool g_terminal = false;

extern "C" void AskToStop(int signal) {
    if (!g_stop->exchange(true)) return;
    // The second signal: the live line (and the "^C" the terminal echoed
    // over it) is cleared, so the shell's prompt starts on a clean row.
    if (g_terminal) {
        static const char kClear[] = "\r\x1b[K";
        [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, kClear, sizeof kClear - 1);
    }
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

}  // namespace

bool ErrorsGoToTerminal() {
    return ::isatty(STDERR_FILENO) == 1;
}

std::size_t ErrorTerminalWidth() {
    struct winsize size {};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
}

void StopOnInterrupt(std::atomic<bool>& stop) {
    g_stop = &stop;
    g_terminal = ErrorsGoToTerminal();
    struct sigaction action {};
    action.sa_handler = AskToStop;
    sigemptyset(&action.sa_mask);
    // The handler stays until the program ends: a signal that comes once the
    // work is done, while the program closes, changes nothing either.
    for (int s : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(s, &action, nullptr);
}

void TakeArgumentsAsUtf8(int&, char**&) {}

}  // namespace twinmere
