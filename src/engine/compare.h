// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Folder comparison: walks a source and a target tree and inserts into the
// plan every action that makes the target agree with the source under a
// profile's four options. Failures are reported under the engine module's
// names ("tw", "BiJiao").

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/exclusions.h"
#include "engine/file_system.h"
#include "engine/folder_read_ahead.h"
#include "model/plan.h"
#include "model/profile.h"
#include "support/error_reporter.h"

namespace twinmere {

// What tells apart two files of one name whose whole-second modification
// times are equal. Under Only Older nothing does: neither side is older, so
// neither is replaced. Under Directly, whose purpose is a mirror, the pair is
// overwritten from the source side when one is a regular file and the other a
// link, when two regular files differ in size, or when two links point to
// different paths (read from the links only in that case); with Content, also
// when two regular files of one size differ in any byte. Content reads both
// files of every such pair up to their first difference, so on alike trees a
// plan costs about as much as reading every file of both trees once.
enum class FileComparison { TimeAndSize, Content };
// The five group counters C0..C4: Ck is where group k begins in the plan.
class GroupCounters {
public:
    // All counters to 0, once per plan build (not per profile).
    void Reset() { c_.fill(0); }
    // Where the next entry of group `kind` goes (the head of its group); the
    // counters of the later groups move down by one. 0 for an unknown kind.
    std::size_t PositionFor(int kind);

private:
    std::array<std::size_t, kKindCount> c_{};
};

// Walks folder pairs for one plan build. The folders are read by a pool of
// threads ahead of the walk (FolderReadAhead), so the FileSystem's ListFolder
// is called from several threads at once. Everything else (the plan, the
// reporter, the counters) is touched by the calling thread only, in the order
// a plain depth-first walk gives. The walk keeps its own stack, not the
// machine's, so a tree of any depth is compared.
class Comparer {
public:
    Comparer(FileSystem& fs, ErrorReporter& reporter, Plan& plan);
    ~Comparer();
    Comparer(const Comparer&) = delete;
    Comparer& operator=(const Comparer&) = delete;

    // Starts a new plan build: entries are grouped across all the profiles
    // compared after this.
    void StartPlan() { counters_.Reset(); }
    void SetOptions(const ProfileOptions& options) { options_ = options; }
    // TimeAndSize until set; kept across SetOptions and CompareFolders calls.
    void SetFileComparison(FileComparison how) { comparison_ = how; }
    // What the next comparisons leave out, as if it were not there. A folder
    // only one side has that holds something left out is never deleted whole:
    // what else is in it is deleted item by item. Copied, it gets a New Folder
    // entry all the same; the run copies it without what is left out.
    void SetExclusions(PairExclusions exclusions);
    // How folders are read ahead from the next CompareFolders on. The plan
    // is the same whatever the settings.
    void SetReadAhead(const ReadAheadSettings& settings);
    // The most threads that read ahead at once in the comparisons since
    // SetReadAhead (0 before the first).
    std::size_t MostReadAheadThreads() const { return ahead_ ? ahead_->MostThreads() : 0; }

    // Compares the folder pair source and target (both ending in a
    // separator), descending into every subfolder present on both sides. A
    // failure inside one level (a folder that cannot be listed, a link or a
    // file that cannot be read when times are equal) is reported once as
    // "tw", "BiJiao" and ends only that level.
    void CompareFolders(const std::string& source, const std::string& target);

private:
    struct Level;
    void Walk(FolderPair& root, const std::string& source, const std::string& target);
    // Takes the pair's listings and pushes its level; false (reported) when
    // a side could not be read.
    bool Enter(FolderPair& pair, std::vector<Level>& levels, std::size_t sourceLength,
               std::size_t targetLength);
    // The folder pass of the top level, from where it stopped; true when it
    // stopped to descend into a common subfolder.
    bool Descend(std::vector<Level>& levels);
    // The rest of a level once its common subfolders are compared.
    void FinishLevel(Level& level, bool root);
    // Gives the target items of a level that a case-blind disk pairs with
    // source items spelt otherwise the source's spelling.
    void Respell(Level& level);
    Result<bool> AttributesDiffer(const Attributes& x, const Attributes& y, const Level& level,
                                  const std::string& source, const std::string& target);
    // A folder to delete, as the plan saw it: when the comparison began.
    SeenItem seenFolder_{SeenItem::Kind::Folder};
    void Insert(ActionKind kind, std::string from, std::string to, const SeenItem& seen = {});
    bool LeftOut(const std::string& path, bool folder) const {
        return filtering_ && exclusions_.LeavesOut(path, folder);
    }
    // Whether a folder holds something left out; one that cannot be read counts as holding.
    bool HoldsLeftOut(const std::string& folder);
    // Plans the deletion of everything in a target-only folder but what is left out.
    void DeleteAllBut(const std::string& folder);

    FileSystem& fs_;
    ErrorReporter& reporter_;
    Plan& plan_;
    ProfileOptions options_;
    FileComparison comparison_ = FileComparison::TimeAndSize;
    GroupCounters counters_;
    PairExclusions exclusions_;
    bool filtering_ = false;      // anything at all is left out
    bool namesFiltered_ = false;  // patterns are given, so files can be left out too
    ReadAheadSettings readAhead_;
    std::unique_ptr<FolderReadAhead> ahead_;
    // The paths of the level at hand, as the walk spells them (with the
    // separator); each level keeps only its length, so a deep tree costs
    // memory in proportion to its depth, not its square.
    std::string S_, T_;
};

}  // namespace twinmere
