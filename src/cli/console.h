// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The terminal the command line runs in: a POSIX terminal, or a Windows
// console.

#include <atomic>
#include <cstddef>

namespace twinmere {

// Standard error is a terminal, where a live line may stand and be redrawn.
bool ErrorsGoToTerminal();

// The width of the terminal standard error goes to, in columns; 80 when
// that is no terminal.
std::size_t ErrorTerminalWidth();

// From now until the program ends, an interrupt (Ctrl+C; SIGTERM, SIGINT and
// SIGHUP on POSIX; Ctrl+Break and the console being closed on Windows) sets
// `stop`, so the run ends between two entries and its record stays whole;
// a second interrupt ends the program at once.
void StopOnInterrupt(std::atomic<bool>& stop);

// Makes the program's arguments the bytes the engine takes paths in: on
// Windows the command line's UTF-16 as UTF-8, and the console writing UTF-8;
// elsewhere nothing changes. `argv` stays valid until the program ends.
void TakeArgumentsAsUtf8(int& argc, char**& argv);

}  // namespace twinmere
