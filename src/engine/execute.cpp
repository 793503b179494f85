#include "engine/execute.h"

#include <algorithm>
#include <exception>
#include <optional>

#include "engine/backup_names.h"
#include "model/path_names.h"

namespace twinmere {

void ObserverList::EntryStarted(const RunStep& s) {
    for (RunObserver* o : observers_)
        o->EntryStarted(s);
}
void ObserverList::Yield() {
    for (RunObserver* o : observers_)
        o->Yield();
}
void ObserverList::BackupMade(const std::string& saved, const std::string& backupPath) {
    for (RunObserver* o : observers_)
        o->BackupMade(saved, backupPath);
}
void ObserverList::EntryDone(const RunStep& s) {
    for (RunObserver* o : observers_)
        o->EntryDone(s);
}
void ObserverList::EntryFailed(const RunStep& s, const Status& status) {
    for (RunObserver* o : observers_)
        o->EntryFailed(s, status);
}
void ObserverList::Warning(const Status& status) {
    for (RunObserver* o : observers_)
        o->Warning(status);
}
void ObserverList::FolderTimeChanging(const std::string& folder) {
    for (RunObserver* o : observers_)
        o->FolderTimeChanging(folder);
}
void ObserverList::RunEnded(const RunOutcome& outcome) {
    for (RunObserver* o : observers_)
        o->RunEnded(outcome);
}

namespace {

// The item paths an entry works on: what it reads and what it writes.
std::vector<std::string> ItemsOf(const PlanEntry& e) {
    std::vector<std::string> items;
    if (!e.from.empty()) items.push_back(WithoutTrailingSeparator(e.from));
    if (e.to.empty()) return items;
    if (e.kind == ActionKind::NewFile)
        items.push_back(WithTrailingSeparator(e.to) + GetFileName(e.from));
    else
        items.push_back(WithoutTrailingSeparator(e.to));
    return items;
}

// Carries out one entry; each backup it makes is told to the observer.
Status Carry(FileSystem& fs, const PlanEntry& e, RunObserver& observer, const RunChoices& c) {
    const std::string& A = e.from;
    const std::string& D = e.to;
    const std::string& B = c.backupFolder;
    switch (e.kind) {
        case ActionKind::NewFolder: {
            if (A.empty() || D.empty()) return Status::Ok();
            const PairExclusions* out = c.exclusions ? PairOf(*c.exclusions, e) : nullptr;
            if (out) return CopyFolderLeavingOut(fs, A, D, *out).At(D);
            return fs.CopyFolder(A, D).At(D);
        }
        case ActionKind::NewFile:
            if (A.empty() || D.empty()) return Status::Ok();
            return fs.CopyFile(A, D).At(WithTrailingSeparator(D) + GetFileName(A));
        case ActionKind::DeleteFolder: {
            if (A.empty()) return Status::Ok();
            if (!c.backup) return fs.DeleteFolder(A).At(A);
            const std::string P = FolderBackupName(fs, B, A);
            if (Status s = fs.CopyFolder(A, P); !s.ok()) return s.At(A);
            // Told before the deletion starts: a deletion that fails or is
            // cut short half-way must not leave the copy unknown to the log.
            observer.BackupMade(A, P);
            return fs.DeleteFolder(A).At(A);
        }
        case ActionKind::DeleteFile: {
            if (A.empty()) return Status::Ok();
            if (c.backup) {
                const std::string P = FileBackupName(fs, B, A);
                if (Status s = fs.CopyFile(A, P); !s.ok()) return s.At(A);
                observer.BackupMade(A, P);
            }
            return fs.DeleteFile(A).At(A);
        }
        case ActionKind::OverwriteFile: {
            if (A.empty() || D.empty()) return Status::Ok();
            if (c.backup) {
                const std::string P = FileBackupName(fs, B, D);
                if (Status s = fs.CopyFile(D, P); !s.ok()) return s.At(D);
                observer.BackupMade(D, P);
            }
            return fs.CopyFile(A, D).At(D);
        }
    }
    return Status::Ok();
}

// A new folder cannot be made where the target still has a file of the same
// name (a folder in the source, a file in the target). The plan puts the
// Delete File entry that clears that name after the New Folder entry, so such
// a run would stop there every time; instead that later entry is carried out
// first. Returns its position, or none.
std::optional<std::size_t> ClearingEntry(FileSystem& fs, const Plan& plan, const PlanEntry& e,
                                         std::size_t i, const std::vector<bool>& carried) {
    if (e.kind != ActionKind::NewFolder || e.from.empty() || e.to.empty() || !fs.FileExists(e.to))
        return std::nullopt;
    const std::size_t end = plan.GroupStart(ActionKind::OverwriteFile);
    for (std::size_t k = std::max(i + 1, plan.GroupStart(ActionKind::DeleteFile)); k < end; ++k) {
        if (plan.ticked(k) && !carried[k] && plan.at(k).from == e.to) return k;
    }
    return std::nullopt;
}

// The run's bookkeeping while it goes through the plan.
class Execution {
public:
    Execution(FileSystem& fs, ErrorReporter& reporter, RunObserver& observer,
              const RunChoices& choices, std::size_t total)
        : fs_(fs), reporter_(reporter), observer_(observer), choices_(choices) {
        outcome_.total = total;
    }

