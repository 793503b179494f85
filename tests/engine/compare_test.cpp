#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "common/test_support.h"
#include "engine/compare.h"
#include "engine/plan_build.h"
#include "platform/posix_file_system.h"

namespace twinmere {
namespace {

using testing::CollectingReporter;
using testing::MakeFolder;
using testing::MakeLink;
using testing::PairLine;
using testing::TempDir;
using testing::WriteFile;

const std::string kBackup = "0000", kSync = "1101";

// Fails ListFolder for one path, as an unreadable folder would.
class FailingList : public PosixFileSystem {
public:
    std::string failPath;
    Result<FolderListing> ListFolder(const std::string& path) override {
        if (path == failPath) return {Status::FromErrno(EACCES), {}};
        return PosixFileSystem::ListFolder(path);
    }
};

class CompareTest : public ::testing::Test {
protected:
    TempDir dir;
    std::string S = dir / "s", T = dir / "t";
    void SetUp() override {
        MakeFolder(S);
        MakeFolder(T);
    }
    // The plan's entry texts with the temporary folder shown as "~".
    std::vector<std::string> Build(std::vector<ProfileRow> rows, const std::string& backup = {}) {
        Plan plan;
        BuildPlan(fs, reporter, rows, backup, plan);
        std::vector<std::string> out;
        for (std::size_t i = 0; i < plan.size(); ++i) {
            std::string text = EntryText(plan.at(i));
            for (std::size_t p; (p = text.find(dir.path())) != std::string::npos;)
                text.replace(p, dir.path().size(), "~");
            out.push_back(text);
        }
        return out;
    }
    std::vector<std::string> Build(const std::string& code, const std::string& backup = {}) {
        return Build({{PairLine(S, T, code), true}}, backup);
    }

    FailingList fs;
    CollectingReporter reporter;
};

using Entries = std::vector<std::string>;

TEST_F(CompareTest, IdenticalTreesGiveNoEntries) {
    for (const std::string& root : {S, T}) {
        WriteFile(root + "/a.txt", "a", 100);
        WriteFile(root + "/sub/b.txt", "b", 200);
    }
    EXPECT_EQ(Build(kBackup), Entries{});
    EXPECT_EQ(Build(kSync), Entries{});
}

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
    WriteFile(S + "/f.txt", "s", 100);
    WriteFile(T + "/f.txt", "t", 200);
    WriteFile(T + "/only-target.txt", "x");
    // Double, Directly, Copy, Delete: the excess test comes first, so delete.
    EXPECT_EQ(Build("1000"), (Entries{
                                 "|Delete File|   |~/t/only-target.txt|",
                                 "|Overwrite File||~/s/f.txt| => |~/t/f.txt|",
                             }));
}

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

TEST_F(CompareTest, UntickedAndIncompleteProfilesAreSkippedSilently) {
    MakeFolder(S + "/A");
    std::vector<ProfileRow> rows = {{PairLine(S, T, kBackup), false},
                                    {PairLine(S, dir / "missing", kBackup), true}};
    EXPECT_EQ(Build(rows), Entries{});
    EXPECT_TRUE(reporter.reports.empty());
}

TEST_F(CompareTest, FolderNamedLikeAFileOnTheOtherSideCountsAsMissing) {
    MakeFolder(S + "/item");
    WriteFile(T + "/item", "a file");
    EXPECT_EQ(Build(kBackup), (Entries{
                                  "|New Folder|    |~/s/item| => |~/t/item|",
                                  "|Delete File|   |~/t/item|",
                              }));
}

TEST_F(CompareTest, LinkToAFolderIsAFileAndIsNotDescended) {
    WriteFile(dir / "elsewhere/inside.txt", "x");
    MakeLink(dir / "elsewhere", S + "/link");
    std::vector<std::string> plan = Build(kBackup);
    EXPECT_EQ(plan, Entries{"|New File|      |~/s/link| => |~/t/|"});
}

TEST_F(CompareTest, ShortCodeRunsWithSecondValues) {
    EXPECT_EQ(SrtIni("0"), (RunFlags{0, 1, 1, 1}));
    EXPECT_EQ(SrtIni(""), (RunFlags{1, 1, 1, 1}));
    EXPECT_EQ(SrtIni("0x00"), (RunFlags{0, 1, 0, 0}));
    // "01": Single, Only Older, lacking Ignore, excess Ignore: nothing for new or extra items.
    WriteFile(S + "/new.txt", "x");
    WriteFile(T + "/extra.txt", "x");
    EXPECT_EQ(Build("01"), Entries{});
}

TEST_F(CompareTest, FailingLevelIsReportedOnceAndTheBuildGoesOn) {
    WriteFile(S + "/a-bad/f.txt", "x");
    MakeFolder(T + "/a-bad");
    WriteFile(S + "/b-good/g.txt", "x");
    MakeFolder(T + "/b-good");
    WriteFile(S + "/top.txt", "x");
    fs.failPath = S + "/a-bad/";
    EXPECT_EQ(Build(kBackup), (Entries{
                                  "|New File|      |~/s/top.txt| => |~/t/|",
                                  "|New File|      |~/s/b-good/g.txt| => |~/t/b-good/|",
                              }));
    ASSERT_EQ(reporter.reports.size(), 1u);
    EXPECT_EQ(reporter.reports[0].module, "tw");
    EXPECT_EQ(reporter.reports[0].procedure, "BiJiao");
    EXPECT_EQ(reporter.reports[0].number, EACCES);
}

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

TEST(GroupCounters, EachKindGoesToTheHeadOfItsGroup) {
    GroupCounters c;
    c.ResetIdx();
    EXPECT_EQ(c.GetIdx(3), 0u);  // C4 -> 1
    EXPECT_EQ(c.GetIdx(0), 0u);  // C1..C4 + 1
    EXPECT_EQ(c.GetIdx(4), 2u);
    EXPECT_EQ(c.GetIdx(1), 1u);
    EXPECT_EQ(c.GetIdx(9), 0u);
    c.ResetIdx();
    EXPECT_EQ(c.GetIdx(4), 0u);
}

// Where one side keeps times in two-second steps (FAT), a copy's time may
// be rounded either way by up to a step: times a step apart or more still
// differ, times closer together do not, under both overwrite rules.
class CoarseTarget : public PosixFileSystem {
public:
    std::string coarse;
    Result<FolderListing> ListFolder(const std::string& path) override {
        Result<FolderListing> r = PosixFileSystem::ListFolder(path);
        if (path.starts_with(coarse)) r.value.timeStep = 2;
        return r;
    }
};

TEST(CoarseTimesTest, TimesAreComparedAtTheCoarserSidesStep) {
    struct Case {
        std::int64_t source, target;
        std::size_t directly, onlyOlder;  // Overwrite File entries under each rule
    };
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
        for (auto [code, wanted] :
             {std::pair{kBackup, c.directly}, std::pair{std::string("0100"), c.onlyOlder}}) {
            Plan plan;
            BuildPlan(fs, reporter, {{PairLine(dir / "s", dir / "t", code), true}}, {}, plan);
            EXPECT_EQ(plan.size(), wanted) << code;
        }
        // Both sides keeping whole seconds: any difference counts, as before.
        PosixFileSystem fine;
        Plan plan;
        BuildPlan(fine, reporter, {{PairLine(dir / "s", dir / "t", kBackup), true}}, {}, plan);
        EXPECT_EQ(plan.size(), c.source == c.target ? 0u : 1u);
    }
}

}  // namespace
}  // namespace twinmere
