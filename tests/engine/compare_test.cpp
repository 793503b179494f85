// SPDX-License-Identifier: GPL-3.0-or-later
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "common/test_support.h"
#include "engine/compare.h"
#include "engine/folder_read_ahead.h"
#include "engine/workspace.h"
#include "platform/posix_file_system.h"

namespace twinmere {
namespace {

using testing::CollectingReporter;
using testing::MakeFolder;
using testing::MakeLink;
using testing::PairLine;
using testing::ProfileRow;
using testing::TempDir;
using testing::WriteFile;

// Each code character picks one option, in the order direction, overwrite, lacking items, excess
// items, with '0' as the first choice. kBackup is one way, overwrite directly, copy lacking items
// and delete excess ones. kSync is both ways, overwrite only older targets and copy lacking items;
// it ignores excess items, so target-only items are copied back.
const std::string kBackup = "0000", kSync = "1101";

// Fails ListFolder for one path, as an unreadable folder would, and reading
// a link or a file's bytes for another.
class FailingList : public PosixFileSystem {
public:
    // Paths must match the spelling the walk asks for: failPath carries the trailing separator of
    // a folder, while failRead is a bare link or file path.
    std::string failPath, failRead;
    // An unreadable folder yields EACCES and an empty listing; every other path goes through to
    // the real file system.
    Result<FolderListing> ListFolder(const std::string& path) override {
        if (path == failPath) return {Status::FromErrno(EACCES), {}};
        return PosixFileSystem::ListFolder(path);
    }
    Result<std::string> ReadLink(const std::string& path) override {
        if (path == failRead) return {Status::FromErrno(EIO), {}};
        return PosixFileSystem::ReadLink(path);
    }
    // Fails when either side is failRead, so the failure shows whichever of the two files the
    // comparison reads.
    Result<bool> SameContent(const std::string& a, const std::string& b) override {
        if (a == failRead || b == failRead) return {Status::FromErrno(EIO), false};
        return PosixFileSystem::SameContent(a, b);
    }
};

class CompareTest : public ::testing::Test {
protected:
    TempDir dir;
    // Must stay below dir: members are built in declaration order, so dir exists before S and T
    // are derived from it.
    std::string S = dir / "s", T = dir / "t";
    void SetUp() override {
        MakeFolder(S);
        MakeFolder(T);
    }
    // The plan's entry texts with the temporary folder shown as "~".
    std::vector<std::string> Build(std::vector<ProfileRow> rows, const std::string& backup = {},
                                   FileComparison comparison = FileComparison::TimeAndSize) {
        // Each call builds a fresh plan, but reports pile up in the shared reporter until a test
        // clears them.
        Plan plan;
        testing::BuildPlanInto(fs, reporter, rows, backup, plan, comparison);
        std::vector<std::string> out;
        for (std::size_t i = 0; i < plan.size(); ++i) {
            std::string text = EntryText(plan.at(i));
            // p is only assigned in the condition; the loop repeats until no copy of the temporary
            // path is left in the entry.
            for (std::size_t p; (p = text.find(dir.path())) != std::string::npos;)
                text.replace(p, dir.path().size(), "~");
            out.push_back(text);
        }
        return out;
    }
    std::vector<std::string> Build(const std::string& code, const std::string& backup = {},
                                   FileComparison comparison = FileComparison::TimeAndSize) {
        // One ticked profile from S to T under the given code.
        return Build({{PairLine(S, T, code), true}}, backup, comparison);
    }

    // The build reported exactly one failure, as the comparison's, with this number.
    void ExpectOneReport(int number) {
        // Counts every report since the last clear, across all earlier Build calls in the test.
        ASSERT_EQ(reporter.reports.size(), 1u);
        EXPECT_EQ(reporter.reports[0].module, "tw");
        EXPECT_EQ(reporter.reports[0].procedure, "BiJiao");
        EXPECT_EQ(reporter.reports[0].number, number);
    }

