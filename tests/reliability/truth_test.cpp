// SPDX-License-Identifier: GPL-3.0-or-later
// What twinmere-cli tells and does at the edges, on random trees: a run that
// cannot have its log or backup folder changes nothing; a run given relative
// folders is undone from anywhere as the folders it named; undo puts back
// files and links that time and size cannot tell apart; and undo never
// claims an item it cannot give back.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/random_trees.h"
#include "common/test_support.h"
#include "reliability/reliability_support.h"

namespace twinmere::reliability {
namespace {

namespace fs = std::filesystem;
using testing::MakeFolder;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// Runs in `folder` as the current folder, as a user typing there would.
int RunIn(const std::string& folder, const std::vector<std::string>& args,
          const std::string& outputs) {
    const std::string kept = fs::current_path();
    fs::current_path(folder);
    const int status = RunCli(args, outputs);
    fs::current_path(kept);
    return status;
}

class TruthTest : public ::testing::Test {
protected:
    TempDir dir;
    const long rounds = EnvNumber("TWINMERE_TRUTH_ROUNDS", 8);
    void SetUp() override { ::setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1); }

    // A random pair at root/s and root/t, with a file and a link in each tree
    // that time and size cannot tell apart from their namesakes.
    void LayOut(const std::string& root, std::uint64_t seed) {
        fs::remove_all(root);
        MakeFolder(root + "/s");
        MakeFolder(root + "/t");
        WriteFile(root + "/elsewhere/file", "x");
        testing::Rng rng{seed};
        testing::TreeMaker(rng, root + "/elsewhere").Pair(root + "/s", root + "/t");
        WriteFile(root + "/s/twin.txt", "source bytes", 1000);
        WriteFile(root + "/t/twin.txt", "target bytes", 1000);
        testing::MakeLink("source-target", root + "/s/twin-link");
        testing::MakeLink("target-target", root + "/t/twin-link");
        const timespec times[2] = {{1000, 0}, {1000, 0}};
        for (const char* side : {"/s/twin-link", "/t/twin-link"})
            ::utimensat(AT_FDCWD, (root + side).c_str(), times, AT_SYMLINK_NOFOLLOW);
    }
};

TEST_F(TruthTest, ARunThatCannotHaveItsLogOrBackupFolderChangesNothing) {
    long tried = 0, held = 0;
    for (long round = 0; round < rounds; ++round) {
        const std::string root = dir / ("r" + std::to_string(round));
        LayOut(root, static_cast<std::uint64_t>(round + 1));
        WriteFile(root + "/a-file", "x");
        MakeFolder(root + "/a-folder");
        const std::vector<std::vector<std::string>> unusable = {
            {"--log", root + "/no/such/folder/x.log", "--backup-dir", root + "/bk"},
            {"--log", root + "/a-folder", "--backup-dir", root + "/bk"},
            {"--log", root + "/good.log", "--backup-dir", root + "/a-file"},
            {"--log", root + "/good.log", "--backup-dir", root + "/a-file/bk"},
        };
        const Tree before = Snapshot(root + "/t");
        for (const std::vector<std::string>& options : unusable) {
            std::vector<std::string> args{"run", "--pair", root + "/s", root + "/t", "0000"};
            args.insert(args.end(), options.begin(), options.end());
            ++tried;
            const int status = RunCli(args, root);
            const bool ok = status == 2 && Snapshot(root + "/t") == before &&
                            !fs::exists(root + "/good.log") && !fs::exists(root + "/bk");
            held += ok;
            EXPECT_TRUE(ok) << options[1] << " " << options[3] << ": exit " << status << "\n"
                            << ReadFile(root + "/stderr");
        }
    }
    RecordOutcome("truth", "run refused for an unusable log or backup folder: nothing changed",
                  tried, held);
}

TEST_F(TruthTest, RelativeFoldersAndTwinsAreUndoneFromAnotherFolderAsTheyWere) {
    long tried = 0, held = 0;
    for (long round = 0; round < rounds; ++round) {
        const std::string root = dir / ("r" + std::to_string(round));
        const std::string decoy = dir / ("decoy" + std::to_string(round));
        LayOut(root, static_cast<std::uint64_t>(round + 101));
        LayOut(decoy, static_cast<std::uint64_t>(round + 201));
        const Tree s0 = Snapshot(root + "/s"), t0 = Snapshot(root + "/t");
        const Tree decoyBefore = Snapshot(decoy);
        const std::string code = round % 2 ? "1101" : "0000";
        const std::string log = root + "/log";
        ++tried;
        const int ran = RunIn(root,
                              {"run", "--pair", "s", "./t/", code, "--compare", "content",
                               "--backup-dir", "bk", "--log", "log"},
                              root);
        const int undone = RunIn(decoy, {"undo", "--log", log}, root);
        // Random trees may hold a file where the other side has a folder of
        // its name under Synchronize: such entries fail (exit 1), and undo
        // still gives back both trees.
        const bool ok = (ran == 0 || ran == 1) && undone == 0 && Snapshot(root + "/s") == s0 &&
                        Snapshot(root + "/t") == t0 && Snapshot(decoy) == decoyBefore;
        held += ok;
        EXPECT_TRUE(ok) << "code " << code << ": run " << ran << ", undo " << undone << "\n"
                        << ReadFile(root + "/stderr");
    }
    RecordOutcome("truth",
                  "run of relative folders by content with equal-time twins, undone from "
                  "another folder: both trees as before, nothing else touched",
                  tried, held);
}

TEST_F(TruthTest, UndoNeverClaimsAnItemGoneWithoutABackup) {
    long tried = 0, held = 0;
    for (long round = 0; round < rounds; ++round) {
        const std::string root = dir / ("r" + std::to_string(round));
        LayOut(root, static_cast<std::uint64_t>(round + 301));
        // An item the source has as the other kind: deleted, then made anew.
        if (round % 2) {
            WriteFile(root + "/s/swap/inner.txt", "new");
            WriteFile(root + "/t/swap", "the old file");
        } else {
            WriteFile(root + "/s/swap", "new");
            WriteFile(root + "/t/swap/inner.txt", "the old folder's file");
        }
        const std::string log = root + "/log";
        ++tried;
        const int ran = RunCli({"run", "--pair", root + "/s", root + "/t", "0000", "--no-backup",
                                "--backup-dir", root + "/bk", "--log", log},
                               root);
        const Tree after = Snapshot(root + "/t");
        const int undone = RunCli({"undo", "--log", log}, root);
        const std::string said = ReadFile(root + "/stderr");
        const bool ok = ran == 0 && undone == 1 && Snapshot(root + "/t") == after &&
                        said.find(root + "/t/swap") != std::string::npos &&
                        ReadFile(root + "/stdout").find("Undo Finished!") == std::string::npos;
        held += ok;
        EXPECT_TRUE(ok) << "run " << ran << ", undo " << undone << "\n" << said;
    }
    RecordOutcome("truth",
                  "undo of a run without backups that replaced an item by one of another kind: "
                  "refused naming it, nothing changed",
                  tried, held);
}

}  // namespace
}  // namespace twinmere::reliability
