// SPDX-License-Identifier: GPL-3.0-or-later
// The options a user of rsync or Unison reaches for first, through the real
// twinmere-cli: a dry run of `run` that is exactly the plan, a limit on
// deletions (--max-delete, and the stored per-user default), a target
// folder made on request (--create-target), and the small faults of the
// command line: a profile number after a --pair, the default mode, the
// plan's order, `undo --quiet`.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "cli/cli_support.h"
#include "common/test_support.h"
#include "model/profile.h"
#include "platform/settings_store.h"

namespace twinmere {
namespace {

namespace fs = std::filesystem;
using testing::CliOutcome;
using testing::MakeFolder;
using testing::Quote;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// Every item below root: relative path -> content, or "<folder>".
std::map<std::string, std::string> Tree(const std::string& root) {
    std::map<std::string, std::string> items;
    if (!fs::exists(root)) return items;
    for (const auto& e : fs::recursive_directory_iterator(root))
        items[fs::relative(e.path(), root).string()] =
            e.is_directory() ? "<folder>" : ReadFile(e.path().string());
    return items;
}

class RunOptions : public ::testing::Test {
protected:
    void SetUp() override {
        testing::CliConfigHome();
        ::setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1);
        MakeFolder(S);
        MakeFolder(T);
    }
    void TearDown() override {
        SettingsStore store;
        store.DeleteSection(kLimitsSection);
        WriteProfileLines(store, {});
    }
    CliOutcome Cli(const std::string& args) { return testing::RunCli(args, dir); }
    std::string Pair() const { return "--pair " + Quote(S) + " " + Quote(T) + " 0000"; }
    std::string Logged() const {
        return " --log " + Quote(dir / "log") + " --backup-dir " + Quote(dir / "bk");
    }
    // A pair whose Backup plan deletes 6 items as rsync counts them: a file,
    // and a folder holding two files and a folder that holds one file (1 +
    // 1 + 2 + 1 + 1), besides copying one file.
    void DeletingSix() {
        WriteFile(S + "/new.txt", "n");
        WriteFile(T + "/stale.txt", "s");
        WriteFile(T + "/old/a.txt", "a");
        WriteFile(T + "/old/b.txt", "b");
        WriteFile(T + "/old/deeper/c.txt", "c");
    }

