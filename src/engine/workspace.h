// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one core both front ends call. It owns the profiles, the backup folder
// and the plan; it checks profiles, builds the plan (always keeping the
// backup folder out of it, so that the plan shown is the plan run) and
// carries the plan out, telling an observer what happens and writing the
// run's record to the log as it goes. The windows show models over it; the
// command line drives it directly.

#include <atomic>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/compare.h"
#include "engine/exclusions.h"
#include "engine/execute.h"
#include "engine/file_system.h"
#include "engine/run_log.h"
#include "model/exclude_patterns.h"
#include "model/plan.h"
#include "model/profile.h"
#include "support/error_reporter.h"

namespace twinmere {

// A reason a profile was left out of a plan.
struct ProfileProblem {
    enum class Kind { MissingFolder, NestedFolders, BackupIsProfileFolder };
    Kind kind;
    std::size_t profile;  // its index in the workspace's profiles
    std::string folder;   // the folder it concerns
    std::string message;
};

// A profile whose source is empty while the plan deletes from its target:
// what a disk that is not mounted looks like. Both front ends ask the
// workspace the one question, and each says it in its own way: the command
// line refuses (message), the windows ask whether to go on (see
// EmptySourceQuestion).
struct EmptySource {
    std::size_t profile;
    std::size_t deletions;
    std::string source;
    std::string target;
    // The command line's refusal, naming its --allow-empty-source.
    std::string message;
};

// The windows' question before a run that would empty such targets: Yes goes
// on, No changes nothing. The folders are shown as VisibleText shows them.
std::string EmptySourceQuestion(const std::vector<EmptySource>& empty);

class Workspace {
public:
    Workspace(FileSystem& fs, ErrorReporter& reporter) : fs_(fs), reporter_(reporter) {}

    FileSystem& fileSystem() { return fs_; }

    const std::vector<Profile>& profiles() const { return profiles_; }
    void SetProfiles(std::vector<Profile> profiles) { profiles_ = std::move(profiles); }
    void AddProfile(Profile profile) { profiles_.push_back(std::move(profile)); }
    void ReplaceProfile(std::size_t index, Profile profile);
    void RemoveProfile(std::size_t index);

    // The backup folder as the user named it (shown in the log's header).
    const std::string& backupFolder() const { return backupFolder_; }
    // While folders are held (HoldFolders), the new backup folder is held in
    // place of the old one; where that is refused, nothing stays held and the
    // run takes its locks itself.
    void SetBackupFolder(std::string folder);

    // The profile's folders that are missing or no folder, source first.
    std::vector<ProfileProblem> MissingFolders(std::size_t profile) const;

    // Empties the plan and compares the chosen profiles (indices into
    // profiles(), in this order), grouping all entries by kind, then ticks
    // every entry. A profile with a missing folder is left out silently (the
    // caller decides what to say); one whose folders lie inside each other,
    // or whose folder is the backup folder, is reported ("tw", "BiJiao") and
    // left out. The backup folder takes no part in any comparison. A failure
    // of the build itself is reported as "gogogo", "addtolist" and leaves the
    // entries so far unticked. Returns what was left out.
    std::vector<ProfileProblem> BuildPlan(const std::vector<std::size_t>& chosen);
    // Builds the plan again, as BuildPlan does, from the profiles the last
    // BuildPlan was given, as they were then, for the backup folder set now
    // (a plan keeps out the backup folder it was built for, so a new backup
    // folder needs a new plan). An entry found again keeps its tick; every
    // other entry is ticked. Returns what was left out.
    std::vector<ProfileProblem> RebuildPlan();
    const Plan& plan() const { return plan_; }
    Plan& plan() { return plan_; }

    // How files of one name with equal times are told apart in later builds.
    void SetFileComparison(FileComparison how) { comparison_ = how; }
    // What later builds, and the runs of their plans, leave out of every
    // profile's folders (see PairExclusions); none until set.
    void SetExcludePatterns(ExcludePatterns patterns);
    // What the plan's run leaves out of the folders of the entry's profile;
    // null when the entry belongs to none of the plan's profiles.
    const PairExclusions* ExclusionsOf(const PlanEntry& entry) const {
        return PairOf(exclusions_, entry);
    }

    // The profiles of the plan whose source folder is empty while the plan's
    // ticked entries delete from their target, in plan order.
    std::vector<EmptySource> EmptySources() const;

    // Opens the folders of the chosen profiles and locks those a run of them
    // may change, and keeps them so until ReleaseFolders (or the workspace
    // ends): the plan built meanwhile is the plan run, for no other run can
    // change those folders in between. Fails at once, naming the folder,
    // when another run holds one, unless wait is set.
    Status HoldFolders(const std::vector<std::size_t>& chosen, bool wait);
    void ReleaseFolders();
    ~Workspace() { ReleaseFolders(); }

    struct RunRequest {
        bool backup = true;
        bool keepGoing = false;
        const std::atomic<bool>* stop = nullptr;
        // Wait for another run that holds a folder of this one, instead of
        // being refused at once.
        bool waitForOthers = false;
    };
    // Carries out the plan's ticked entries. First it takes a lock on every
    // folder the run may change (each target, each source of a two-way
    // profile, the backup folder): when another run holds one, the run is
    // refused before it starts (RunOutcome::refused), reported as "gogogo",
    // "Begin". The backup folder is created when missing, whether or not
    // backups are on; that and writing the log (and the run's journal, when
    // one is given) are reported as "gogogo", "Begin" when they fail, and the
    // run goes on. Temporaries that killed runs left in the folders are
    // removed before the first entry. Every path is resolved from the opened
    // folders, never through a link.
    RunOutcome Run(LogSink& log, RunObserver& observer, const RunRequest& request,
                   JournalSink* journal = nullptr);

private:
    struct Chosen {
        std::size_t index;  // into profiles() when the plan was asked for
        Profile profile;
    };
    std::vector<ProfileProblem> Build(const std::vector<Chosen>& chosen);
    std::vector<ProfileProblem> MissingFoldersOf(std::size_t index, const Profile& profile) const;
    std::optional<ProfileProblem> Refusal(std::size_t index, const std::string& source,
                                          const std::string& target);
    std::vector<std::string> BackupExclusions(const std::string& source, const std::string& target);
    // Every folder of the given profiles, and the backup folder.
    std::vector<std::string> RootsOf(const std::vector<Profile>& profiles) const;
    // The folders the planned run may change.
    std::vector<std::string> FoldersChanged() const;
    // Locks them; the refusal, or Ok.
    Status LockFolders(bool wait);

    FileSystem& fs_;
    ErrorReporter& reporter_;
    std::vector<Profile> profiles_;
    std::string backupFolder_;
    FileComparison comparison_ = FileComparison::TimeAndSize;
    std::shared_ptr<const ExcludePatterns> patterns_;
    Plan plan_;
    // The profiles the plan was asked for, and those it was built from, as they were then.
    std::vector<Chosen> chosen_;
    std::vector<Profile> planned_;
    bool holding_ = false;
    std::vector<std::size_t> held_;  // the profiles whose folders are held
    // What is left out of each of them, in the same order.
    std::vector<PairExclusions> exclusions_;
};

}  // namespace twinmere
