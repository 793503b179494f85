// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/undo.h"

#include <algorithm>
#include <cerrno>
#include <exception>
#include <map>
#include <set>

#include "engine/backup_names.h"
#include "engine/case_rename.h"
#include "engine/report_failure.h"
#include "model/path_names.h"
#include "model/visible_text.h"

namespace twinmere {

std::string RelativePathOf(const RunToUndo& run) {
    std::vector<std::string> paths = run.roots;
    paths.push_back(run.backupFolder);
    for (const JournalEntry& e : run.entries) {
        paths.push_back(e.entry.from);
        paths.push_back(e.entry.to);
        if (e.backup) {
            paths.push_back(e.backup->first);
            paths.push_back(e.backup->second.path);
        }
    }
    for (const std::string& path : paths)
        if (!path.empty() && !IsAbsolutePath(path)) return path;
    return {};
}

namespace {

// The number of an undo step refused because what it would put back, or
// put it over, is no longer what the run left.
constexpr std::int32_t kChangedSinceRun = kStaleItem;

constexpr std::string_view kBackupPrefix = "|Backup|        |";
constexpr std::string_view kHeaderMark = "]  Deleted File's Folder: <";

bool IsHeader(std::string_view line) {
    return line.starts_with("[") && line.ends_with(">") &&
           line.find(kHeaderMark) != std::string::npos;
}

std::vector<std::string_view> Lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find("\r\n", start);
        if (end == std::string_view::npos) {
            if (start < text.size()) lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// The entry lines of a record, a path holding a line break joined back into
// the line it belongs to (every line of a record starts with a bar).
std::vector<std::string> RecordLines(const std::vector<std::string_view>& raw) {
    std::vector<std::string> lines;
    for (std::string_view line : raw) {
        if (!lines.empty() && !line.starts_with("|"))
            lines.back().append("\r\n").append(line);
        else
            lines.emplace_back(line);
    }
    return lines;
}

bool IsBackupLine(const std::string& line) {
    return line.starts_with(kBackupPrefix);
}

std::vector<std::string> EntryTexts(const std::vector<std::string>& recordLines) {
    std::vector<std::string> texts;
    for (const std::string& line : recordLines)
        if (!IsBackupLine(line) && !IsRunEndLine(line)) texts.push_back(line);
    return texts;
}

ItemState StateNow(FileSystem& fs, const std::string& path) {
    Result<ItemState> r = fs.StateOf(path);
    return r.ok() ? r.value : ItemState{ItemState::Kind::Other, -1, -1, -1};
}

bool SameItem(const ItemState& a, const ItemState& b) {
    return a.kind == b.kind && a.size == b.size && a.mtime == b.mtime &&
           a.mtimeNanos == b.mtimeNanos;
}

// Whether a backup copy is there as the run left it (a copy whose state the
// journal never got is taken as it stands).
bool CopyIntact(FileSystem& fs, const JournalItem& copy) {
    const ItemState saved = StateNow(fs, copy.path);
    return saved.kind != ItemState::Kind::None &&
           (copy.state.kind == ItemState::Kind::None || SameItem(copy.state, saved));
}

}  // namespace

std::vector<LogRecord> ReadLogRecords(const std::string& logText) {
    std::vector<LogRecord> records;
    const std::vector<std::string_view> lines = Lines(logText);
    std::vector<std::string_view> body;
    auto close = [&] {
        if (!records.empty()) records.back().lines = RecordLines(body);
        body.clear();
    };
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // A header follows an empty line: that tells it from a path that
        // happens to hold such text after a line break.
        if (IsHeader(lines[i]) && (i == 0 || lines[i - 1].empty())) {
            close();
            records.push_back({std::string(lines[i]), {}});
        } else if (!records.empty() && !lines[i].empty()) {
            body.push_back(lines[i]);
        }
    }
    close();
    return records;
}

std::string BackupFolderOfHeader(const std::string& header) {
    const std::size_t at = header.find(kHeaderMark);
    if (at == std::string::npos || !header.ends_with(">")) return {};
    const std::size_t from = at + kHeaderMark.size();
    return header.substr(from, header.size() - 1 - from);
}

bool JournalMatches(const Journal& journal, const LogRecord& record, bool stillWriting) {
    if (journal.header != record.header) return false;
    const std::vector<std::string> texts = EntryTexts(record.lines);
    // A run killed between the two writes has one more entry in its record.
    if (!stillWriting &&
        (journal.entries.size() > texts.size() || texts.size() > journal.entries.size() + 1))
        return false;
    for (std::size_t i = 0; i < std::min(journal.entries.size(), texts.size()); ++i)
        if (VisibleText(EntryText(journal.entries[i].entry)) != texts[i]) return false;
    return true;
}

RunToUndo RunOfRecord(const LogRecord& record, const std::optional<Journal>& journal,
                      bool stillWriting) {
    RunToUndo run;
    run.header = record.header;
    // The record's text is for people; a name in it may have been written in
    // its visible form, and anyone can edit it. Only the journal, which keeps
    // names as bytes, says what to act on.
    if (!journal || !JournalMatches(*journal, record, stillWriting)) return run;
    run.fromJournal = true;
    run.backupFolder = journal->backupFolder;
    run.entries = journal->entries;
    run.folderTimes = journal->folderTimes;
    run.roots = journal->roots;
    return run;
}

std::string OutsideTheRun(const RunToUndo& run) {
    std::vector<std::string> folders = run.roots;
    const std::string backup = WithoutTrailingSeparator(run.backupFolder);
    auto inside = [&](const std::string& path, bool inBackup) {
        if (path.empty()) return true;
        const std::string item = WithoutTrailingSeparator(path);
        if (inBackup) return !backup.empty() && IsSameOrInside(item, backup) && item != backup;
        for (const std::string& f : folders)
            if (f != backup && IsSameOrInside(item, WithoutTrailingSeparator(f))) return true;
        return false;
    };
    for (const JournalEntry& e : run.entries) {
        // What undo acts on: the item an entry made or deleted (a copy's
        // source is only read, and is not always one of the run's folders).
        const bool deletion =
            e.entry.kind == ActionKind::DeleteFile || e.entry.kind == ActionKind::DeleteFolder;
        const std::string acted = deletion ? e.entry.from : ItemMadeBy(e.entry);
        if (!inside(acted, false)) return acted;
        if (e.entry.kind == ActionKind::Rename && !inside(e.entry.from, false)) return e.entry.from;
        if (e.backup && !inside(e.backup->first, false)) return e.backup->first;
        if (e.backup && !inside(e.backup->second.path, true)) return e.backup->second.path;
    }
    return {};
}

namespace {

class Planner {
public:
    Planner(FileSystem& fs, const RunToUndo& run) : fs_(fs), run_(run) {
        plan_.backupFolder = run.backupFolder;
    }