    TempDir dir;
    std::string S = dir / "s", T = dir / "t";
};

TEST_F(RunOptions, ADryRunPrintsExactlyThePlanWhateverRunOptionsItIsGiven) {
    DeletingSix();
    WriteFile(S + "/x.tmp", "x");
    const auto before = Tree(T);
    struct Case {
        std::string plan, run;
    };
    const Case cases[] = {
        {"plan " + Pair(), "run -n " + Pair()},
        {"plan " + Pair(), "run --dry-run " + Pair() + " --quiet --keep-going --wait"},
        {"plan " + Pair(),
         "run -n " + Pair() + " --verbose --no-backup --allow-empty-source" + Logged()},
        // A dry run is no run: a limit it exceeds refuses nothing.
        {"plan " + Pair(), "run -n " + Pair() + " --max-delete 0 --create-target"},
        {"plan " + Pair() + " --exclude '*.tmp' --compare content",
         "run -n " + Pair() + " --exclude '*.tmp' --compare content"},
        {"plan --pair " + Quote(S) + " " + Quote(T) + " --mode synchronize",
         "run -n --pair " + Quote(S) + " " + Quote(T) + " --mode synchronize"},
        // The cron line of the README made a check by one word; plan takes --quiet too.
        {"plan " + Pair() + " --quiet", "run " + Pair() + " --quiet --keep-going --wait -n"},
        // Missing folders: the same messages and status.
        {"plan --pair " + Quote(dir / "nowhere") + " " + Quote(T) + " 0000",
         "run -n --pair " + Quote(dir / "nowhere") + " " + Quote(T) + " 0000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.run);
        const CliOutcome plan = Cli(c.plan), dry = Cli(c.run);
        EXPECT_EQ(dry.status, plan.status) << dry.err;
        EXPECT_EQ(dry.out, plan.out);
        EXPECT_EQ(dry.err, plan.err);
        if (c.plan.find("nowhere") == std::string::npos) {
            EXPECT_FALSE(plan.out.empty());
        }
        EXPECT_EQ(Tree(T), before);
        EXPECT_FALSE(testing::Exists(dir / "log"));
        EXPECT_FALSE(testing::Exists(dir / "bk"));
    }
    // Other run options are refused by plan, which says where they belong.
    const CliOutcome wait = Cli("plan " + Pair() + " --wait");
    EXPECT_EQ(wait.status, 2);
    EXPECT_NE(Cli("plan --help").out.find("run --dry-run"), std::string::npos);
}

TEST_F(RunOptions, MaxDeleteRefusesAPlanDeletingMoreBeforeAnyChange) {
    struct Case {
        std::string limit;  // --max-delete, or "" for the stored one
        std::string stored;
        bool runs;
    };
    // The plan deletes 6 items: N-1, N and N+1, given or stored.
    const Case cases[] =
        {
            {"5", "", false},    {"6", "", true},  {"7", "", true},
            {"0", "", false},    {"", "5", false}, {"", "6", true},
            {"", "7", true},     {"6", "5", true},  // --max-delete overrides the stored limit
            {"5", "100", false},
        };
    for (const Case& c : cases) {
        SCOPED_TRACE("--max-delete '" + c.limit + "' stored '" + c.stored + "'");
        fs::remove_all(S);
        fs::remove_all(T);
        fs::remove_all(dir / "bk");
        fs::remove(dir / "log");
        MakeFolder(S);
        MakeFolder(T);
        DeletingSix();
        SettingsStore store;
        if (!c.stored.empty())
            ASSERT_TRUE(store.Save(kLimitsSection, kMaxDeleteKey, c.stored));
        else
            store.DeleteSection(kLimitsSection);
        const auto before = Tree(T);
        const CliOutcome r =
            Cli("run " + Pair() + Logged() + (c.limit.empty() ? "" : " --max-delete " + c.limit));
        if (c.runs) {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(Tree(T), Tree(S));
            continue;
        }
        EXPECT_EQ(r.status, 1);
        const std::string limit = c.limit.empty() ? c.stored : c.limit;
        EXPECT_NE(r.err.find("twinmere-cli: nothing was done: the profile |" + S + "| => |" + T +
                             "| would delete 6 items, more than the " + limit + " that " +
                             (c.limit.empty() ? "maxdelete in the settings file" : "--max-delete") +
                             " allows"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(Tree(T), before);
        EXPECT_FALSE(testing::Exists(dir / "log"));
        EXPECT_TRUE(Tree(dir / "bk").empty());
    }
}

TEST_F(RunOptions, MaxDeleteCountsEachProfileAndLeavesExcludedItemsOut) {
    DeletingSix();
    const std::string S2 = dir / "s2", T2 = dir / "t2";
    WriteFile(S2 + "/kept.txt", "k");
    WriteFile(T2 + "/one.txt", "1");
    const std::string both = Pair() + " --pair " + Quote(S2) + " " + Quote(T2) + " 0000";
    // The other profile deletes one item: only the first is over 5.
    CliOutcome r = Cli("run " + both + Logged() + " --max-delete 5");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("|" + S + "| => |" + T + "| would delete 6 items"), std::string::npos);
    EXPECT_EQ(r.err.find(T2), std::string::npos) << r.err;
    EXPECT_TRUE(testing::Exists(T2 + "/one.txt"));  // nothing was done, in either profile
    // An excluded item is kept, and so are the folders holding it: 6 - 3.
    r = Cli("run " + Pair() + Logged() + " --max-delete 2 --exclude c.txt");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("would delete 3 items, more than the 2"), std::string::npos) << r.err;
    r = Cli("run " + Pair() + Logged() + " --max-delete 3 --exclude c.txt");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFile(T + "/old/deeper/c.txt"), "c");
    EXPECT_FALSE(testing::Exists(T + "/old/a.txt"));
}

TEST_F(RunOptions, AMalformedLimitIsRefused) {
    EXPECT_EQ(Cli("run " + Pair() + Logged() + " --max-delete -1").status, 2);
    EXPECT_EQ(Cli("run " + Pair() + Logged() + " --max-delete many").status, 2);
    SettingsStore store;
    ASSERT_TRUE(store.Save(kLimitsSection, kMaxDeleteKey, "lots"));
    const CliOutcome r = Cli("run " + Pair() + Logged());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("maxdelete=lots"), std::string::npos) << r.err;
}

