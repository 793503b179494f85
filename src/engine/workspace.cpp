// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/workspace.h"

#include <cerrno>
#include <exception>
#include <set>
#include <tuple>

#include "engine/compare.h"
#include "engine/folder_checks.h"
#include "engine/report_failure.h"
#include "model/path_names.h"
#include "model/visible_text.h"

namespace twinmere {

namespace {

// What both front ends say of an empty source, after their own "the" or "The".
std::string EmptySourceFact(const std::string& source, const std::string& target,
                            std::size_t deletions) {
    return "source folder |" + source + "| is empty, and the plan would delete " +
           std::to_string(deletions) + " item(s) from the target folder |" + target + "|.";
}

}  // namespace

void Workspace::ReplaceProfile(std::size_t index, Profile profile) {
    // An index past the end is ignored, and the list never grows here.
    if (index < profiles_.size()) profiles_[index] = std::move(profile);
}

void Workspace::RemoveProfile(std::size_t index) {
    // Erasing shifts every later profile down one index. An index past the end is ignored.
    if (index < profiles_.size()) profiles_.erase(profiles_.begin() + std::ptrdiff_t(index));
}

std::vector<ProfileProblem> Workspace::MissingFolders(std::size_t index) const {
    // An out-of-range index reports no problems rather than failing.
    if (index >= profiles_.size()) return {};
    return MissingFoldersOf(index, profiles_[index]);
}

std::vector<ProfileProblem> Workspace::MissingFoldersOf(std::size_t index,
                                                        const Profile& profile) const {
    std::vector<ProfileProblem> problems;
    // Source is checked before target, so problems come source first. A profile with both folders
    // missing yields two problems.
    for (const std::string& folder : {profile.source, profile.target}) {
        if (!fs_.FolderExists(folder))
            problems.push_back(
                {ProfileProblem::Kind::MissingFolder, index, folder, MissingFolderMessage(folder)});
    }
    return problems;
}

std::optional<ProfileProblem> Workspace::Refusal(std::size_t index, const std::string& source,
                                                 const std::string& target) {
    // Nesting is checked first, so a nested pair is refused even when no backup folder is set.
    // Only the first reason found is returned.
    if (std::optional<std::string> nested = NestingProblem(fs_, source, target))
        return ProfileProblem{ProfileProblem::Kind::NestedFolders, index, target, *nested};
    // An unset or not-yet-made backup folder cannot be the same as a profile folder, so the rest
    // of the check is skipped.
    if (backupFolder_.empty() || !fs_.FolderExists(backupFolder_)) return std::nullopt;
    for (const std::string& folder : {source, target}) {
        // Only FolderRelation::Same refuses. A backup folder lying inside a tree is kept out of
        // the plan by BackupExclusions instead.
        if (RelationOf(fs_, backupFolder_, folder) == FolderRelation::Same)
            return ProfileProblem{ProfileProblem::Kind::BackupIsProfileFolder, index, backupFolder_,
                                  BackupIsProfileFolderMessage(backupFolder_)};
    }
    return std::nullopt;
}

// Where the backup folder stands inside one of the two trees, the same place
// on both sides is left out, so backups are never copied or deleted.
std::vector<std::string> Workspace::BackupExclusions(const std::string& S, const std::string& T) {
    std::vector<std::string> out;
    if (backupFolder_.empty() || !fs_.FolderExists(backupFolder_)) return out;
    for (const std::string& root : {S, T}) {
        // The backup folder's place relative to one root is excluded under both roots. For
        // example, S "/a/", T "/b/" and rel "bk" give "/a/bk" and "/b/bk".
        if (std::optional<std::string> rel = PathInside(fs_, backupFolder_, root)) {
            out.push_back(S + *rel);
            out.push_back(T + *rel);
        }
    }
    return out;
}

std::vector<std::string> Workspace::RootsOf(const std::vector<Profile>& profiles) const {
    // Each profile adds its source and then its target, and the backup folder comes last.
    // Duplicates are kept, and a backup folder that does not exist yet is still listed.
    std::vector<std::string> roots;
    for (const Profile& p : profiles) {
        roots.push_back(p.source);
        roots.push_back(p.target);
    }
    if (!backupFolder_.empty()) roots.push_back(backupFolder_);
    return roots;
}

namespace {

// Closes the file system's roots when it goes out of scope, unless the
// workspace holds them for longer (HoldFolders).
class OpenRootsFor {
public:
    OpenRootsFor(FileSystem& fs, bool held) : fs_(fs), held_(held) {}
    // When the workspace holds its folders, the roots stay open past this scope, so a build or run
    // inside a hold leaves the hold intact.
    ~OpenRootsFor() {
        if (!held_) fs_.CloseRoots();
    }
    // Copying is deleted, so that one scope closes the roots only once.
    OpenRootsFor(const OpenRootsFor&) = delete;
    OpenRootsFor& operator=(const OpenRootsFor&) = delete;

private:
    FileSystem& fs_;
    bool held_;
};

}  // namespace

void Workspace::SetExcludePatterns(ExcludePatterns patterns) {
    // The patterns are kept behind a shared pointer to const. PairExclusions built earlier keep
    // the patterns they were given, and only later builds see the new ones.
    patterns_ = std::make_shared<const ExcludePatterns>(std::move(patterns));
}

std::vector<ProfileProblem> Workspace::BuildPlan(const std::vector<std::size_t>& chosen) {
    // Profiles are copied, so RebuildPlan compares them as they were even if profiles_ changes.
    // Out-of-range indices are dropped silently.
    chosen_.clear();
    for (std::size_t index : chosen)
        if (index < profiles_.size()) chosen_.push_back({index, profiles_[index]});
    return Build(chosen_);
}

std::vector<ProfileProblem> Workspace::RebuildPlan() {
    using Key = std::tuple<ActionKind, std::string, std::string>;
    // Entries are matched across builds by kind and both paths, because their positions can change
    // from one build to the next.
    std::set<Key> unticked;
    for (std::size_t i = 0; i < plan_.size(); ++i) {
        if (plan_.ticked(i)) continue;
        PlanEntry e = plan_.at(i);
        unticked.emplace(e.kind, std::move(e.from), std::move(e.to));
    }
    std::vector<ProfileProblem> left = Build(chosen_);
    // Build ticks every entry, so when nothing was unticked there is nothing to restore.
    if (unticked.empty()) return left;
    for (std::size_t i = 0; i < plan_.size(); ++i) {
        PlanEntry e = plan_.at(i);
        // Only an entry with the same kind, from and to loses its tick again. Entries new to this
        // build stay ticked.
        if (unticked.count({e.kind, std::move(e.from), std::move(e.to)})) plan_.SetTicked(i, false);
    }
    return left;
}

std::vector<ProfileProblem> Workspace::Build(const std::vector<Chosen>& chosen) {
    std::vector<ProfileProblem> left;
    // Both lists are refilled only with profiles actually compared, so exclusions_[i] always
    // belongs to planned_[i].
    planned_.clear();
    exclusions_.clear();
    std::vector<Profile> profiles;
    for (const auto& [index, profile] : chosen)
        profiles.push_back(profile);
    // The walk reads every folder from its opened root, never through a link,
    // and passes over what killed runs left there.
    OpenRootsFor closing(fs_, holding_);
    // While folders are held, the roots are already open and locked, so they are reused.
    if (Status opened = holding_ ? Status::Ok() : fs_.OpenRoots(RootsOf(profiles)); !opened.ok()) {
        ReportFailure(reporter_, "gogogo", "addtolist", opened);
        // On a failed open the plan is emptied, and the returned list is empty even though no
        // profile was compared.
        plan_.clear();
        return left;
    }
    try {
        Comparer comparer(fs_, reporter_, plan_);
        comparer.StartPlan();
        comparer.SetFileComparison(comparison_);
        plan_.clear();
        for (const auto& [index, p] : chosen) {
            // A missing folder is only returned in `left`, with no report; the caller decides what
            // to say.
            std::vector<ProfileProblem> missing = MissingFoldersOf(index, p);
            if (!missing.empty()) {
                left.insert(left.end(), missing.begin(), missing.end());
                continue;
            }
            // The trailing separator makes S + rel and the starts_with checks match only paths
            // inside the folder, not a sibling such as "/a2".
            const std::string S = WithTrailingSeparator(p.source);
            const std::string T = WithTrailingSeparator(p.target);
            if (std::optional<ProfileProblem> refused = Refusal(index, p.source, p.target)) {
                reporter_.ReportError("tw", "BiJiao", EINVAL, refused->message);
                left.push_back(*refused);
                continue;
            }
            planned_.push_back(p);
            // Each profile's exclusions are built with the patterns current now, plus its backup
            // exclusions.
            exclusions_.emplace_back(patterns_, S, T, BackupExclusions(S, T));
            comparer.SetExclusions(exclusions_.back());
            comparer.SetOptions(p.options);
            comparer.CompareFolders(S, T);
        }
        plan_.TickAll();
    } catch (const std::exception& e) {
        // An exception carries no error number, so -1 stands in its place.
        reporter_.ReportError("gogogo", "addtolist", -1, e.what());
    }
    return left;
}

std::vector<EmptySource> Workspace::EmptySources() const {
    std::vector<EmptySource> found;
    // `index` counts planned_, the profiles actually compared, not profiles().
    for (std::size_t index = 0; index < planned_.size(); ++index) {
        const Profile& p = planned_[index];
        Result<FolderListing> listing = fs_.ListFolder(WithTrailingSeparator(p.source));
        // A source that cannot be listed is not treated as empty. Only a listing with no files and
        // no folders counts.
        if (!listing.ok() || !listing.value.folders.empty() || !listing.value.files.empty())
            continue;
        const std::string inside = WithTrailingSeparator(p.target);
        std::size_t deletions = 0;
        for (std::size_t i = 0; i < plan_.size(); ++i) {
            if (!plan_.ticked(i)) continue;
            const PlanEntry e = plan_.at(i);
            // Entries are counted, not items. For example, two ticked DeleteFile entries and one
            // DeleteFolder entry under the target give 3. Unticking them all clears the warning.
            if ((e.kind == ActionKind::DeleteFile || e.kind == ActionKind::DeleteFolder) &&
                e.from.starts_with(inside))
                ++deletions;
        }
        if (deletions == 0) continue;
        found.push_back({index, deletions, p.source, p.target,
                         "the " + EmptySourceFact(p.source, p.target, deletions) +
                             " This profile was left out: nothing of it was changed. A disk "
                             "that is not mounted leaves an empty folder like this; if the target "
                             "is really to be emptied, run again with --allow-empty-source."});
    }
    return found;
}

std::string EmptySourceQuestion(const std::vector<EmptySource>& empty) {
    std::string text;
    for (const EmptySource& e : empty)
        text += "The " +
                EmptySourceFact(VisibleText(e.source), VisibleText(e.target), e.deletions) + "\n";
    return text +
           "A disk that is not mounted leaves an empty folder like this. Is the target really to "
           "be emptied? Yes carries out the plan as it is ticked; No changes nothing, and "
           "entries can still be unticked.";
}

std::vector<std::string> Workspace::FoldersChanged() const {
    // A folder that is missing takes no part: its profile is left out.
    std::vector<std::string> changed;
    auto add = [&](const std::string& folder) {
        // A backup folder that does not exist yet is skipped here, so Run locks again after making
        // it.
        if (!folder.empty() && fs_.FolderExists(folder)) changed.push_back(folder);
    };
    for (const Profile& p : planned_) {
        add(p.target);
        // A source is added only when options.Double() holds.
        if (p.options.Double()) add(p.source);
    }
    add(backupFolder_);
    return changed;
}

void Workspace::SetBackupFolder(std::string folder) {
    backupFolder_ = std::move(folder);
    // held_ is passed as a copy because HoldFolders reassigns it from its argument. A refusal is
    // ignored: holding_ is then false, and Run opens and locks for itself.
    if (holding_) (void)HoldFolders(std::vector<std::size_t>(held_), false);
}

Status Workspace::HoldFolders(const std::vector<std::size_t>& chosen, bool wait) {
    // Releasing first closes the old roots before the new set is opened.
    ReleaseFolders();
    held_ = chosen;
    std::vector<Profile> profiles;
    for (std::size_t index : chosen)
        if (index < profiles_.size()) profiles.push_back(profiles_[index]);
    if (Status opened = fs_.OpenRoots(RootsOf(profiles)); !opened.ok()) return opened;
    // planned_ must be set before LockFolders, because FoldersChanged reads it.
    planned_ = profiles;  // the folders a run of these profiles may change
    if (Status locked = LockFolders(wait); !locked.ok()) {
        // On a refused lock the roots are closed, and holding_ stays false from ReleaseFolders.
        fs_.CloseRoots();
        return locked;
    }
    holding_ = true;
    return Status::Ok();
}

void Workspace::ReleaseFolders() {
    if (!holding_) return;
    holding_ = false;
    fs_.CloseRoots();
}

Status Workspace::LockFolders(bool wait) {
    // The first refusal is returned, and folders after it are not tried.
    for (const std::string& folder : FoldersChanged()) {
        if (Status locked = fs_.LockRoot(folder, wait); !locked.ok()) return locked;
    }
    return Status::Ok();
}

RunOutcome Workspace::Run(LogSink& log, RunObserver& observer, const RunRequest& request,
                          JournalSink* journal) {
    OpenRootsFor closing(fs_, holding_);
    // The roots come from planned_, which was set by the last build or hold.
    if (Status opened = holding_ ? Status::Ok() : fs_.OpenRoots(RootsOf(planned_)); !opened.ok()) {
        RunOutcome refused;
        // Even a run that never opened its folders ends with RunEnded, so the observer can finish
        // its display.
        refused.refused = opened;
        ReportFailure(reporter_, "gogogo", "Begin", opened);
        observer.RunEnded(refused);
        return refused;
    }
    // `refused` only tells the observer. `refuse` also reports, and is used where no report was
    // made yet.
    auto refused = [&](const Status& why) {
        RunOutcome outcome;
        outcome.total = plan_.TickedCount();
        outcome.refused = why;
        observer.RunEnded(outcome);
        return outcome;
    };
    auto refuse = [&](const Status& why) {
        ReportFailure(reporter_, "gogogo", "Begin", why);
        return refused(why);
    };
    // Nothing is done, the backup folder not even made, while another run
    // holds a folder of this one.
    if (Status locked = LockFolders(request.waitForOthers); !locked.ok()) return refuse(locked);
    if (!fs_.FolderExists(backupFolder_)) {
        Result<std::string> created = fs_.CreateFolder(backupFolder_);
        if (!created.ok()) {
            const Status failed =
                created.status.At(backupFolder_).Doing("making the backup folder");
            reporter_.Report(ErrorReport{
                "gogogo", "Begin", failed.number,
                "Cannot create the backup folder |" + backupFolder_ + "|: " + failed.description,
                failed.Line()});
            // A run that saves what it replaces must not begin without the
            // place to save it: it would copy new items, then stop at the
            // first deletion with the target half-changed.
            if (request.backup) return refused(failed);
        } else if (Status locked = LockFolders(request.waitForOthers); !locked.ok()) {
            return refuse(locked);
        }
    }
    // Failing to remove leftovers only warns; the run is not stopped.
    if (Status cleared = fs_.RemoveLeftovers(); !cleared.ok()) observer.Warning(cleared);
    fs_.SetWarningSink([&observer](const FsWarning& w) {
        // The wording matches the prefix WarningTally::MoreLines rewrites, so repeats of one file
        // system limit can be merged.
        Status s = Status::AtPath(w.number, w.path, "kept its data, but not its " + w.what);
        s.description = w.description;
        observer.Warning(s);
    });
    std::optional<JournalRecorder> journalRecorder;
    // The journal is given FoldersChanged as it is now, including a backup folder made just above.
    if (journal) journalRecorder.emplace(*journal, fs_, backupFolder_, FoldersChanged());
    JournalRecorder* journaled = journalRecorder ? &*journalRecorder : nullptr;
    RunRecorder recorder(log, reporter_, backupFolder_, journaled);
    std::vector<RunObserver*> all{&recorder};
    if (journaled) all.push_back(journaled);
    all.push_back(&observer);
    ObserverList observers(all);
    RunChoices choices;
    choices.backup = request.backup;
    choices.backupFolder = WithTrailingSeparator(backupFolder_);
    choices.keepGoing = request.keepGoing;
    choices.stop = request.stop;
    // The run leaves out exactly what the build left out, read from exclusions_ as the last build
    // filled it.
    choices.exclusions = &exclusions_;
    RunOutcome outcome = CarryOutPlan(fs_, reporter_, plan_, observers, choices);
    recorder.Finish(outcome);
    // The sink captures `observer` by reference, so it is removed before this call returns.
    fs_.SetWarningSink({});
    return outcome;
}

}  // namespace twinmere