    UndoPlan Plan() {
        for (auto e = run_.entries.rbegin(); e != run_.entries.rend(); ++e)
            Undo(*e);
        return std::move(plan_);
    }

private:
    // Whether the backup copy is there as the run left it; when not, the
    // item it belongs to is named and left as it is.
    bool Intact(const JournalItem& copy) {
        const bool intact = CopyIntact(fs_, copy);
        if (!intact)
            plan_.cannot.push_back(copy.path +
                                   ": this backup copy is missing or has changed since the run, "
                                   "so what it was saved from is left as it is");
        return intact;
    }

    void TakeAway(const std::string& item, const std::vector<JournalItem>& made,
                  std::optional<JournalItem> needs = std::nullopt) {
        const ItemState now = StateNow(fs_, item);
        if (now.kind == ItemState::Kind::None) return;  // never made, or gone already
        UndoStep step;
        step.kind = UndoStep::Kind::TakeAway;
        step.needs = std::move(needs);
        const ActionKind kind =
            now.kind == ItemState::Kind::Folder ? ActionKind::DeleteFolder : ActionKind::DeleteFile;
        step.entry = PlanEntry{kind, item, {}, true};
        step.expected = made;
        plan_.steps.push_back(std::move(step));
    }

    void PutBack(const JournalItem& copy, const std::string& place) {
        UndoStep step;
        step.kind = UndoStep::Kind::PutBack;
        const bool folder = copy.state.kind == ItemState::Kind::Folder ||
                            (copy.state.kind == ItemState::Kind::None &&
                             StateNow(fs_, copy.path).kind == ItemState::Kind::Folder);
        step.entry = PlanEntry{folder ? ActionKind::NewFolder : ActionKind::OverwriteFile,
                               copy.path, place, true};
        step.expected = {copy};
        plan_.steps.push_back(std::move(step));
    }

    void Gone(const std::string& item, const std::string& why) {
        plan_.gone.push_back(item + ": " + why);
        plan_.withoutBackups = true;
    }

