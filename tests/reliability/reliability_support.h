// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the reliability tests share: a picture of a tree to compare before and
// after a run, a progress recorder, and the summary line each test leaves for
// scripts/reliability.sh.

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "common/test_support.h"
#include "engine/execute.h"
#include "platform/posix_file_system.h"

namespace twinmere::reliability {

// Every item below a root: relative path -> file content, "<folder>" or
// "<link>" followed by the link's target.
using Tree = std::map<std::string, std::string>;
Tree Snapshot(const std::string& root);  // empty when root is missing

// The items of tree at rel and below it, keyed relative to rel ("" for rel itself).
Tree Subtree(const Tree& tree, const std::string& rel);
// tree without rel and everything below it.
Tree Without(Tree tree, const std::string& rel);

// Every path below root (root included) whose last name is one of our temporaries.
std::vector<std::string> Temporaries(const std::string& root);

// Runs `work` in a child process over a real file system that records its
// temporaries in workFolder and gives them names (as where O_TMPFILE is
// missing), and ends that process at once, as SIGKILL would, right after the
// chunk number `dieAt` of file content has been moved. True when it died there.
bool DieMidCopy(const std::string& workFolder, int dieAt,
                const std::function<void(PosixFileSystem&)>& work);

using testing::PairLine;
using testing::RecordingProgress;

// A program started with its standard output and error in dir/stdout and
// dir/stderr, optionally with at most maxFiles descriptors (RLIMIT_NOFILE).
struct Spawned {
    int pid = -1;
};
Spawned Spawn(const std::vector<std::string>& argv, const std::string& dir, long maxFiles = 0);
// The exit status, or -signal when a signal ended it.
int WaitFor(const Spawned& child);

#ifdef TWINMERE_CLI
// The argument vector that runs twinmere-cli with args.
inline std::vector<std::string> Cli(std::vector<std::string> args) {
    args.insert(args.begin(), TWINMERE_CLI);
    return args;
}
// Runs twinmere-cli with args to its end, its output in files below dir.
inline int RunCli(const std::vector<std::string>& args, const std::string& dir) {
    return WaitFor(Spawn(Cli(args), dir));
}
#endif
// Whether the child has ended, leaving it to be waited for.
bool HasEnded(const Spawned& child);

// An integer from the environment, or fallback when it is not set.
long EnvNumber(const char* name, long fallback);

// The entry lines of a run's log text, without its backup lines.
std::vector<std::string> EntryLines(const std::string& log);

// Appends "group<TAB>what<TAB>tried<TAB>held" to the file named by
// TWINMERE_RELIABILITY_SUMMARY, when it is set.
void RecordOutcome(std::string_view group, std::string_view what, long tried, long held);

}  // namespace twinmere::reliability