    FailingList fs;
    CollectingReporter reporter;
};

using Entries = std::vector<std::string>;

// Equal names, sizes and times on both sides, so neither the one-way nor the two-way code finds
// anything to do.
TEST_F(CompareTest, IdenticalTreesGiveNoEntries) {
    for (const std::string& root : {S, T}) {
        WriteFile(root + "/a.txt", "a", 100);
        WriteFile(root + "/sub/b.txt", "b", 200);
    }
    EXPECT_EQ(Build(kBackup), Entries{});
    EXPECT_EQ(Build(kSync), Entries{});
}

// Folders come before files, and each entry goes to the head of its group, so later finds come
// first: B before A, y before x. Only the top-level folders are listed, not what is inside them.
TEST_F(CompareTest, BackupIntoEmptyTargetListsOnlyTheTopLevel) {
    WriteFile(S + "/A/deep/inner.txt", "x");
    WriteFile(S + "/B/other.txt", "x");
    WriteFile(S + "/x.txt", "x");
    WriteFile(S + "/y.txt", "y");
    EXPECT_EQ(Build(kBackup), (Entries{
                                  "|New Folder|    |~/s/B| => |~/t/B|",
                                  "|New Folder|    |~/s/A| => |~/t/A|",
                                  "|New File|      |~/s/y.txt| => |~/t/|",
                                  "|New File|      |~/s/x.txt| => |~/t/|",
                              }));
}

// Groups run New Folder, Delete Folder, New File, Delete File; Extra is deleted whole, so its
// inner file gets no entry.
TEST_F(CompareTest, BackupDeletesWhatOnlyTheTargetHas) {
    WriteFile(T + "/extra.txt", "x");
    WriteFile(T + "/Extra/in.txt", "x");
    MakeFolder(S + "/A");
    MakeFolder(S + "/B");
    EXPECT_EQ(Build(kBackup), (Entries{
                                  "|New Folder|    |~/s/B| => |~/t/B|",
                                  "|New Folder|    |~/s/A| => |~/t/A|",
                                  "|Delete Folder| |~/t/Extra|",
                                  "|Delete File|   |~/t/extra.txt|",
                              }));
}

// Under only-older, target-newer is left alone. same-time is also left alone despite its different
// sizes, because equal times never overwrite under that rule.
TEST_F(CompareTest, SynchronizeCopiesBackAndRefreshesOnlyOlderTargets) {
    WriteFile(T + "/only-target.txt", "x");
    WriteFile(S + "/target-newer.txt", "s", 100);
    WriteFile(T + "/target-newer.txt", "t", 200);
    WriteFile(S + "/target-older.txt", "s", 200);
    WriteFile(T + "/target-older.txt", "t", 100);
    WriteFile(S + "/same-time.txt", "short", 100);
    WriteFile(T + "/same-time.txt", "much longer content", 100);
    EXPECT_EQ(Build(kSync), (Entries{
                                "|New File|      |~/t/only-target.txt| => |~/s/|",
                                "|Overwrite File||~/s/target-older.txt| => |~/t/target-older.txt|",
                            }));
}

TEST_F(CompareTest, DirectlyOverwritesANewerTargetAndExcessBeatsDirection) {
    // Under the directly rule any time difference overwrites, even when the target is the newer
    // file.
    WriteFile(S + "/f.txt", "s", 100);
    WriteFile(T + "/f.txt", "t", 200);
    WriteFile(T + "/only-target.txt", "x");
    // Double, Directly, Copy, Delete: the excess test comes first, so delete.
    EXPECT_EQ(Build("1000"), (Entries{
                                 "|Delete File|   |~/t/only-target.txt|",
                                 "|Overwrite File||~/s/f.txt| => |~/t/f.txt|",
                             }));
}

// One side's item of a pair of files of one name: a regular file with its
// bytes, or a link with the path it holds.
struct Side {
    // Whether this side is a symbolic link rather than a regular file.
    bool link;
    // The file's bytes, or the path the link holds.
    std::string data;
    // Modification time in seconds, set on the link itself when the side is a link.
    std::int64_t mtime;
};

struct PairCase {
    const char* what;
    Side source, target;
    bool directly, onlyOlder, directlyByContent;  // whether the pair is overwritten
};

// With equal times only-older never overwrites, so the onlyOlder column holds for both ways of
// comparing files. Only the byte comparison catches "same size, other bytes".
const PairCase kPairCases[] = {
    // What a time difference does stays as it was.
    {"source newer", {false, "ab", 200}, {false, "ab", 100}, true, true, true},
    {"target newer", {false, "ab", 100}, {false, "ab", 200}, true, false, true},
    {"links, source newer, same path", {true, "p", 200}, {true, "p", 100}, true, true, true},
    {"links, target newer, other path", {true, "p", 100}, {true, "q", 200}, true, false, true},
    // Equal times.
    {"same bytes", {false, "abc", 100}, {false, "abc", 100}, false, false, false},
    {"both empty", {false, "", 100}, {false, "", 100}, false, false, false},
    {"different sizes", {false, "short", 100}, {false, "much longer", 100}, true, false, true},
    {"empty source", {false, "", 100}, {false, "x", 100}, true, false, true},
    {"same size, other bytes", {false, "abc", 100}, {false, "abd", 100}, false, false, true},
    {"links to one path", {true, "p/q", 100}, {true, "p/q", 100}, false, false, false},
    {"links, paths of one length", {true, "p/q", 100}, {true, "p/r", 100}, true, false, true},
    {"links, paths of two lengths", {true, "p", 100}, {true, "p/q", 100}, true, false, true},
    {"file against link", {false, "p", 100}, {true, "p", 100}, true, false, true},
    {"link against file", {true, "p", 100}, {false, "p", 100}, true, false, true},
};

// The link is made before its time is set, because making it stamps the current time.
void MakeSide(const std::string& path, const Side& side) {
    if (side.link) {
        MakeLink(side.data, path);
        testing::SetMtime(path, side.mtime);
    } else {
        WriteFile(path, side.data, side.mtime);
    }
}

// Each pair in a folder of its own, so that one plan shows every case.
TEST_F(CompareTest, WhichFilePairsAreOverwrittenUnderEachOption) {
    // One way, overwrite only older targets, copy lacking items, delete excess items.
    const std::string kOnlyOlder = "0100";
    for (const PairCase& c : kPairCases) {
        SCOPED_TRACE(c.what);
        // The folder is named by the case's text, spaces and commas included, so each entry shows
        // which case it belongs to.
        const std::string sub = std::string("/") + c.what;
        MakeSide(S + sub + "/f", c.source);
        MakeSide(T + sub + "/f", c.target);
        const Entries overwrite{"|Overwrite File||~/s" + sub + "/f| => |~/t" + sub + "/f|"};
        auto expect = [&](bool planned) { return planned ? overwrite : Entries{}; };
        EXPECT_EQ(Build(kBackup), expect(c.directly));
        EXPECT_EQ(Build(kOnlyOlder), expect(c.onlyOlder));
        EXPECT_EQ(Build(kBackup, {}, FileComparison::Content), expect(c.directlyByContent));
        EXPECT_EQ(Build(kOnlyOlder, {}, FileComparison::Content), expect(c.onlyOlder));
        // No case may report a failure under any of the four builds.
        EXPECT_TRUE(reporter.reports.empty());
        // Removing the case's folders leaves the next case's plans showing only its own pair.
        std::filesystem::remove_all(S + sub);
        std::filesystem::remove_all(T + sub);
    }
}

// a-bad holds equal links, so comparing them needs ReadLink. b-bad holds files of one size and
// time that differ only in their bytes. c-good is a plain control.
TEST_F(CompareTest, UnreadableLinkOrFileEndsOnlyItsLevel) {
    MakeSide(S + "/a-bad/link", {true, "same", 100});
    MakeSide(T + "/a-bad/link", {true, "same", 100});
    WriteFile(S + "/a-bad/z-new.txt", "x");
    MakeSide(S + "/b-bad/file", {false, "abc", 100});
    MakeSide(T + "/b-bad/file", {false, "abd", 100});
    WriteFile(S + "/b-bad/z-new.txt", "x");
    WriteFile(S + "/c-good/new.txt", "x");
    MakeFolder(T + "/c-good");
    // Reading the target link fails, which drops a-bad's new file. b-bad's bytes are never read
    // under time and size, so its new file stays. New File entries stand in reverse walk order:
    // c-good, then b-bad.
    fs.failRead = T + "/a-bad/link";
    EXPECT_EQ(Build(kBackup), (Entries{
                                  "|New File|      |~/s/c-good/new.txt| => |~/t/c-good/|",
                                  "|New File|      |~/s/b-bad/z-new.txt| => |~/t/b-bad/|",
                              }));
    ExpectOneReport(EIO);
    // The report names the link that could not be read, in the target.
    ASSERT_FALSE(reporter.reports.empty());
    // The description must name the target link whose reading failed.
    EXPECT_NE(reporter.reports[0].description.find(T + "/a-bad/link"), std::string::npos)
        << reporter.reports[0].description;
    // The bytes are read only when asked for.
    fs.failRead = S + "/b-bad/file";
    // Cleared so that the next build's reports are counted alone.
    reporter.reports.clear();
    // Under time and size, b-bad's bytes are not read, so the failing read is never reached and
    // all three new files appear.
    EXPECT_EQ(Build(kBackup), (Entries{
                                  "|New File|      |~/s/c-good/new.txt| => |~/t/c-good/|",
                                  "|New File|      |~/s/b-bad/z-new.txt| => |~/t/b-bad/|",
                                  "|New File|      |~/s/a-bad/z-new.txt| => |~/t/a-bad/|",
                              }));
    EXPECT_TRUE(reporter.reports.empty());
    // The content comparison reads b-bad's bytes and fails, dropping b-bad's new file. a-bad's
    // link now reads fine, so its new file comes back.
    EXPECT_EQ(Build(kBackup, {}, FileComparison::Content),
              (Entries{
                  "|New File|      |~/s/c-good/new.txt| => |~/t/c-good/|",
                  "|New File|      |~/s/a-bad/z-new.txt| => |~/t/a-bad/|",
              }));
    ExpectOneReport(EIO);
}

// Subfolders are walked before the parent's files. New files are found in the order z, y, x, and
// each goes to the head of its group, giving x, y, z. zz-new stays in the folder group ahead of
// them all.
TEST_F(CompareTest, CommonSubfolderIsComparedInTheMiddleOfItsParentsPass) {
    WriteFile(S + "/x.txt", "x");
    WriteFile(S + "/common/y.txt", "y");
    WriteFile(S + "/common/deeper/z.txt", "z");
    MakeFolder(T + "/common/deeper");
    MakeFolder(S + "/zz-new");
    EXPECT_EQ(Build(kBackup),
              (Entries{
                  "|New Folder|    |~/s/zz-new| => |~/t/zz-new|",
                  "|New File|      |~/s/x.txt| => |~/t/|",
                  "|New File|      |~/s/common/y.txt| => |~/t/common/|",
                  "|New File|      |~/s/common/deeper/z.txt| => |~/t/common/deeper/|",
              }));
}

// The group positions carry over from one profile to the next. Found in order, the entries are A
// and old.txt, then B, Gone and new.txt. Head insertion puts B before A, with each kind grouped
// across both profiles.
TEST_F(CompareTest, TwoProfilesAreGroupedByKindAcrossTheBuild) {
    std::string S2 = dir / "s2", T2 = dir / "t2";
    MakeFolder(S + "/A");
    WriteFile(T + "/old.txt", "x");
    MakeFolder(S2 + "/B");
    WriteFile(S2 + "/new.txt", "x");
    MakeFolder(T2 + "/Gone");
    EXPECT_EQ(Build({{PairLine(S, T, kBackup), true}, {PairLine(S2, T2, kBackup), true}}),
              (Entries{
                  "|New Folder|    |~/s2/B| => |~/t2/B|",
                  "|New Folder|    |~/s/A| => |~/t/A|",
                  "|Delete Folder| |~/t2/Gone|",
                  "|New File|      |~/s2/new.txt| => |~/t2/|",
                  "|Delete File|   |~/t/old.txt|",
              }));
}

// An unticked row, and a row whose target folder is missing, give no entries and no reports.
TEST_F(CompareTest, UntickedAndIncompleteProfilesAreSkippedSilently) {
    MakeFolder(S + "/A");
    std::vector<ProfileRow> rows = {{PairLine(S, T, kBackup), false},
                                    {PairLine(S, dir / "missing", kBackup), true}};
    EXPECT_EQ(Build(rows), Entries{});
    EXPECT_TRUE(reporter.reports.empty());
}

// A folder does not count as present when the other side has a file of that name, so the folder is
// new and the file is deleted.
TEST_F(CompareTest, FolderNamedLikeAFileOnTheOtherSideCountsAsMissing) {
    MakeFolder(S + "/item");
    WriteFile(T + "/item", "a file");
    EXPECT_EQ(Build(kBackup), (Entries{
                                  "|New Folder|    |~/s/item| => |~/t/item|",
                                  "|Delete File|   |~/t/item|",
                              }));
}

// The link is judged by itself, not by what it points to: one New File entry, and nothing listed
// from inside.txt.
TEST_F(CompareTest, LinkToAFolderIsAFileAndIsNotDescended) {
    WriteFile(dir / "elsewhere/inside.txt", "x");
    MakeLink(dir / "elsewhere", S + "/link");
    std::vector<std::string> plan = Build(kBackup);
    EXPECT_EQ(plan, Entries{"|New File|      |~/s/link| => |~/t/|"});
}

TEST_F(CompareTest, ShortCodeRunsWithSecondValues) {
    // "01": Single, Only Older, lacking Ignore, excess Ignore: nothing for new or extra items.
    WriteFile(S + "/new.txt", "x");
    WriteFile(T + "/extra.txt", "x");
    EXPECT_EQ(Build("01"), Entries{});
}

// a-bad's source listing fails with EACCES, so f.txt is lost. b-good/g.txt is found before
// top.txt, and head insertion puts top.txt first.
TEST_F(CompareTest, FailingLevelIsReportedOnceAndTheBuildGoesOn) {
    WriteFile(S + "/a-bad/f.txt", "x");
    MakeFolder(T + "/a-bad");
    WriteFile(S + "/b-good/g.txt", "x");
    MakeFolder(T + "/b-good");
    WriteFile(S + "/top.txt", "x");
    // The folder path carries the trailing separator, as the walk spells it.
    fs.failPath = S + "/a-bad/";
    EXPECT_EQ(Build(kBackup), (Entries{
                                  "|New File|      |~/s/top.txt| => |~/t/|",
                                  "|New File|      |~/s/b-good/g.txt| => |~/t/b-good/|",
                              }));
    ExpectOneReport(EACCES);
}

// The first profile's target lies inside its source. That profile is reported and skipped, and the
// second one still plans.
TEST_F(CompareTest, NestedProfileFoldersAreReportedAndSkipped) {
    std::string S2 = dir / "s2", T2 = dir / "t2";
    WriteFile(S2 + "/f.txt", "x");
    MakeFolder(T2);
    MakeFolder(S + "/inner");
    std::vector<ProfileRow> rows = {{PairLine(S, S + "/inner", kBackup), true},
                                    {PairLine(S2, T2, kBackup), true}};
    EXPECT_EQ(Build(rows), Entries{"|New File|      |~/s2/f.txt| => |~/t2/|"});
    ASSERT_EQ(reporter.reports.size(), 1u);
    EXPECT_EQ(reporter.reports[0].procedure, "BiJiao");
    EXPECT_NE(reporter.reports[0].description.find(S + "/inner"), std::string::npos);
}

// First build: bk is the backup folder, so it is neither deleted nor listed, while holder is
// deleted. Second build: holder contains the backup folder, so it is not deleted, and bk is now an
// ordinary extra folder.
TEST_F(CompareTest, BackupFolderInsideATreeTakesNoPart) {
    WriteFile(T + "/bk/saved.txt", "backup");
    WriteFile(T + "/holder/bk2/saved.txt", "backup");
    WriteFile(T + "/extra.txt", "x");
    EXPECT_EQ(Build(kBackup, T + "/bk"), (Entries{
                                             "|Delete Folder| |~/t/holder|",
                                             "|Delete File|   |~/t/extra.txt|",
                                         }));
    // A folder that holds the backup folder is never deleted whole.
    EXPECT_EQ(Build(kBackup, T + "/holder/bk2"), (Entries{
                                                     "|Delete Folder| |~/t/bk|",
                                                     "|Delete File|   |~/t/extra.txt|",
                                                 }));
}

// Trace: after PositionFor(0) the group starts are 1, 1, 1, 2. Kind 4 then lands at 2. Kind 1
// lands at 1 and pushes the starts of kinds 2 to 4 up by one. The test expects 0 for kind 9, and 0
// again for every kind after Reset.
TEST(GroupCounters, EachKindGoesToTheHeadOfItsGroup) {
    GroupCounters c;
    c.Reset();
    EXPECT_EQ(c.PositionFor(3), 0u);  // C4 -> 1
    EXPECT_EQ(c.PositionFor(0), 0u);  // C1..C4 + 1
    EXPECT_EQ(c.PositionFor(4), 2u);
    EXPECT_EQ(c.PositionFor(1), 1u);
    EXPECT_EQ(c.PositionFor(9), 0u);
    c.Reset();
    EXPECT_EQ(c.PositionFor(4), 0u);
}

// Where one side keeps times in two-second steps (FAT), a copy's time may
// be rounded either way by up to a step: times a step apart or more still
// differ, times closer together do not, under both overwrite rules.
class CoarseTarget : public PosixFileSystem {
public:
    std::string coarse;
    Result<FolderListing> ListFolder(const std::string& path) override {
        Result<FolderListing> r = PosixFileSystem::ListFolder(path);
        // Every listing under the coarse prefix reports a two-second time step.
        if (path.starts_with(coarse)) r.value.timeStep = 2;
        return r;
    }
};

TEST(CoarseTimesTest, TimesAreComparedAtTheCoarserSidesStep) {
    struct Case {
        std::int64_t source, target;
        std::size_t directly, onlyOlder;  // Overwrite File entries under each rule
    };
    // Both files are one byte long, so times that count as equal never overwrite. 1001 against
    // 1000 is under a step apart and gives nothing. 1000 against 1002 overwrites only under
    // directly, since the target is the newer file.
    const Case cases[] = {
        {1001, 1000, 0, 0}, {1000, 1001, 0, 0}, {1001, 1001, 0, 0},
        {1002, 1000, 1, 1}, {1000, 1002, 1, 0}, {1005, 1000, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.source) + " against " + std::to_string(c.target));
        TempDir dir;
        WriteFile(dir / "s/f.txt", "s", c.source);
        WriteFile(dir / "t/f.txt", "t", c.target);
        CoarseTarget fs;
        fs.coarse = dir / "t";
        CollectingReporter reporter;
        // The same pair is built under the directly rule and under only-older.
        for (auto [code, wanted] :
             {std::pair{kBackup, c.directly}, std::pair{std::string("0100"), c.onlyOlder}}) {
            Plan plan;
            testing::BuildPlanInto(fs, reporter, {{PairLine(dir / "s", dir / "t", code), true}}, {},
                                   plan);
            EXPECT_EQ(plan.size(), wanted) << code;
        }
        // Both sides keeping whole seconds: any difference counts, as before.
        PosixFileSystem fine;
        Plan plan;
        testing::BuildPlanInto(fine, reporter, {{PairLine(dir / "s", dir / "t", kBackup), true}},
                               {}, plan);
        // With whole-second steps a one-second gap, such as 1001 against 1000, already gives one
        // overwrite.
        EXPECT_EQ(plan.size(), c.source == c.target ? 0u : 1u);
    }
}

// Makes `depth` nested folders "d" below root, one at a time from the one
// above (the paths grow far beyond PATH_MAX), with a file at the bottom.
void MakeChain(const std::string& root, int depth, std::int64_t bottomTime) {
    // Each level is opened relative to the one above, so no call ever receives the full path. A
    // failed mkdirat or openat ends the loop, and the assertion below catches it.
    int at = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int i = 0; i < depth && at >= 0; ++i) {
        ::mkdirat(at, "d", 0755);
        const int next = ::openat(at, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(at);
        at = next;
    }
    ASSERT_GE(at, 0);
    const int file = ::openat(at, "bottom.txt", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    // Sets both the access and the modification time to bottomTime seconds.
    const timespec times[2] = {{bottomTime, 0}, {bottomTime, 0}};
    ASSERT_EQ(::futimens(file, times), 0);
    ::close(file);
    ::close(at);
}

// Two trees sharing a chain of 2,000 folders, compared
// in a child process whose stack may grow to 256 KiB only: a walk that
// recursed once per level would run out of it long before the bottom.
TEST_F(CompareTest, ATreeThousandsOfLevelsDeepIsComparedWithinASmallStack) {
    constexpr int kDepth = 2000;
    // The source bottom file is newer, so the only expected entry is one overwrite at the very
    // bottom.
    MakeChain(S, kDepth, 2000);
    MakeChain(T, kDepth, 1000);
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    // The child lowers its own stack limit and builds the plan. It sends back the single entry's
    // text, or the entry count when there is not exactly one. It exits 0 only if the write
    // succeeded and nothing was reported, 3 if the limit could not be set, and 4 otherwise.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeFds[0]);
        // 256 << 10 is 262144 bytes, used as both the soft and the hard limit.
        const rlimit small{256 << 10, 256 << 10};
        if (::setrlimit(RLIMIT_STACK, &small) != 0) ::_exit(3);
        const Entries plan = Build(kBackup);
        const std::string text = plan.size() == 1 ? plan[0] : std::to_string(plan.size());
        const bool written =
            ::write(pipeFds[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
        ::_exit(written && reporter.reports.empty() ? 0 : 4);
    }
    ::close(pipeFds[1]);
    std::string got;
    char buffer[65536];
    // The parent closed its own write end, so the read reaches end of file once the child exits.
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        got.append(buffer, static_cast<std::size_t>(n));
    ::close(pipeFds[0]);
    int raw = 0;
    ASSERT_EQ(::waitpid(pid, &raw, 0), pid);
    // A child killed by a signal, such as a stack overflow, did not exit normally.
    ASSERT_TRUE(WIFEXITED(raw)) << "the comparison died of signal " << WTERMSIG(raw);
    EXPECT_EQ(WEXITSTATUS(raw), 0);
    std::string chain;
    // 2000 levels of "/d", which makes a path of 4000 characters above the roots.
    for (int i = 0; i < kDepth; ++i)
        chain += "/d";
    EXPECT_EQ(got,
              "|Overwrite File||~/s" + chain + "/bottom.txt| => |~/t" + chain + "/bottom.txt|");
}

// The real file system, its listings told as having waited for the disk or not.
class DiskOrCache : public PosixFileSystem {
public:
    explicit DiskOrCache(bool fromDisk) : fromDisk_(fromDisk) {}
    // The real listing, with its fromDisk flag overwritten by the constructor's choice.
    Result<FolderListing> ListFolder(const std::string& path) override {
        Result<FolderListing> listing = PosixFileSystem::ListFolder(path);
        listing.value.fromDisk = fromDisk_;
        return listing;
    }

private:
    bool fromDisk_;
};

// One thread reads beside the walk while listings come from the page cache;
// the pool grows to its full size once they wait for the disk. Every pair is
// taken, in the walk's order, with both listings.
TEST(FolderReadAheadTest, GrowsOnlyOnceListingsWaitForTheDisk) {
    TempDir dir;
    const std::string S = dir / "s", T = dir / "t";
    for (int i = 0; i < 40; ++i) {
        WriteFile(S + "/f" + std::to_string(100 + i) + "/x", "x");
        WriteFile(T + "/f" + std::to_string(100 + i) + "/y", "y");
    }
    for (bool fromDisk : {false, true}) {
        SCOPED_TRACE(fromDisk ? "from the disk" : "from the page cache");
        DiskOrCache disk(fromDisk);
        // Up to 8 threads and 16384 items held ahead.
        FolderReadAhead ahead(disk, ReadAheadSettings{8, 1 << 14, false});
        FolderPair& root = ahead.Start(S + "/", T + "/", {});
        // Taking the root gives both of its listings; the source root holds the 40 folders.
        EXPECT_EQ(ahead.Take(root).source.value.folders.size(), 40u);
        ASSERT_EQ(root.subfolders().size(), 40u);
        // Each subfolder pair is taken in the walk's order and released once it has been checked.
        for (std::unique_ptr<FolderPair>& sub : root.subfolders()) {
            const PairListings read = ahead.Take(*sub);
            EXPECT_EQ(read.source.value.files.at(0).name, "x");
            EXPECT_EQ(read.target.value.files.at(0).name, "y");
            sub.reset();
        }
        ahead.Finish();
        // Only listings that waited for the disk let the pool grow to all 8 threads; listings from
        // the page cache keep it at one.
        EXPECT_EQ(ahead.Threads(), fromDisk ? 8u : 1u);
    }
}

}  // namespace
}  // namespace twinmere