TEST_F(RunOptions, CreateTargetMakesAMissingTargetWhoseParentExists) {
    WriteFile(S + "/a.txt", "a");
    struct Case {
        std::string target;
        bool create;
        int status;
        std::string says;  // on standard error
    };
    const Case cases[] = {
        {dir / "new", true, 0, ""},
        {dir / "new/", true, 0, ""},
        {dir / "new", false, 1,
         "twinmere-cli: the target folder |" + dir / "new" +
             "| does not exist yet: `twinmere-cli run --create-target` makes it"},
        {dir / "no/parent", true, 1, "its parent folder |" + dir / "no" + "| does not exist"},
        {dir / "no/parent", false, 1, "Folder |" + dir / "no/parent" + "| Not Found!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target + (c.create ? " --create-target" : ""));
        fs::remove_all(dir / "new");
        const CliOutcome r = Cli("run --pair " + Quote(S) + " " + Quote(c.target) + " 0000" +
                                 Logged() + (c.create ? " --create-target" : ""));
        EXPECT_EQ(r.status, c.status) << r.err;
        if (!c.says.empty()) {
            EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        }
        if (c.status == 0) {
            EXPECT_EQ(ReadFile(c.target + "/a.txt"), "a");
        } else {
            EXPECT_FALSE(testing::Exists(dir / "new"));
            EXPECT_FALSE(testing::Exists(dir / "no"));
        }
    }
    // plan names the option too, and makes nothing.
    const CliOutcome plan = Cli("plan --pair " + Quote(S) + " " + Quote(dir / "new") + " 0000");
    EXPECT_EQ(plan.status, 1);
    EXPECT_NE(plan.err.find("--create-target"), std::string::npos);
    EXPECT_FALSE(testing::Exists(dir / "new"));
}

TEST_F(RunOptions, SmallFaultsOfTheCommandLine) {
    WriteFile(S + "/a.txt", "a");
    WriteFile(T + "/only-target.txt", "t");
    // A number after a whole --pair is a stored profile, not part of the pair.
    SettingsStore store;
    ASSERT_TRUE(WriteProfileLines(store, {testing::PairLine(S, T, "0000")}));
    CliOutcome r = Cli("plan --pair " + Quote(S) + " " + Quote(T) + " 0000 1");
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string once = Cli("plan " + Pair()).out;
    // The stored profile is the pair given: a profile named twice is planned once.
    EXPECT_EQ(r.out, "|New File|      |" + S + "/a.txt| => |" + T + "/|\n" + "|Delete File|   |" +
                         T + "/only-target.txt|\n");
    ASSERT_TRUE(WriteProfileLines(store, {}));
    r = Cli("plan --pair " + Quote(S) + " " + Quote(T) + " 0000 1");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("profile number 1 is out of range"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("needs a CODE"), std::string::npos);
    // A --pair without a code or --mode is Backup, as the manual says.
    r = Cli("plan --pair " + Quote(S) + " " + Quote(T));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, once);
    // undo --quiet prints nothing when all went well.
    const std::string log = dir / "log";
    ASSERT_EQ(Cli("run " + Pair() + Logged() + " --quiet").out, "");
    r = Cli("undo --quiet --log " + Quote(log));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(ReadFile(T + "/only-target.txt"), "t");
}

// The plan's order is the design's: within each kind, the entry found last
// stands first, so the last profile named comes first (the manual says so).
TEST_F(RunOptions, WithinAKindTheEntryFoundLastStandsFirst) {
    const std::string S2 = dir / "s2", T2 = dir / "t2";
    WriteFile(S + "/one.txt", "1");
    WriteFile(S2 + "/two.txt", "2");
    MakeFolder(S2 + "/folder");
    MakeFolder(T2);
    const CliOutcome r = Cli("plan " + Pair() + " --pair " + Quote(S2) + " " + Quote(T2) + " 0000");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "|New Folder|    |" + S2 + "/folder| => |" + T2 + "/folder|\n" +
                         "|New File|      |" + S2 + "/two.txt| => |" + T2 + "/|\n" +
                         "|New File|      |" + S + "/one.txt| => |" + T + "/|\n");
}

}  // namespace
}  // namespace twinmere