    // True when what stands at `place` is the item the backup copy holds:
    // the run never replaced it. Its state (where the journal has none, the
    // copy's own) must match, and then what it holds: a file overwritten
    // under a comparison by content, or a link given another target, keeps
    // its time and size.
    bool StillInPlace(const JournalItem& copy, const std::string& place) {
        const ItemState now = StateNow(fs_, place);
        if (now.kind == ItemState::Kind::None) return false;
        const bool known = copy.state.kind != ItemState::Kind::None;
        const ItemState saved = known ? copy.state : StateNow(fs_, copy.path);
        if (!known &&
            (saved.kind == ItemState::Kind::None || saved.kind == ItemState::Kind::Folder))
            return false;
        return SameItem(saved, now) && SameInside(copy.path, place, now.kind);
    }

    // Whether the item's extended attributes are still those the journal
    // kept from before the run (or it kept none: older journals).
    bool SameExtended(const std::string& item, const std::optional<ExtendedAttributes>& before) {
        if (!before) return true;
        const Result<ExtendedAttributes> now = fs_.ExtendedAttributesOf(item);
        if (!now.ok()) return false;
        const unsigned both = now.value.kinds & before->kinds;
        return now.value.Only(both).items == before->Only(both).items;
    }

    bool SameInside(const std::string& copy, const std::string& place, ItemState::Kind kind) {
        if (kind == ItemState::Kind::Link) {
            const Result<std::string> a = fs_.ReadLink(copy), b = fs_.ReadLink(place);
            return a.ok() && b.ok() && a.value == b.value;
        }
        if (kind != ItemState::Kind::File) return true;
        const Result<bool> same = fs_.SameContent(copy, place);
        return same.ok() && same.value;
    }

    void Undo(const JournalEntry& e) {
        const PlanEntry& p = e.entry;
        switch (p.kind) {
            case ActionKind::NewFile:
            case ActionKind::NewFolder: {
                const std::string item = ItemMadeBy(p);
                // What stood there before the entry is not the run's to take.
                if (e.before && e.before->kind != ItemState::Kind::None) {
                    if (e.outcome == JournalEntry::Outcome::Done)
                        plan_.cannot.push_back(item +
                                               ": the run added into a folder that was "
                                               "already there; it is left as it is");
                    return;
                }
                if (e.outcome == JournalEntry::Outcome::Failed) return;  // it made nothing
                TakeAway(item, e.made);
                return;
            }
            case ActionKind::OverwriteFile: {
                const std::string target = WithoutTrailingSeparator(p.to);
                if (e.backup) {
                    if (StillInPlace(e.backup->second, target)) return;  // never overwritten
                    // What stands there now goes only once the old file is
                    // known to be there to take its place.
                    if (!Intact(e.backup->second)) return;
                    TakeAway(target, e.made, e.backup->second);
                    PutBack(e.backup->second, target);
                    return;
                }
                if (e.before && e.before->kind == ItemState::Kind::None) {
                    TakeAway(target, e.made);  // it stood in an empty place
                    return;
                }
                // Never overwritten: the run ended before (a backup comes first).
                if (e.before && e.outcome != JournalEntry::Outcome::Done &&
                    SameItem(*e.before, StateNow(fs_, target)))
                    return;
                Gone(target, "overwritten without a backup copy");
                TakeAway(target, e.made);
                return;
            }
            case ActionKind::UpdateAttributes: {
                // A run cut short may or may not have changed them: putting
                // back what the item had is right either way.
                if (!e.before || !e.beforeAttributes) return;
                const std::string item = ItemMadeBy(p);
                const ItemState now = StateNow(fs_, item);
                if (now.attributes == *e.beforeAttributes && SameExtended(item, e.beforeExtended))
                    return;  // never changed
                UndoStep step;
                step.kind = UndoStep::Kind::SetAttributes;
                step.entry = PlanEntry{ActionKind::UpdateAttributes, item, item, true};
                step.expected = {JournalItem{item, *e.before, 0, 0}};
                step.attributes = *e.beforeAttributes;
                step.extended = e.beforeExtended;
                plan_.steps.push_back(std::move(step));
                return;
            }
            case ActionKind::Rename:
                RenameBack(e);
                return;
            case ActionKind::DeleteFile:
            case ActionKind::DeleteFolder: {
                const std::string item = WithoutTrailingSeparator(p.from);
                if (!e.backup) {
                    // Never deleted: the entry did not end, and an item of
                    // its kind still stands there. What a later entry made
                    // in its place (a folder for a file) is no sign of that.
                    const ItemState::Kind now = StateNow(fs_, item).kind;
                    const bool folder = p.kind == ActionKind::DeleteFolder;
                    const bool itsKind =
                        now != ItemState::Kind::None && (now == ItemState::Kind::Folder) == folder;
                    if (e.outcome != JournalEntry::Outcome::Done && itsKind) return;
                    Gone(item, "deleted without a backup copy");
                    return;
                }
                if (StillInPlace(e.backup->second, item)) return;  // its deletion failed
                // The line of a move is written just before the move: an
                // entry cut short or failed there left the item in place and
                // no copy.
                if (e.outcome != JournalEntry::Outcome::Done &&
                    StateNow(fs_, e.backup->second.path).kind == ItemState::Kind::None &&
                    StateNow(fs_, item).kind != ItemState::Kind::None)
                    return;
                // A folder whose deletion was cut short: what is left of it
                // is saved too before its whole copy is put back.
                if (!Intact(e.backup->second)) return;
                if (p.kind == ActionKind::DeleteFolder &&
                    e.outcome != JournalEntry::Outcome::Done &&
                    StateNow(fs_, item).kind == ItemState::Kind::Folder)
                    TakeAway(item, {}, e.backup->second);
                PutBack(e.backup->second, item);
                return;
            }
        }
    }

