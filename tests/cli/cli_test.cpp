#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <string>

#include "common/test_support.h"
#include "model/profile.h"
#include "platform/settings_store.h"

namespace twinmere {
namespace {

namespace fs = std::filesystem;
using testing::MakeFolder;
using testing::MtimeOf;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

struct Outcome {
    int status = -1;
    std::string out, err;
};

std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// One settings store for the whole test program: Qt settles its location once.
const std::string& ConfigHome() {
    static TempDir config;
    ::setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
    ::setenv("XDG_STATE_HOME", (config / "state").c_str(), 1);  // where runs keep their journals
    return config.path();
}

class CliTest : public ::testing::Test {
protected:
    std::string config = ConfigHome();
    TempDir dir;
    std::string S = dir / "s", T = dir / "t";
    void SetUp() override {
        MakeFolder(S);
        MakeFolder(T);
    }
    Outcome Cli(const std::string& args) {
        const std::string out = dir / "stdout", err = dir / "stderr";
        std::string command =
            Quote(TWINMERE_CLI) + " " + args + " >" + Quote(out) + " 2>" + Quote(err);
        int raw = std::system(command.c_str());
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadFile(out), ReadFile(err)};
    }
};

TEST_F(CliTest, PlanPrintsEntriesInPlanOrder) {
    WriteFile(S + "/x.txt", "x");
    WriteFile(S + "/common/y.txt", "y");
    MakeFolder(T + "/common");
    MakeFolder(S + "/A");
    MakeFolder(S + "/B");
    WriteFile(T + "/gone.txt", "g");
    Outcome r = Cli("plan --pair " + Quote(S) + " " + Quote(T) + " 0000");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "|New Folder|    |" + S + "/B| => |" + T + "/B|\n" + "|New Folder|    |" + S +
                         "/A| => |" + T + "/A|\n" + "|New File|      |" + S + "/x.txt| => |" + T +
                         "/|\n" + "|New File|      |" + S + "/common/y.txt| => |" + T +
                         "/common/|\n" + "|Delete File|   |" + T + "/gone.txt|\n");
}

TEST_F(CliTest, ExitStatusSaysWhetherSomethingWasReported) {
    for (const std::string& wrong : {"plan --pair " + Quote(S), std::string("plan"),
                                     std::string("frobnicate"), std::string("run 99")}) {
        Outcome usage = Cli(wrong);
        EXPECT_EQ(usage.status, 2) << wrong;
        EXPECT_NE(usage.err.find("\nusage: twinmere-cli list | plan"), std::string::npos) << wrong;
        EXPECT_EQ(std::count(usage.err.begin(), usage.err.end(), '\n'), 2) << usage.err;
    }

    MakeFolder(S + "/inner");
    Outcome nested = Cli("plan --pair " + Quote(S) + " " + Quote(S + "/inner") + " 0000");
    EXPECT_EQ(nested.status, 1);
    EXPECT_EQ(nested.out, "");
    EXPECT_NE(nested.err.find("module:tw"), std::string::npos);
    EXPECT_EQ(Cli("--help").status, 0);
}

TEST_F(CliTest, StoredProfilesAreListedAndPlannedByNumber) {
    SettingsStore store;
    std::string S2 = dir / "s2";
    MakeFolder(S2);
    WriteFile(S + "/one.txt", "1");
    WriteFile(S2 + "/two.txt", "2");
    Profile first{S, T, Mode::Backup, PresetOptions(Mode::Backup)};
    Profile second{S2, T, Mode::Synchronize, PresetOptions(Mode::Synchronize)};
    ASSERT_TRUE(WriteProfiles(store, {ComposeProfileLine(first), ComposeProfileLine(second)}));
    Outcome list = Cli("list");
    EXPECT_EQ(list.status, 0);
    EXPECT_EQ(list.out,
              "1  " + ComposeProfileLine(first) + "\n2  " + ComposeProfileLine(second) + "\n");
    Outcome plan = Cli("plan 2");
    EXPECT_EQ(plan.out, "|New File|      |" + S2 + "/two.txt| => |" + T + "/|\n");
    // The run takes the stored backup folder unless --backup-dir is given.
    WriteFile(T + "/stale.txt", "s");
    ASSERT_TRUE(SaveBackupFolder(store, dir / "stored-bk"));
    Outcome run = Cli("run 1 --log " + Quote(dir / "log"));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadFile(dir / "stored-bk/stale.txt"), "s");
    ASSERT_TRUE(WriteProfiles(store, {}));
}

// Every item below root: relative name -> content ("<dir>" for folders) and mtime.
std::map<std::string, std::pair<std::string, std::int64_t>> Snapshot(const std::string& root) {
    std::map<std::string, std::pair<std::string, std::int64_t>> items;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        std::string rel = fs::relative(e.path(), root).string();
        bool folder = e.is_directory() && !e.is_symlink();
        items[rel] = {folder ? "<dir>" : ReadFile(e.path()), folder ? 0 : MtimeOf(e.path())};
    }
    return items;
}

TEST_F(CliTest, BackupRunMirrorsTheSourceAndKeepsWhatItReplaced) {
    WriteFile(S + "/a.txt", "new a", 2000);
    WriteFile(T + "/a.txt", "old a", 1000);
    WriteFile(S + "/sub/b.txt", "b", 3000);
    WriteFile(T + "/extra/e.txt", "e", 1000);
    WriteFile(T + "/gone.txt", "gone", 1000);
    const std::string B = dir / "backups", log = dir / "Twinmere.log";
    Outcome r = Cli("run --pair " + Quote(S) + " " + Quote(T) + " 0000 --backup-dir " + Quote(B) +
                    " --log " + Quote(log));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Backup Finished!\n");
    EXPECT_NE(r.err.find("[4/4] "), std::string::npos);
    EXPECT_EQ(Snapshot(T), Snapshot(S));
    EXPECT_EQ(ReadFile(B + "/a.txt"), "old a");
    EXPECT_EQ(ReadFile(B + "/gone.txt"), "gone");
    EXPECT_EQ(ReadFile(B + "/extra/e.txt"), "e");

    std::string record = ReadFile(log);
    std::regex header("^\r\n\\[[^\\]]+\\]  Deleted File's Folder: <" + B + ">\r\n");
    EXPECT_TRUE(std::regex_search(record, header)) << record;
    EXPECT_NE(record.find("\r\n|Overwrite File||" + S + "/a.txt| => |" + T + "/a.txt|\r\n" +
                          "|Backup|        |" + T + "/a.txt| => |" + B + "/a.txt|\r\n"),
              std::string::npos);
    EXPECT_TRUE(record.ends_with("\r\n"));

    // A second run has nothing to do and writes no record.
    r = Cli("run --pair " + Quote(S) + " " + Quote(T) + " 0000 --backup-dir " + Quote(B) +
            " --log " + Quote(log));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(ReadFile(log), record);
}

}  // namespace
}  // namespace twinmere
