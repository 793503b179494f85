// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Shared pieces of the tests: a reporter that collects, a fresh temporary
// folder per test, and small helpers that lay out real trees.

#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "common/string_sinks.h"
#include "engine/execute.h"
#include "engine/workspace.h"

namespace twinmere::testing {

// The profile line of a folder pair with an option code, as the windows store it.
std::string PairLine(const std::string& source, const std::string& target, const std::string& code);

// A stored profile line and whether the list has it ticked.
struct ProfileRow {
    std::string line;
    bool ticked = true;
};

// Makes the rows' profiles the workspace's and builds the plan of the ticked
// ones, as Go does with the main window's list.
std::vector<ProfileProblem> BuildPlanFromLines(Workspace& ws, const std::vector<ProfileRow>& rows);

// Builds into `plan` the plan of the ticked rows as Go would, the backup
// folder kept out of it (may be empty), through a workspace of its own.
std::vector<ProfileProblem> BuildPlanInto(FileSystem& fs, ErrorReporter& reporter,
                                          const std::vector<ProfileRow>& rows,
                                          const std::string& backupFolder, Plan& plan,
                                          FileComparison comparison = FileComparison::TimeAndSize);

// Every item below a root (the root's own time included, as "."), with what
// a mirror or an undo must keep: kind, content or link target, permission
// bits and whole-second modification time, each as one line of text.
std::map<std::string, std::string> FullSnapshot(const std::string& root);

// Carries out the plan's ticked entries as a run does, appending to `log`
// CR LF and each line the run's record gets (entries and backups, no
// header). Returns the number of entries started.
std::size_t CarryOut(FileSystem& fs, ErrorReporter& reporter, const Plan& plan,
                     RunObserver& progress, std::string& log, bool backup,
                     const std::string& backupFolder);

// A fresh temporary folder, removed with everything in it afterwards.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    // path() + "/" + relative
    std::string operator/(const std::string& relative) const { return path_ + "/" + relative; }

private:
    std::string path_;
};

// Writes a file (creating parent folders) with the given content and mtime.
void WriteFile(const std::string& path, const std::string& content,
               std::int64_t mtime = 1000000000);
void MakeFolder(const std::string& path);
std::string ReadFile(const std::string& path);
std::int64_t MtimeOf(const std::string& path);  // whole seconds, link itself for links
void SetMtime(const std::string& path, std::int64_t mtime);
void MakeLink(const std::string& target, const std::string& path);
bool Exists(const std::string& path);
// Every extended attribute of the item at path (a link itself, not what it
// points to; access lists included), by name.
std::map<std::string, std::string> XattrsOf(const std::string& path);

// Root reads and writes whatever the modes say; a user does not. While this
// lives, the thread runs without those overrides, so a file its user could
// not read is unreadable here too, whoever runs the tests.
class WithoutRootOverrides {
public:
    WithoutRootOverrides() {
        if (::syscall(SYS_capget, &header_, saved_) != 0) return;
        __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
        lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        lowered_ = ::syscall(SYS_capset, &header_, lowered) == 0;
    }
    ~WithoutRootOverrides() {
        if (lowered_) ::syscall(SYS_capset, &header_, saved_);
    }
    WithoutRootOverrides(const WithoutRootOverrides&) = delete;
    WithoutRootOverrides& operator=(const WithoutRootOverrides&) = delete;

private:
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved_[2]{};
    bool lowered_ = false;
};

}  // namespace twinmere::testing
