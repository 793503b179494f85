// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/execute.h"

#include <algorithm>
#include <cerrno>
#include <exception>
#include <optional>
#include <unordered_set>

#include "engine/backup_names.h"
#include "engine/case_rename.h"
#include "engine/report_failure.h"
#include "engine/run_journal.h"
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
Status ObserverList::MustStop() const {
    for (const RunObserver* o : observers_)
        if (Status s = o->MustStop(); !s.ok()) return s;
    return Status::Ok();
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

// Where the file system will not move or link an item into the backup
// folder, as opposed to failing: another file system, or one without such
// renames or links. The item is then copied, as it always was.
bool Refused(const Status& s) {
    switch (s.failure()) {
        case Failure::CrossDevice:
        case Failure::Refused:
        case Failure::NotSupported:
        case Failure::TooManyLinks:
            return true;
        default:
            return false;
    }
}

ItemState::Kind StateKindOf(SeenItem::Kind kind) {
    switch (kind) {
        case SeenItem::Kind::Folder:
            return ItemState::Kind::Folder;
        case SeenItem::Kind::File:
            return ItemState::Kind::File;
        case SeenItem::Kind::Link:
            return ItemState::Kind::Link;
        case SeenItem::Kind::Unknown:
            break;
    }
    return ItemState::Kind::Other;
}

// What an entry may replace or remove: the item the plan saw. A folder is
// known by its kind alone; what it holds is looked at as it is reached.
Replacing AsSeen(const SeenItem& seen) {
    Replacing r;
    r.state.kind = StateKindOf(seen.kind);
    r.state.size = seen.size;
    r.state.mtime = seen.mtime;
    r.state.mtimeNanos = seen.mtimeNanos;
    r.timesKnown = seen.kind == SeenItem::Kind::File || seen.kind == SeenItem::Kind::Link;
    return r;
}

// Whether the item to delete or replace is still what the plan saw: another
// program may have changed it, or put something else at its name, since. A
// plan that kept no state of it (Unknown) asks only for its kind. Comes
// before any backup line, as a failed copy would.
// `seenNow`, when given, gets the state looked at, so that a caller needs
// no second look.
Status StillAsPlanned(FileSystem& fs, const std::string& item, const SeenItem& seen, bool folder,
                      ItemState* seenNow = nullptr) {
    Result<ItemState> state = fs.StateOf(item);
    if (!state.ok()) return state.status.At(item);
    using Kind = ItemState::Kind;
    const ItemState& now = state.value;
    if (seenNow) *seenNow = now;
    if (now.kind == Kind::None) return Status::ChangedSincePlan("Gone", item);
    if (seen.kind == SeenItem::Kind::Unknown) {
        if (folder && now.kind != Kind::Folder) return Status::FromErrno(ENOTDIR, item);
        if (!folder && now.kind == Kind::Folder) return Status::FromErrno(EISDIR, item);
        if (!folder && now.kind == Kind::Other) return Status::FromErrno(EINVAL, item);
        return Status::Ok();
    }
    if (!AsSeen(seen).Allows(now)) return Status::ChangedSincePlan("Changed", item);
    return Status::Ok();
}

// What a deletion without a backup may remove of a folder: nothing that
// changed since the plan was made.
DeleteTerms UnchangedSincePlan(const SeenItem& seen) {
    DeleteTerms terms;
    if (seen.kind == SeenItem::Kind::Folder) {
        terms.unchangedSince = seen.mtime;
        terms.unchangedSinceNanos = seen.mtimeNanos;
    }
    return terms;
}

const Replacing kNothing{};  // kind None: a new item replaces nothing

// What a failed entry was doing, and on which side, for the line that tells
// of it: the file system names the item that failed, and this says what
// that item was to the run, so the user looks on the right disk.
constexpr const char* kWritingTarget = "writing into the target";
constexpr const char* kDeletingTarget = "deleting from the target";
constexpr const char* kReadingTarget = "reading from the target";
constexpr const char* kMovingOut = "moving out of the target";
constexpr const char* kRenamingTarget = "renaming in the target";
constexpr const char* kSavingBackup = "saving into the backup folder";

// A copy from `from` failed: reading, when the item it names is the source
// or lies inside it; else writing the copy.
Status Copying(FileSystem& fs, const Status& s, const std::string& from) {
    if (s.ok() || s.path.empty() || !IsSameOrInside(s.path, from)) return s.Doing(kWritingTarget);
    return s.Doing(fs.FolderExists(s.path) ? "reading a source folder" : "reading a source file");
}

// A backup at `saved` failed: in the backup folder when the item it names
// lies there; else at the item being saved, doing `there`.
Status Saving(const Status& s, const std::string& saved, const char* there) {
    return s.Doing(!s.path.empty() && IsSameOrInside(s.path, saved) ? kSavingBackup : there);
}

// Saves an item about to be deleted into the backup folder as P and takes it
// out of the tree: one rename where the file system allows it, else a copy
// and a deletion. The backup line is written before the rename, since after
// it the item is gone from its place: a kill between the two leaves a line
// whose copy does not exist yet while the item still stands, which loses
// nothing; the other order could leave an item gone with no line leading to
// it. Where the rename is refused, the line stands before the copy is made.
Status MoveToBackup(FileSystem& fs, const std::string& A, const std::string& P, bool folder,
                    const SeenItem& seen, RunObserver& observer) {
    observer.BackupMade(A, P);
    if (Status s = observer.MustStop(); !s.ok()) return s;
    Status moved = fs.MoveItem(A, P);
    if (moved.ok() || !Refused(moved)) return Saving(moved.At(A), P, kMovingOut);
    if (Status s = folder ? fs.CopyFolder(A, P) : fs.CopyFile(A, P); !s.ok())
        return Saving(s.At(A), P, kReadingTarget);
    // Only what the copy holds goes: a file written into the folder after
    // the copy passed it, or a file changed since it was copied, stays.
    if (folder) return fs.DeleteFolder(A, DeleteTerms{P}).At(A).Doing(kDeletingTarget);
    if (Status s = StillAsPlanned(fs, A, seen, false); !s.ok()) return s.Doing(kDeletingTarget);
    return fs.DeleteFile(A).At(A).Doing(kDeletingTarget);
}

// Saves the file about to be replaced: a second name P in the backup folder
// for the same content (a hard link), else a copy. Either way P is whole
// before the line is written and before the new copy is renamed over D, and
// no run ever writes into an existing file, so P keeps the old content. A
// file that has other names already is copied: a write through one of those
// names would change a backup that is only one more name.
Status KeepBeforeOverwrite(FileSystem& fs, const std::string& D, const std::string& P,
                           RunObserver& observer) {
    Result<ItemState> state = fs.StateOf(D);
    if (!state.ok()) return state.status.At(D).Doing(kReadingTarget);
    Status linked = state.value.links > 1 ? Status::FromErrno(EMLINK) : fs.HardLink(D, P);
    if (!linked.ok()) {
        if (!Refused(linked)) return linked.At(D).Doing(kSavingBackup);
        if (Status s = fs.CopyFile(D, P); !s.ok()) return Saving(s.At(D), P, kReadingTarget);
    }
    observer.BackupMade(D, P);
    return observer.MustStop();
}

// Brings the source item's permission bits, owner and extended attributes,
// and a folder's time, over to its namesake D in the target, which must
// still be the item the plan saw: its data alike, nothing is copied. The
// source is looked at now, so the target gets what it holds at the moment
// of the act.
Status UpdateAttributes(FileSystem& fs, const PlanEntry& e, RunObserver& observer) {
    const bool folder = e.seen.kind == SeenItem::Kind::Folder;
    ItemState target;
    if (Status s = StillAsPlanned(fs, e.to, e.seen, folder, &target); !s.ok())
        return s.Doing(kWritingTarget);
    const char* reading = folder ? "reading a source folder" : "reading a source file";
    Result<ItemState> source = fs.StateOf(e.from);
    if (!source.ok()) return source.status.At(e.from).Doing(reading);
    const ItemState::Kind wanted = folder ? ItemState::Kind::Folder : ItemState::Kind::File;
    if (source.value.kind != wanted)
        return Status::ChangedSincePlan(
                   source.value.kind == ItemState::Kind::None ? "Gone" : "Changed", e.from)
            .Doing(reading);
    const Attributes& now = target.attributes;
    const Attributes& bits = source.value.attributes;
    if (now != bits) {
        const bool owner = now.uid != bits.uid || now.gid != bits.gid;
        if (Status s = fs.SetAttributes(e.to, bits, owner); !s.ok())
            return s.At(e.to).Doing(kWritingTarget);
    }
    // Extended attributes and access lists after the owner, whose change
    // drops some, and the bits. One the target refuses leaves the data as
    // safe as before: it is told, and the run goes on.
    Result<ExtendedAttributes> extended = fs.ExtendedAttributesOf(e.from);
    if (!extended.ok()) return extended.status.At(e.from).Doing(reading);
    if (Status s = fs.SetExtendedAttributes(e.to, extended.value); !s.ok())
        observer.Warning(s.At(e.to).Doing(kWritingTarget));
    // A folder's time comes last: the entries inside it, which change it,
    // have all been carried out before this group.
    if (!folder ||
        (target.mtime == source.value.mtime && target.mtimeNanos == source.value.mtimeNanos))
        return Status::Ok();
    return fs.SetFolderTime(e.to, source.value.mtime, source.value.mtimeNanos)
        .At(e.to)
        .Doing(kWritingTarget);
}

// Carries out one entry; each backup it makes is told to the observer. Under
// keep-going a New Folder copy goes on past the items in it that cannot be
// copied: the folder is put in place with the rest (the source still holds
// everything, so nothing is lost), each item left out is added to `leftOut`,
// and the entry counts as failed.
Status Carry(FileSystem& fs, const PlanEntry& e, RunObserver& observer, const RunChoices& c,
             std::vector<Status>& leftOut) {
    const std::string& A = e.from;
    const std::string& D = e.to;
    const std::string& B = c.backupFolder;
    switch (e.kind) {
        case ActionKind::Rename: {
            if (A.empty() || D.empty()) return Status::Ok();
            const bool folder = e.seen.kind == SeenItem::Kind::Folder;
            if (Status s = StillAsPlanned(fs, A, e.seen, folder); !s.ok())
                return s.Doing(kRenamingTarget);
            return RenameInCase(fs, A, D).Doing(kRenamingTarget);
        }
        case ActionKind::NewFolder: {
            if (A.empty() || D.empty()) return Status::Ok();
            const PairExclusions* out = c.exclusions ? PairOf(*c.exclusions, e) : nullptr;
            std::vector<Status>* skipped = c.keepGoing ? &leftOut : nullptr;
            Status s;
            if (!out) {
                s = fs.CopyFolder(A, D, &kNothing, skipped);
            } else if (fs.FolderExists(D)) {
                s = Status::ChangedSincePlan("Appeared", D);
            } else {
                s = CopyFolderLeavingOut(fs, A, D, *out, skipped);
            }
            for (Status& item : leftOut)
                item = Copying(fs, item, A);
            return Copying(fs, s.At(D), A);
        }
        case ActionKind::NewFile:
            if (A.empty() || D.empty()) return Status::Ok();
            return Copying(
                fs, fs.CopyFile(A, D, &kNothing).At(WithTrailingSeparator(D) + GetFileName(A)), A);
        case ActionKind::DeleteFolder:
            if (A.empty()) return Status::Ok();
            if (Status s = StillAsPlanned(fs, A, e.seen, true); !s.ok())
                return s.Doing(kDeletingTarget);
            if (!c.backup)
                return fs.DeleteFolder(A, UnchangedSincePlan(e.seen)).At(A).Doing(kDeletingTarget);
            return MoveToBackup(fs, A, FolderBackupName(fs, B, A), true, e.seen, observer);
        case ActionKind::DeleteFile:
            if (A.empty()) return Status::Ok();
            if (Status s = StillAsPlanned(fs, A, e.seen, false); !s.ok())
                return s.Doing(kDeletingTarget);
            if (!c.backup) return fs.DeleteFile(A).At(A).Doing(kDeletingTarget);
            return MoveToBackup(fs, A, FileBackupName(fs, B, A), false, e.seen, observer);
        case ActionKind::OverwriteFile: {
            if (A.empty() || D.empty()) return Status::Ok();
            if (Status s = StillAsPlanned(fs, D, e.seen, false); !s.ok())
                return s.Doing(kWritingTarget);
            if (c.backup) {
                Status kept = KeepBeforeOverwrite(fs, D, FileBackupName(fs, B, D), observer);
                if (!kept.ok()) return kept;
            }
            const Replacing seen = AsSeen(e.seen);
            return Copying(
                fs,
                fs.CopyFile(A, D, e.seen.kind == SeenItem::Kind::Unknown ? nullptr : &seen).At(D),
                A);
        }
        case ActionKind::UpdateAttributes:
            if (A.empty() || D.empty()) return Status::Ok();
            return UpdateAttributes(fs, e, observer);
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

// Whether a new item failed because the target's file system would not take
// a name in it: FAT through FUSE refuses names beyond ASCII with EPERM,
// exfat-fuse a "?" with ENOENT, other disks answer EINVAL or EILSEQ, and any
// may find a name too long. That leaves one item out, as a name known to be
// refused at plan time is left alone; it is no reason to leave the rest of
// the run undone.
bool NameRefused(const PlanEntry& e, const Status& s) {
    if (e.kind != ActionKind::NewFile && e.kind != ActionKind::NewFolder) return false;
    if (s.doing != kWritingTarget || s.path.empty()) return false;
    const std::string made = ItemsOf(e).back();
    // Inside a new folder, two source names that are one name there.
    switch (s.failure()) {
        case Failure::Exists:
            return s.path != made && IsSameOrInside(s.path, made);
        case Failure::Refused:
        case Failure::NameNotTaken:
        case Failure::NotFound:
            return IsSameOrInside(s.path, made);
        default:
            return false;
    }
}

// Holds a folder open (FileSystem::HoldFolder) for as long as it lives.
class FolderHeld {
public:
    FolderHeld(FileSystem& fs, const std::string& folder) : fs_(fs) { fs_.HoldFolder(folder); }
    ~FolderHeld() { fs_.ReleaseFolders(); }
    FolderHeld(const FolderHeld&) = delete;
    FolderHeld& operator=(const FolderHeld&) = delete;

private:
    FileSystem& fs_;
};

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
        // Looked at before, changed, and looked at after: the folder of the
        // entry's item is opened once for all of it.
        const std::vector<std::string> items = ItemsOf(entry);
        FolderHeld held(fs_, items.empty() ? std::string() : ParentOf(items.back()));
        observer_.EntryStarted(step);
        observer_.Yield();
        Status s = observer_.MustStop();
        const bool recordFailed = !s.ok();  // told already by whoever could not write
        // Each item the entry could not do, each naming its own path: one
        // failure, or under keep-going those of a folder copy that went on.
        std::vector<Status> failed;
        if (s.ok()) {
            for (std::string& folder : FoldersChangedBy(entry))
                changedFolders_.insert(std::move(folder));
            try {
                s = Carry(fs_, entry, observer_, choices_, failed);
            } catch (const std::exception& e) {
                s = Status::Error(-1, e.what());
            }
        }
        if (!s.ok()) failed.push_back(s);
        if (failed.empty()) {
            ++outcome_.done;
            observer_.EntryDone(step);
            return true;
        }
        bool changedOnly = true;
        for (Status& f : failed) {
            const bool refused = NameRefused(entry, f);
            if (refused && f.detail.empty()) f.detail = "the target's disk may not take this name";
            if (!recordFailed) ReportFailure(reporter_, "tw", "TongBu", f);
            outcome_.failures.push_back({step.text, f});
            changedOnly = changedOnly && (f.changedSincePlan() || refused);
        }
        for (std::string& item : ItemsOf(entry))
            failedItems_.push_back(std::move(item));
        observer_.EntryFailed(step, failed.front());
        // An item another program changed is left to it; that is no reason
        // to leave the rest of the run undone.
        const bool goOn = (choices_.keepGoing || changedOnly) && observer_.MustStop().ok();
        outcome_.stoppedByFailure = !goOn;
        return goOn;
    }

    bool StopAsked() const { return choices_.stop && choices_.stop->load(); }
    void Interrupted() { outcome_.interrupted = true; }
    RunOutcome Finish(const std::vector<Plan::FolderTime>& folderTimes) {
        FollowFolderTimes(folderTimes);
        observer_.RunEnded(outcome_);
        return outcome_;
    }

private:
    // Each folder on both sides that an entry changed, on either side, gets
    // the source folder's time as it is now, as a copied folder does: the
    // next plan finds the two alike. Its time before is journaled first.
    void FollowFolderTimes(const std::vector<Plan::FolderTime>& folders) {
        for (const Plan::FolderTime& f : folders) {
            if (!changedFolders_.count(f.target) && !changedFolders_.count(f.source)) continue;
            if (!observer_.MustStop().ok()) return;
            Result<ItemState> source = fs_.StateOf(f.source);
            if (!source.ok() || source.value.kind != ItemState::Kind::Folder) continue;
            Result<ItemState> target = fs_.StateOf(f.target);
            if (!target.ok() || target.value.kind != ItemState::Kind::Folder) continue;
            if (target.value.mtime == source.value.mtime &&
                target.value.mtimeNanos == source.value.mtimeNanos)
                continue;
            observer_.FolderTimeChanging(f.target);
            Status s = fs_.SetFolderTime(f.target, source.value.mtime, source.value.mtimeNanos);
            if (!s.ok()) observer_.Warning(s.At(f.target).Doing(kWritingTarget));
        }
    }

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
    std::unordered_set<std::string> changedFolders_;
};

// A folder deleted without backups keeps what changed inside it since its
// plan began (DeleteTerms). A run that follows its plan at once starts only
// when the file system's clock has got there, so that what another program
// writes during the run is stamped as changed.
void AwaitPlanStart(FileSystem& fs, const Plan& plan) {
    ChangeStamp latest;  // 0: no folder to delete
    const std::size_t end = plan.GroupStart(ActionKind::NewFile);
    for (std::size_t i = plan.GroupStart(ActionKind::DeleteFolder); i < end; ++i) {
        if (!plan.ticked(i)) continue;
        const SeenItem seen = plan.at(i).seen;
        if (seen.kind == SeenItem::Kind::Folder)
            latest = std::max(latest, ChangeStamp{seen.mtime, seen.mtimeNanos});
    }
    if (latest.seconds != 0) fs.AwaitChangeStamp(latest);
}

}  // namespace

RunOutcome CarryOutPlan(FileSystem& fs, ErrorReporter& reporter, const Plan& plan,
                        RunObserver& observer, const RunChoices& choices) {
    if (!choices.backup) AwaitPlanStart(fs, plan);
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
    return run.Finish(plan.folderTimes());
}

}  // namespace twinmere
