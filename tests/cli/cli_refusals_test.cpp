// SPDX-License-Identifier: GPL-3.0-or-later
// A run that cannot have what it needs (its log, its backup folder) is
// refused before it changes anything, and `plan` refuses the same way, so a
// plan predicts its run. Each refusal is one line naming what and where.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "cli/cli_support.h"
#include "common/test_support.h"

namespace twinmere {
namespace {

namespace fs = std::filesystem;
using testing::CliOutcome;
using testing::MakeFolder;
using testing::Quote;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

class CliRefusalsTest : public ::testing::Test {
protected:
    TempDir dir;
    std::string S = dir / "s", T = dir / "t";
    void SetUp() override {
        // One of each kind of entry, so that a run that began would show.
        WriteFile(S + "/new.txt", "new");
        WriteFile(S + "/o.txt", "new", 2000);
        WriteFile(T + "/o.txt", "old", 1000);
        WriteFile(T + "/extra.txt", "extra");
    }
    CliOutcome Cli(const std::string& args) { return testing::RunCli(args, dir); }
    void ExpectTargetUntouched() {
        EXPECT_FALSE(fs::exists(T + "/new.txt"));
        EXPECT_EQ(ReadFile(T + "/o.txt"), "old");
        EXPECT_EQ(ReadFile(T + "/extra.txt"), "extra");
    }
};

TEST_F(CliRefusalsTest, ARunWithoutAUsableLogOrBackupFolderIsRefusedBeforeAnyChange) {
    WriteFile(dir / "a-file", "x");
    MakeFolder(dir / "a-folder");
    const std::string pair = "--pair " + Quote(S) + " " + Quote(T) + " 0000";
    const std::string goodLog = " --log " + Quote(dir / "good.log");
    const std::string goodBackup = " --backup-dir " + Quote(dir / "bk");
    const struct {
        std::string options, says;
        bool plan;  // plan is refused the same way
    } cases[] = {
        {" --log /no/such/folder/x.log" + goodBackup,
         "--log: appending to the log: /no/such/folder: No such file or directory", false},
        {" --log " + Quote(dir / "a-folder") + goodBackup,
         "--log: appending to the log: " + dir / "a-folder" + ": The log is not a regular file",
         false},
        {goodLog + " --backup-dir " + Quote(dir / "a-file"),
         "--backup-dir: using the backup folder: " + dir / "a-file" + ": Not a directory", true},
        {goodLog + " --backup-dir " + Quote(dir / "a-file/bk"),
         "--backup-dir: using the backup folder: " + dir / "a-file/bk" + ": Not a directory", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        CliOutcome run = Cli("run " + pair + c.options);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err, "twinmere-cli: " + c.says + "; nothing was changed\n");
        ExpectTargetUntouched();
        EXPECT_FALSE(fs::exists(dir / "good.log"));
        EXPECT_FALSE(fs::exists(dir / "bk"));
        if (!c.plan) continue;
        CliOutcome plan = Cli("plan " + pair + c.options.substr(goodLog.size()));
        EXPECT_EQ(plan.status, 2);
        EXPECT_EQ(plan.err, run.err);
        EXPECT_EQ(plan.out, "");
    }
    // Without backups the run needs no backup folder: it goes on, and says
    // that the folder could not be made.
    CliOutcome unsaved =
        Cli("run " + pair + goodLog + " --no-backup --backup-dir " + Quote(dir / "a-file"));
    EXPECT_EQ(unsaved.status, 1);
    EXPECT_NE(unsaved.err.find("twinmere-cli: making the backup folder: " + dir / "a-file" + ": "),
              std::string::npos)
        << unsaved.err;
    EXPECT_EQ(ReadFile(T + "/new.txt"), "new");
}

TEST_F(CliRefusalsTest, ALogTheUserMayNotWriteIsRefused) {
    if (::geteuid() == 0) GTEST_SKIP() << "root writes any file";
    WriteFile(dir / "read-only.log", "");
    fs::permissions(dir / "read-only.log", fs::perms::owner_read);
    CliOutcome run = Cli("run --pair " + Quote(S) + " " + Quote(T) + " 0000 --backup-dir " +
                         Quote(dir / "bk") + " --log " + Quote(dir / "read-only.log"));
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "twinmere-cli: --log: appending to the log: " + dir / "read-only.log" +
                           ": Permission denied; nothing was changed\n");
    ExpectTargetUntouched();
}

}  // namespace
}  // namespace twinmere