    // Starts, carries out and ends one entry; false when the run must stop.
    bool Step(std::size_t position, const PlanEntry& entry) {
        if (DependsOnAFailure(entry)) {
            ++outcome_.skipped;
            return true;
        }
        RunStep step{++outcome_.started, outcome_.total, entry, EntryText(entry), position};
        observer_.EntryStarted(step);
        observer_.Yield();
        Status s;
        try {
            s = Carry(fs_, entry, observer_, choices_);
        } catch (const std::exception& e) {
            s = Status::Error(-1, e.what());
        }
        if (s.ok()) {
            ++outcome_.done;
            observer_.EntryDone(step);
            return true;
        }
        reporter_.ReportError("tw", "TongBu", s.number, s.Describe());
        outcome_.failures.push_back({step.text, s});
        for (std::string& item : ItemsOf(entry))
            failedItems_.push_back(std::move(item));
        observer_.EntryFailed(step, s);
        return choices_.keepGoing;
    }

    bool StopAsked() const { return choices_.stop && choices_.stop->load(); }
    void Interrupted() { outcome_.interrupted = true; }
    RunOutcome Finish() {
        observer_.RunEnded(outcome_);
        return outcome_;
    }

private:
    bool DependsOnAFailure(const PlanEntry& entry) const {
        for (const std::string& item : ItemsOf(entry))
            for (const std::string& failed : failedItems_)
                if (IsSameOrInside(item, failed)) return true;
        return false;
    }

    FileSystem& fs_;
    ErrorReporter& reporter_;
    RunObserver& observer_;
    const RunChoices& choices_;
    RunOutcome outcome_;
    std::vector<std::string> failedItems_;
};

}  // namespace

RunOutcome CarryOutPlan(FileSystem& fs, ErrorReporter& reporter, const Plan& plan,
                        RunObserver& observer, const RunChoices& choices) {
    const std::size_t count = plan.size();
    Execution run(fs, reporter, observer, choices, plan.TickedCount());
    std::vector<bool> carried(count, false);  // entries carried out ahead of their turn
    for (std::size_t i = 0; i < count; ++i) {
        if (carried[i] || !plan.ticked(i)) continue;
        if (run.StopAsked()) {
            run.Interrupted();
            break;
        }
        const PlanEntry entry = plan.at(i);
        if (std::optional<std::size_t> k = ClearingEntry(fs, plan, entry, i, carried)) {
            carried[*k] = true;
            if (!run.Step(*k, plan.at(*k))) break;
        }
        if (!run.Step(i, entry)) break;
    }
    return run.Finish();
}

}  // namespace twinmere