    // The item of a case-only rename gets its old spelling back: from its
    // new one, or from the name it goes by in between where a kill left it.
    void RenameBack(const JournalEntry& e) {
        const PlanEntry& p = e.entry;
        if (!e.before) return;  // never began
        std::string at;
        if (const std::string midway = MidwayName(p.from, p.to);
            StateNow(fs_, midway).kind != ItemState::Kind::None) {
            at = midway;
        } else {
            const Result<bool> renamed = ListedAsSpelt(fs_, p.to), old = ListedAsSpelt(fs_, p.from);
            if (!renamed.ok() || !renamed.value || !old.ok() || old.value) return;  // never renamed
            at = p.to;
        }
        UndoStep step;
        step.kind = UndoStep::Kind::Rename;
        step.entry = PlanEntry{ActionKind::Rename, at, p.from, true};
        plan_.steps.push_back(std::move(step));
    }

    FileSystem& fs_;
    const RunToUndo& run_;
    UndoPlan plan_;
};

}  // namespace

UndoPlan PlanUndo(FileSystem& fs, const RunToUndo& run) {
    return Planner(fs, run).Plan();
}

namespace {

class UndoRun {
public:
    UndoRun(FileSystem& fs, ErrorReporter& reporter, const UndoPlan& plan, const RunToUndo& run,
            RunObserver& observer)
        : fs_(fs), reporter_(reporter), plan_(plan), run_(run), observer_(observer) {
        outcome_.run.total = plan.steps.size();
    }

    UndoOutcome Go() {
        for (const UndoStep& step : plan_.steps)
            Step(step);
        RestoreFolderTimes();
        observer_.RunEnded(outcome_.run);
        return std::move(outcome_);
    }

private:
    void Step(const UndoStep& step) {
        RunStep s{++outcome_.run.started, outcome_.run.total, step.entry, EntryText(step.entry)};
        observer_.EntryStarted(s);
        observer_.Yield();
        Status status;
        try {
            switch (step.kind) {
                case UndoStep::Kind::TakeAway:
                    status = TakeAway(step);
                    break;
                case UndoStep::Kind::PutBack:
                    status = PutBack(step);
                    break;
                case UndoStep::Kind::SetAttributes:
                    status = SetAttributes(step);
                    break;
                case UndoStep::Kind::Rename:
                    status = RenameInCase(fs_, step.entry.from, step.entry.to);
                    break;
            }
        } catch (const std::exception& e) {
            status = Status::Error(-1, e.what());
        }
        if (status.ok()) {
            ++outcome_.run.done;
            observer_.EntryDone(s);
            return;
        }
        ReportFailure(reporter_, "tw", "Undo", status);
        outcome_.run.failures.push_back({s.text, status});
        outcome_.cannot.push_back(status.Describe());
        observer_.EntryFailed(s, status);
    }

    // Moves `from` to `to`, or copies it there and removes it where the two
    // lie on different file systems.
    Status Move(const std::string& from, const std::string& to, bool folder, bool keepSource) {
        Status moved = fs_.MoveItem(from, to);
        if (moved.failure() != Failure::CrossDevice) return moved;
        Status copied = folder ? fs_.CopyFolder(from, to) : fs_.CopyFile(from, to);
        if (!copied.ok() || keepSource) return copied;
        return folder ? fs_.DeleteFolder(from) : fs_.DeleteFile(from);
    }

