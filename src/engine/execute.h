// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Carrying out a plan: the ticked entries in plan order, each deleted or
// overwritten item saved into the backup folder first when backups are on.
// Where the file system allows it, saving moves rather than copies: an item
// to delete is renamed into the backup folder whole, and a file to overwrite
// gets its backup name as a second name (a hard link) before the new copy
// takes its place. Elsewhere (another file system, no such links) it is
// copied. The names, the log and the trees come out the same either way.
// What happens is told to a RunObserver as it happens; the progress window,
// the command line, the run log and the tests are observers.

#include <atomic>
#include <cstddef>
#include <string>
#include <vector>

#include "engine/exclusions.h"
#include "engine/file_system.h"
#include "model/plan.h"
#include "support/error_reporter.h"

namespace twinmere {

// One entry as the run meets it: its number among the entries started so far
// (from 1), the number of ticked entries, the entry with its text, and its
// position in the plan (from 0).
struct RunStep {
    std::size_t number = 0;
    std::size_t total = 0;
    PlanEntry entry;
    std::string text;
    std::size_t position = 0;
};

struct EntryFailure {
    std::string text;  // the entry's text
    Status status;     // naming the path that failed
};

// How a run ended.
struct RunOutcome {
    std::size_t total = 0;    // ticked entries
    std::size_t started = 0;  // entries begun, the failed ones included
    std::size_t done = 0;     // entries carried out without failure
    std::size_t skipped = 0;  // left out because an entry they depend on failed
    // What failed: one for each failed entry, except that a New Folder copy
    // going on under keep-going adds one for each item it left out.
    std::vector<EntryFailure> failures;
    bool interrupted = false;  // stopped between entries on request
    // Ended at a failure that leaves the rest undone; failures of items
    // another program changed, or of names the disk refused, do not end it.
    bool stoppedByFailure = false;
    Status refused;  // not started: another run holds one of its folders

    bool finished() const {
        return refused.ok() && failures.empty() && !interrupted && started == total;
    }
};

class RunObserver {
public:
    virtual ~RunObserver() = default;
    // An entry is about to be carried out.
    virtual void EntryStarted(const RunStep&) {}
    // The run's one yield per entry, after EntryStarted and before the work.
    virtual void Yield() {}
    // `saved` is saved at `backupPath`: told once a copy or a second name is
    // whole there, or, where the item is moved there whole, just before the
    // move (so that no moment finds the item gone with no word of where).
    virtual void BackupMade(const std::string& /*saved*/, const std::string& /*backupPath*/) {}
    virtual void EntryDone(const RunStep&) {}
    virtual void EntryFailed(const RunStep&, const Status&) {}
    // Something could not be done for an item whose data is safe all the same
    // (its permissions or time not set, for instance).
    virtual void Warning(const Status&) {}
    // A folder's time is about to be set outside any entry (a run giving a
    // folder it changed the source's time, an undo giving folders back their
    // times).
    virtual void FolderTimeChanging(const std::string& /*folder*/) {}
    virtual void RunEnded(const RunOutcome&) {}
    // Why the run must not go on (the log or the journal can no longer be
    // written, so what comes next could not be found again or undone); ok
    // while it may. Asked before each entry's work and after each backup
    // line, before the item it saves is moved or replaced.
    virtual Status MustStop() const { return Status::Ok(); }
};

// Hands every event to each observer in turn.
class ObserverList : public RunObserver {
public:
    explicit ObserverList(std::vector<RunObserver*> observers) : observers_(std::move(observers)) {}
    void EntryStarted(const RunStep& s) override;
    void Yield() override;
    void BackupMade(const std::string& saved, const std::string& backupPath) override;
    void EntryDone(const RunStep& s) override;
    void EntryFailed(const RunStep& s, const Status& status) override;
    void Warning(const Status& status) override;
    void FolderTimeChanging(const std::string& folder) override;
    void RunEnded(const RunOutcome& outcome) override;
    Status MustStop() const override;

private:
    std::vector<RunObserver*> observers_;
};

struct RunChoices {
    bool backup = true;        // save deleted and overwritten items first
    std::string backupFolder;  // ends in a separator
    // Go on after a failed entry, leaving out only the entries inside what it
    // could not do. Without it the first failure ends the run.
    bool keepGoing = false;
    // Checked before each entry: when set, the run stops there.
    const std::atomic<bool>* stop = nullptr;
    // What is left out of each profile's folders: a New Folder entry copies
    // its folder without it. Null: folders are copied whole.
    const std::vector<PairExclusions>* exclusions = nullptr;
};

// Carries out the ticked entries. Each failure is reported as "tw", "TongBu"
// with a description naming the path. One exception to plan order: a New
// Folder entry whose destination is still a file is preceded by the later
// ticked Delete File entry of that file, which is started, counted and
// logged at that moment and not again at its own turn.
RunOutcome CarryOutPlan(FileSystem& fs, ErrorReporter& reporter, const Plan& plan,
                        RunObserver& observer, const RunChoices& choices);

}  // namespace twinmere
