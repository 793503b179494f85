// SPDX-License-Identifier: GPL-3.0-or-later
#include <windows.h>
// shellapi.h needs windows.h first.
#include <shellapi.h>

#include <string>
#include <vector>

#include "cli/console.h"
#include "platform/windows_paths.h"

namespace twinmere {

namespace {

std::atomic<bool>* g_stop = nullptr;

// The console's own thread calls this. TRUE: handled, the program goes on
// and the run stops between two entries; FALSE, the second time: the
// system ends the program.
BOOL WINAPI AskToStop(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
        case CTRL_CLOSE_EVENT:
            return g_stop->exchange(true) ? FALSE : TRUE;
        default:
            return FALSE;
    }
}

// The console standard error writes to, with escape sequences turned on so
// the live line can be cleared and redrawn; null when it is no console (a
// file, a pipe) or one too old for them.
HANDLE ErrorConsole() {
    const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    if (error == INVALID_HANDLE_VALUE || !GetConsoleMode(error, &mode)) return nullptr;
    if (!(mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) &&
        !SetConsoleMode(error, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING))
        return nullptr;
    return error;
}

}  // namespace

bool ErrorsGoToTerminal() {
    return ErrorConsole() != nullptr;
}

std::size_t ErrorTerminalWidth() {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    const HANDLE console = ErrorConsole();
    if (console && GetConsoleScreenBufferInfo(console, &info) &&
        info.srWindow.Right >= info.srWindow.Left)
        return static_cast<std::size_t>(info.srWindow.Right - info.srWindow.Left + 1);
    return 80;
}

void StopOnInterrupt(std::atomic<bool>& stop) {
    g_stop = &stop;
    SetConsoleCtrlHandler(AskToStop, TRUE);
}

void TakeArgumentsAsUtf8(int& argc, char**& argv) {
    // The arguments main() is given are in the system's ANSI code page,
    // where a name of another script turns into question marks.
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide) return;
    static std::vector<std::string> texts;
    static std::vector<char*> pointers;
    texts.clear();
    for (int i = 0; i < count; ++i)
        texts.push_back(windows::NarrowName(wide[i]));
    LocalFree(wide);
    pointers.clear();
    for (std::string& text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    argc = count;
    argv = pointers.data();
    SetConsoleOutputCP(CP_UTF8);
}

}  // namespace twinmere