    Status TakeAway(const UndoStep& step) {
        const std::string& item = step.entry.from;
        const ItemState now = StateNow(fs_, item);
        if (now.kind == ItemState::Kind::None) return Status::Ok();
        // Checked again: the copy must still be there to put back.
        if (step.needs && !CopyIntact(fs_, *step.needs))
            return Status::Error(kChangedSinceRun,
                                 "Its backup copy is missing or has changed since the run; "
                                 "it is left as it is")
                .At(item);
        const bool folder = now.kind == ItemState::Kind::Folder;
        if (!step.expected.empty() && Changed(item, step.expected))
            outcome_.notes.push_back(item + " had changed since the run");
        else if (step.expected.empty() && !run_.fromJournal)
            outcome_.notes.push_back(item + " could not be checked against what the run made");
        const std::string B = WithTrailingSeparator(plan_.backupFolder);
        const std::string P =
            folder ? FolderBackupName(fs_, B, item) : FileBackupName(fs_, B, item);
        observer_.BackupMade(item, P);
        return Move(item, P, folder, false).At(item);
    }

    // Whether the item is no longer as the run left it (for a folder, also
    // anything below it).
    bool Changed(const std::string& item, const std::vector<JournalItem>& made) {
        const JournalItem& m = made.front();
        if (!SameItem(m.state, StateNow(fs_, item))) return true;
        if (m.state.kind != ItemState::Kind::Folder) return false;
        const TreeSummary now = SummarizeTree(fs_, item);
        return now.items != m.treeItems || now.digest != m.treeDigest;
    }

    Status PutBack(const UndoStep& step) {
        const std::string& copy = step.entry.from;
        const std::string place = WithoutTrailingSeparator(step.entry.to);
        const ItemState saved = StateNow(fs_, copy);
        if (saved.kind == ItemState::Kind::None)
            return Status::Error(ENOENT, "The backup copy is missing").At(copy);
        const JournalItem& wanted = step.expected.front();
        if (wanted.state.kind != ItemState::Kind::None && !SameItem(wanted.state, saved))
            return Status::Error(kChangedSinceRun, "The backup copy has changed since the run")
                .At(copy);
        const ItemState there = StateNow(fs_, place);
        if (there.kind != ItemState::Kind::None)
            return Status::Error(EEXIST,
                                 "Something new stands where it belongs; its backup "
                                 "copy stays at " +
                                     copy)
                .At(place);
        if (StateNow(fs_, ParentOf(place)).kind != ItemState::Kind::Folder)
            return Status::Error(ENOENT, "The folder that held it is gone").At(place);
        return Move(copy, place, saved.kind == ItemState::Kind::Folder, false).At(place);
    }

    // Only on the item the run changed: a file with other content now, or
    // another kind of item, keeps what it has.
    Status SetAttributes(const UndoStep& step) {
        const std::string& item = step.entry.to;
        const ItemState now = StateNow(fs_, item);
        const ItemState& then = step.expected.front().state;
        const bool same =
            now.kind == ItemState::Kind::Folder ? then.kind == now.kind : SameItem(then, now);
        if (!same)
            return Status::Error(kChangedSinceRun,
                                 "It has changed since the run; its permissions are left as "
                                 "they are")
                .At(item);
        const bool owner =
            now.attributes.uid != step.attributes.uid || now.attributes.gid != step.attributes.gid;
        if (Status s = fs_.SetAttributes(item, step.attributes, owner); !s.ok()) return s.At(item);
        if (!step.extended) return Status::Ok();
        return fs_.SetExtendedAttributes(item, *step.extended).At(item);
    }

    // The folders the run changed get back the times they had before it,
    // deepest first (setting a folder's time never changes its parent's).
    void RestoreFolderTimes() {
        std::vector<std::pair<std::string, ItemState>> folders(run_.folderTimes.begin(),
                                                               run_.folderTimes.end());
        std::sort(folders.begin(), folders.end(),
                  [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
        for (const auto& [folder, state] : folders) {
            if (StateNow(fs_, folder).kind != ItemState::Kind::Folder) continue;
            observer_.FolderTimeChanging(folder);
            Status s = fs_.SetFolderTime(folder, state.mtime, state.mtimeNanos);
            if (!s.ok()) observer_.Warning(s.At(folder));
        }
    }

    FileSystem& fs_;
    ErrorReporter& reporter_;
    const UndoPlan& plan_;
    const RunToUndo& run_;
    RunObserver& observer_;
    UndoOutcome outcome_;
};

}  // namespace

namespace {

// Whether anything below `folder` (whose path relative to its run folder is
// `rel`) is excluded by the patterns.
bool HoldsExcluded(FileSystem& fs, const std::string& folder, const std::string& rel,
                   const ExcludePatterns& patterns) {
    std::vector<std::pair<std::string, std::string>> pending{{folder, rel}};
    while (!pending.empty()) {
        const auto [at, relAt] = std::move(pending.back());
        pending.pop_back();
        Result<FolderListing> listing = fs.ListFolder(WithTrailingSeparator(at));
        if (!listing.ok()) return true;  // what cannot be looked at is not taken away blindly
        const std::string base = WithTrailingSeparator(relAt);
        for (const FileItem& f : listing.value.files)
            if (patterns.Excludes(base + f.name, false)) return true;
        for (const std::string& name : listing.value.folders) {
            if (patterns.Excludes(base + name, true)) return true;
            pending.push_back({WithTrailingSeparator(at) + name, base + name});
        }
    }
    return false;
}

}  // namespace

std::size_t LeaveOut(FileSystem& fs, UndoPlan& plan, const RunToUndo& run,
                     const ExcludePatterns& patterns) {
    if (patterns.empty()) return 0;
    std::vector<std::string> folders = run.roots;
    if (folders.empty()) {  // a record without its journal: the profiles' folders are not known
        for (const JournalEntry& e : run.entries)
            for (const std::string& path : {e.entry.from, e.entry.to})
                if (!path.empty()) folders.push_back(WithoutTrailingSeparator(path));
    }
    const std::string backup = WithoutTrailingSeparator(run.backupFolder);
    // The item a step acts on in the trees, and its path relative to the
    // innermost of the run's folders that holds it.
    auto excluded = [&](const UndoStep& step) {
        const std::string item = WithoutTrailingSeparator(
            step.kind == UndoStep::Kind::TakeAway ? step.entry.from : step.entry.to);
        std::string best;
        for (const std::string& f : folders)
            if (f != backup && f.size() > best.size() && item != f && IsSameOrInside(item, f))
                best = f;
        if (best.empty()) return false;
        const bool folder = step.entry.kind == ActionKind::DeleteFolder ||
                            step.entry.kind == ActionKind::NewFolder ||
                            (step.kind == UndoStep::Kind::SetAttributes &&
                             step.expected.front().state.kind == ItemState::Kind::Folder);
        const std::string rel = item.substr(WithTrailingSeparator(best).size());
        if (patterns.Excludes(rel, folder)) return true;
        // A folder to take away that holds excluded items would take them
        // with it: it stays as it is, named.
        if (step.kind == UndoStep::Kind::TakeAway && folder &&
            HoldsExcluded(fs, item, rel, patterns)) {
            plan.cannot.push_back(item +
                                  ": it holds items the exclusions keep, so it is left as it is");
            return true;
        }
        return false;
    };
    const std::size_t before = plan.steps.size();
    std::erase_if(plan.steps, excluded);
    return before - plan.steps.size();
}

std::vector<std::string> UndoRoots(const RunToUndo& run) {
    std::set<std::string> roots(run.roots.begin(), run.roots.end());
    if (roots.empty()) {
        for (const JournalEntry& e : run.entries) {
            for (const std::string& path : {e.entry.from, ItemMadeBy(e.entry)})
                if (!path.empty()) roots.insert(ParentOf(path));
        }
    }
    if (!run.backupFolder.empty()) roots.insert(WithoutTrailingSeparator(run.backupFolder));
    return {roots.begin(), roots.end()};
}

Status OpenAndLockForUndo(FileSystem& fs, const RunToUndo& run, bool wait) {
    const std::vector<std::string> roots = UndoRoots(run);
    if (Status opened = fs.OpenRoots(roots); !opened.ok()) return opened;
    for (const std::string& root : roots) {
        if (!fs.FolderExists(root)) continue;
        if (Status locked = fs.LockRoot(root, wait); !locked.ok()) return locked;
    }
    return fs.RemoveLeftovers();
}

UndoOutcome CarryOutUndo(FileSystem& fs, ErrorReporter& reporter, const UndoPlan& plan,
                         const RunToUndo& run, RunObserver& observer) {
    return UndoRun(fs, reporter, plan, run, observer).Go();
}

}  // namespace twinmere
