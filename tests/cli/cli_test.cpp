// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "common/random_trees.h"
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

// Outcome of one command: the exit status (-1 when the shell did not exit normally, or when
// CliAsAUser could not start or wait for its child) and everything written to standard output and
// standard error.
struct Outcome {
    int status = -1;
    std::string out, err;
};

// Wraps the text in single quotes so the shell sees one word; each single quote inside becomes
// '\'' (end the quoted part, an escaped quote, start again), so "it's" turns into 'it'\''s'.
std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// One settings store for the whole test program: Qt settles its location once.
const std::string& ConfigHome() {
    // Made on the first call and kept until the program ends, so every fixture and every child
    // shell gets the same folders; later calls only set the same values again.
    static TempDir config;
    ::setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
    ::setenv("XDG_STATE_HOME", (config / "state").c_str(), 1);  // where runs keep their journals
    return config.path();
}

// Each test gets its own temporary folder holding an empty source S and an empty target T; the
// settings and state folders are shared by all tests.
class CliTest : public ::testing::Test {
protected:
    // Initialising this member calls ConfigHome, so the variables are set in this process before
    // any test starts the CLI, and std::system hands them to each child.
    std::string config = ConfigHome();
    // Declared before S and T: members are built in declaration order, and both paths are made
    // from it.
    TempDir dir;
    std::string S = dir / "s", T = dir / "t";
    void SetUp() override {
        MakeFolder(S);
        MakeFolder(T);
    }
    // Standard output and error go to files in the test's folder and are read back afterwards;
    // each call overwrites the previous call's files. std::system returns a wait status, so a
    // command killed by a signal gives status -1.
    Outcome Cli(const std::string& args) {
        const std::string out = dir / "stdout", err = dir / "stderr";
        std::string command =
            Quote(TWINMERE_CLI) + " " + args + " >" + Quote(out) + " 2>" + Quote(err);
        int raw = std::system(command.c_str());
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadFile(out), ReadFile(err)};
    }
    // As Cli, run as a user is: without root's power to read and write
    // whatever the modes say, so that a file of mode 000 cannot be read.
    // Status kNoUser when that power cannot be given up here.
    static constexpr int kNoUser = 125;
    // A process that is not root already lacks the override capabilities, so the plain Cli is run
    // as a user is.
    Outcome CliAsAUser(const std::string& args) {
        if (::geteuid() != 0) return Cli(args);
        const std::string out = dir / "stdout", err = dir / "stderr";
        const std::string command =
            Quote(TWINMERE_CLI) + " " + args + " >" + Quote(out) + " 2>" + Quote(err);
        // Only the child gives up the capabilities; the test process keeps them, so it can still
        // set and reset modes around the run.
        const pid_t child = ::fork();
        // _exit rather than exit keeps the child from running the atexit handlers and static
        // destructors it copied from the parent; the parent sees kNoUser and skips the test.
        if (child == 0) {
            // Dropped from the bounding set, they stay dropped across exec.
            if (::prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0) != 0 ||
                ::prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0) != 0)
                ::_exit(kNoUser);
            ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
            ::_exit(kNoUser);
        }
        int raw = 0;
        // A failed fork or wait gives the default Outcome, status -1, which is not kNoUser, so the
        // test fails instead of being skipped.
        if (child < 0 || ::waitpid(child, &raw, 0) != child) return {};
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadFile(out), ReadFile(err)};
    }
};

// Expected order: new folders first (B before A), then new files, then deletions. A common folder
// present on both sides produces no entry of its own, only its new file.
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
    // Each label with its bars is padded to 16 characters: "|New Folder|" is 12 characters plus 4
    // spaces, "|Delete File|" is 13 plus 3. A new folder shows its full target path; a new file
    // shows the target folder, ending in "/".
    EXPECT_EQ(r.out, "|New Folder|    |" + S + "/B| => |" + T + "/B|\n" + "|New Folder|    |" + S +
                         "/A| => |" + T + "/A|\n" + "|New File|      |" + S + "/x.txt| => |" + T +
                         "/|\n" + "|New File|      |" + S + "/common/y.txt| => |" + T +
                         "/common/|\n" + "|Delete File|   |" + T + "/gone.txt|\n");
}

// Every malformed command line must end with status 2, a message starting with the program's name,
// and nothing on standard output, and it must touch neither folder.
TEST_F(CliTest, UsageErrorsSayWhatIsWrongAndChangeNothing) {
    WriteFile(T + "/keep.txt", "the target's");
    WriteFile(S + "/new.txt", "n");
    struct Case {
        std::string args;
        std::string says;
    };
    // Without a code: each case adds its own code, mode or nothing after the two folders.
    const std::string pair = "--pair " + Quote(S) + " " + Quote(T);
    const Case cases[] = {
        // A code is exactly four characters, each 0 or 1: "OOOO" once wrote into the source.
        {"run " + pair + " OOOO --no-backup", "the code 'OOOO' is not four characters"},
        {"run " + pair + " 00x0", "the code '00x0'"},
        {"run " + pair + " abcd", "the code 'abcd'"},
        {"run " + pair + " 000", "the code '000'"},
        {"plan " + pair + " 00000", "the code '00000'"},
        {"plan " + pair + " --mode mirror", "--mode is backup or synchronize"},
        {"plan --pair " + Quote(S), "--pair"},
        {"plan", "name at least one stored profile"},
        {"frobnicate", "unknown command 'frobnicate'"},
        {"plan --bogus", "--bogus"},
        {"run 99", "profile number 99 is out of range"},
        {"plan -- -1", "profile number -1 is out of range"},
        {"plan x", "'x' is no profile number"},
    };
    // The cases include `run`, so the checks after the loop show that none of them copied or
    // deleted anything.
    for (const Case& c : cases) {
        Outcome r = Cli(c.args);
        EXPECT_EQ(r.status, 2) << c.args;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << "\n" << r.err;
        EXPECT_TRUE(r.err.starts_with("twinmere-cli: ")) << r.err;
        EXPECT_EQ(r.out, "") << c.args;
    }
    // The target keeps its own file, the source's new file was not copied, and nothing went from
    // the target to the source.
    EXPECT_EQ(ReadFile(T + "/keep.txt"), "the target's");
    EXPECT_FALSE(testing::Exists(T + "/new.txt"));
    EXPECT_FALSE(testing::Exists(S + "/keep.txt"));
}

// --mode backup must plan as the code 0000, and --mode synchronize as the code 1101.
TEST_F(CliTest, ACodeMayBeGivenAsAMode) {
    WriteFile(S + "/a.txt", "a");
    WriteFile(T + "/only-target.txt", "t");
    Outcome backup = Cli("plan --pair " + Quote(S) + " " + Quote(T) + " --mode backup");
    EXPECT_EQ(backup.status, 0) << backup.err;
    EXPECT_EQ(backup.out, Cli("plan --pair " + Quote(S) + " " + Quote(T) + " 0000").out);
    Outcome sync = Cli("plan --pair " + Quote(S) + " " + Quote(T) + " --mode synchronize");
    EXPECT_EQ(sync.out, Cli("plan --pair " + Quote(S) + " " + Quote(T) + " 1101").out);
    // Each side has a file the other lacks, so the two modes' plans differ; the equalities above
    // are therefore not met by two empty plans.
    EXPECT_NE(sync.out, backup.out);
}

TEST_F(CliTest, AProfileWithAMissingFolderIsRefusedByNameWhileTheOthersRun) {
    WriteFile(S + "/a.txt", "a");
    WriteFile(dir / "a-file", "no folder");
    // usb-link points into a folder that does not exist, so the link stands but leads nowhere.
    testing::MakeLink(dir / "unmounted/usb", dir / "usb-link");
    const std::string S2 = dir / "s2", T2 = dir / "t2", B = dir / "bk";
    WriteFile(S2 + "/b.txt", "b");
    MakeFolder(T2);
    struct Case {
        std::string source, target, says;
    };
    // The exact line printed for a folder that cannot be found.
    auto notFound = [](const std::string& folder) {
        return "twinmere-cli: Folder |" + folder + "| Not Found! Please verify your profile.";
    };
    const Case cases[] = {
        {dir / "nowhere", T, notFound(dir / "nowhere")},  // e.g. a disk that is not mounted
        {S, dir / "gone", notFound(dir / "gone")},
        // A link to a disk that is not mounted is missing as the disk is.
        {dir / "usb-link", T, notFound(dir / "usb-link")},
        // A file is no folder, and is not missing either.
        {dir / "a-file", T,
         "twinmere-cli: reading the source folder: " + dir / "a-file" +
             ": Not a directory; its profile was left out"},
        {S, dir / "a-file",
         "twinmere-cli: reading the target folder: " + dir / "a-file" +
             ": Not a directory; its profile was left out"},
    };
    for (const Case& c : cases) {
        // T2 is emptied before each command: after a run it holds b.txt, and the next plan would
        // then print nothing for the second profile.
        for (const char* command : {"plan", "run"}) {
            SCOPED_TRACE(std::string(command) + " " + c.source + " " + c.target);
            std::filesystem::remove_all(T2);
            MakeFolder(T2);
            const std::string log = dir / "log";
            Outcome r =
                Cli(std::string(command) + " --pair " + Quote(c.source) + " " + Quote(c.target) +
                    " 0000 --pair " + Quote(S2) + " " + Quote(T2) + " 0000 --backup-dir " +
                    Quote(B) + (command == std::string("run") ? " --log " + Quote(log) : ""));
            // Status 1, not 2: a missing folder is a failure of that profile, not a usage error,
            // and the second profile is still planned or run.
            EXPECT_EQ(r.status, 1);
            EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
            EXPECT_EQ(r.out.find("Backup Finished!"), std::string::npos);
            // Only the second profile's entry is printed; the refused profile contributes nothing.
            if (command == std::string("plan")) {
                EXPECT_EQ(r.out, "|New File|      |" + S2 + "/b.txt| => |" + T2 + "/|\n");
            } else {
                EXPECT_TRUE(testing::Exists(T2 + "/b.txt"));  // the other profile ran
                EXPECT_FALSE(testing::Exists(T + "/a.txt"));
                EXPECT_NE(ReadFile(log).find(S2 + "/b.txt"), std::string::npos);
            }
        }
    }
}

// Makes deleting a file fail: an immutable file stops root as well, a
// read-only folder stops anyone else. False when neither can be had here.
bool MakeUndeletable(const std::string& file, bool undo = false) {
    // As root, chattr +i makes the file immutable; the result is false when chattr fails or is
    // missing (its errors are discarded).
    if (::geteuid() == 0) {
        const std::string command =
            std::string("chattr ") + (undo ? "-i " : "+i ") + Quote(file) + " 2>/dev/null";
        return std::system(command.c_str()) == 0;
    }
    // Otherwise the parent folder loses its write permission, so no entry in it can be removed;
    // undo gives the owner read, write and execute again and clears the group and other bits.
    const std::string folder = fs::path(file).parent_path().string();
    fs::permissions(folder,
                    undo ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_exec);
    return true;
}

// The plan holds 3 entries: the new files a.txt and b.txt, then deleting kept/z.txt. New files
// come before deletions, so the run stops after 2 of 3, at the deletion.
TEST_F(CliTest, AFailedRunSaysWhatStoppedItAndNeverThatItFinished) {
    WriteFile(S + "/a.txt", "a");
    WriteFile(S + "/b.txt", "b");
    MakeFolder(S + "/kept");
    WriteFile(T + "/kept/z.txt", "z");
    if (!MakeUndeletable(T + "/kept/z.txt")) GTEST_SKIP() << "no way to make a file undeletable";
    Outcome r = Cli("run --pair " + Quote(S) + " " + Quote(T) + " 0000 --no-backup --log " +
                    Quote(dir / "log"));
    // Undone straight after the run, before any check, so the folder can be removed when the test
    // ends.
    MakeUndeletable(T + "/kept/z.txt", true);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out.find("Backup Finished!"), std::string::npos) << r.out;
    // An optional lowercase phrase with a colon, then the path, then a message that starts with a
    // capital letter, all on one line.
    EXPECT_TRUE(std::regex_search(
        r.err, std::regex("twinmere-cli: Stopped after 2 of 3 entries: ([a-z ]+: )?" + T +
                          "/kept/z.txt: [A-Z][a-z ]+\n")))
        << r.err;
    // The error itself is one line naming the path, with no message box in it.
    EXPECT_EQ(r.err.find("error:"), std::string::npos) << r.err;
    // The log uses \r\n line ends; standard error must not.
    EXPECT_EQ(r.err.find('\r'), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("twinmere-cli: deleting from the target: " + T + "/kept/z.txt: "),
              std::string::npos)
        << r.err;
}

// A new folder holding one file that cannot be read: under --keep-going the
// folder is copied with everything else in it and the run names that file,
// the source one, as what failed; without it the run stops there as before,
// leaving no part of the folder.
TEST_F(CliTest, KeepGoingCopiesANewFolderAllButItsUnreadableFile) {
    // Both passes start from a fresh source and an empty target, because the first pass fills T.
    for (const bool keepGoing : {true, false}) {
        SCOPED_TRACE(keepGoing ? "--keep-going" : "stopping at the first failure");
        fs::remove_all(S);
        fs::remove_all(T);
        MakeFolder(T);
        WriteFile(S + "/photos/a.jpg", "a");
        WriteFile(S + "/photos/locked.jpg", "locked");
        WriteFile(S + "/photos/2020/b.jpg", "b");
        WriteFile(S + "/z.txt", "z");
        const std::string locked = S + "/photos/locked.jpg";
        // Mode 000 makes the file unreadable to a process without the override capabilities; the
        // mode is restored right after the run so that ReadFile and the clean-up can reach it.
        fs::permissions(locked, fs::perms::none);
        Outcome r = CliAsAUser("run --pair " + Quote(S) + " " + Quote(T) + " 0000 --log " +
                               Quote(dir / "log") + (keepGoing ? " --keep-going" : ""));
        fs::permissions(locked, fs::perms::owner_all);
        if (r.status == kNoUser) GTEST_SKIP() << "root's overrides cannot be given up here";
        EXPECT_EQ(r.status, 1);
        // The failure names the source file; the check that follows makes sure the target path is
        // never named.
        EXPECT_NE(
            r.err.find("twinmere-cli: reading a source file: " + locked + ": Permission denied\n"),
            std::string::npos)
            << r.err;
        EXPECT_EQ(r.err.find(T + "/photos/locked.jpg"), std::string::npos) << r.err;
        EXPECT_FALSE(testing::Exists(T + "/photos/locked.jpg"));
        EXPECT_EQ(ReadFile(locked), "locked");
        if (keepGoing) {
            EXPECT_EQ(ReadFile(T + "/photos/a.jpg"), "a");
            EXPECT_EQ(ReadFile(T + "/photos/2020/b.jpg"), "b");
            EXPECT_EQ(ReadFile(T + "/z.txt"), "z");
            // The plan has 2 entries: the new folder photos, copied with its whole contents as one
            // entry, and the new file z.txt. Only the folder entry fails, and only in part.
            EXPECT_NE(r.err.find("twinmere-cli: 1 of 2 entries failed:\n"
                                 "  reading a source file: " +
                                 locked + ": Permission denied\n    in |New Folder|"),
                      std::string::npos)
                << r.err;
        } else {
            // Without --keep-going the run stops at the folder entry, which comes before z.txt, so
            // neither is in the target.
            EXPECT_FALSE(testing::Exists(T + "/photos"));
            EXPECT_FALSE(testing::Exists(T + "/z.txt"));
        }
        // Nothing but what the plan made stands in the target: no temporary.
        std::vector<std::string> names;
        // Only the top level of the target is listed: a leftover temporary file there would show
        // up as a third name.
        for (const auto& e : fs::directory_iterator(T))
            names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        const std::vector<std::string> expected =
            keepGoing ? std::vector<std::string>{"photos", "z.txt"} : std::vector<std::string>();
        EXPECT_EQ(names, expected);
    }
}

// A target inside its own source is refused with status 1 and nothing planned; the message must
// carry the program's prefix and not the word "module:".
TEST_F(CliTest, NestedFoldersAreReportedAndPlanNothing) {
    MakeFolder(S + "/inner");
    Outcome nested = Cli("plan --pair " + Quote(S) + " " + Quote(S + "/inner") + " 0000");
    EXPECT_EQ(nested.status, 1);
    EXPECT_EQ(nested.out, "");
    EXPECT_EQ(nested.err.find("module:"), std::string::npos) << nested.err;
    EXPECT_TRUE(nested.err.starts_with("twinmere-cli: ")) << nested.err;
    EXPECT_NE(nested.err.find("Must Not Lie Inside Each Other!"), std::string::npos);
}

TEST_F(CliTest, VersionAndHelpAnswerForEveryCommand) {
    Outcome version = Cli("--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_TRUE(version.out.starts_with("twinmere-cli ")) << version.out;
    // The empty string gives a bare --help, without a command.
    for (const char* command : {"", "list ", "plan ", "run "}) {
        Outcome help = Cli(std::string(command) + "--help");
        EXPECT_EQ(help.status, 0) << command;
        EXPECT_NE(help.out.find("Usage"), std::string::npos) << command << help.out;
    }
    EXPECT_NE(Cli("run --help").out.find("--keep-going"), std::string::npos);
}

// Three stored profiles: Backup and Synchronize from their presets, and Customize from the code
// 0110.
TEST_F(CliTest, StoredProfilesAreListedInColumnsAndPlannedByNumber) {
    SettingsStore store;
    std::string S2 = dir / "s2";
    MakeFolder(S2);
    WriteFile(S + "/one.txt", "1");
    WriteFile(S2 + "/two.txt", "2");
    Profile first{S, T, Mode::Backup, PresetOptions(Mode::Backup)};
    Profile second{S2, T, Mode::Synchronize, PresetOptions(Mode::Synchronize)};
    Profile third{S, T, Mode::Customize, ReadOptionCode("0110")};
    ASSERT_TRUE(WriteProfileLines(
        store, {ComposeProfileLine(first), ComposeProfileLine(second), ComposeProfileLine(third)}));
    Outcome list = Cli("list");
    EXPECT_EQ(list.status, 0);
    // The source column is as wide as the longest source: dir/s2 is one character longer than
    // dir/s, so the other rows get one space of padding. The mode column is 18 wide, so "Customize
    // 0110" is followed by 4 spaces.
    const std::string pad(S2.size() - S.size(), ' ');
    EXPECT_EQ(list.out, "1  Backup            " + S + pad + "  " + T + "\n" +
                            "2  Synchronize       " + S2 + "  " + T + "\n" +
                            "3  Customize 0110    " + S + pad + "  " + T + "\n");
    Outcome lines = Cli("list --lines");
    EXPECT_EQ(lines.out, "1  " + ComposeProfileLine(first) + "\n2  " + ComposeProfileLine(second) +
                             "\n3  " + ComposeProfileLine(third) + "\n");
    // Profile 2 is planned alone: only its source's file appears.
    Outcome plan = Cli("plan 2");
    EXPECT_EQ(plan.out, "|New File|      |" + S2 + "/two.txt| => |" + T + "/|\n");
    // The run takes the stored backup folder unless --backup-dir is given.
    WriteFile(T + "/stale.txt", "s");
    ASSERT_TRUE(SaveBackupFolder(store, dir / "stored-bk"));
    // A profile named twice runs once.
    Outcome run = Cli("run 1 1 --log " + Quote(dir / "log"));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadFile(dir / "stored-bk/stale.txt"), "s");
    const std::string log = ReadFile(dir / "log");
    // The first and last match are at the same place only when there is one Delete File line, so
    // naming the profile twice did not run it twice.
    EXPECT_EQ(log.find("|Delete File|"), log.rfind("|Delete File|")) << log;
    ASSERT_TRUE(WriteProfileLines(store, {}));
    // With no profiles stored, any profile number is a usage error, status 2, and the message
    // names where the store is.
    Outcome none = Cli("run 1");
    EXPECT_EQ(none.status, 2);
    EXPECT_NE(none.err.find("no profile is stored in " + store.Location()), std::string::npos)
        << none.err;
}

// The settings file is moved aside and a folder takes its name, so reading it fails even for root.
TEST_F(CliTest, AnUnreadableSettingsFileIsAFailureNotAnEmptyListForEveryCommand) {
    SettingsStore store;
    ASSERT_TRUE(WriteProfileLines(store, {ComposeProfileLine(Profile{S, T})}));
    const std::string file = store.Location();
    std::filesystem::rename(file, file + ".moved");
    std::filesystem::create_directory(file);  // unreadable as a file, even for root
    Outcome list = Cli("list");
    Outcome plan = Cli("plan 1");
    Outcome run = Cli("run 1 --log " + Quote(dir / "log"));
    Outcome dry = Cli("run -n 1");
    // Put back before the expectations, so a failed check still leaves the stored profiles for
    // later tests.
    std::filesystem::remove(file);
    std::filesystem::rename(file + ".moved", file);
    EXPECT_EQ(list.status, 1);
    EXPECT_NE(list.err.find("cannot read the settings file " + file), std::string::npos)
        << list.err;
    EXPECT_EQ(list.out, "");
    // One status for one fault: it is no usage error, whichever command meets it.
    for (const Outcome* o : {&plan, &run, &dry}) {
        EXPECT_EQ(o->status, 1) << o->err;
        EXPECT_NE(o->err.find("cannot read the settings file " + file), std::string::npos);
        EXPECT_EQ(o->out, "");
    }
    // Leaves no stored profiles behind for the tests that follow.
    ASSERT_TRUE(WriteProfileLines(store, {}));
}

// Every item below root: relative name -> content ("<dir>" for folders) and mtime.
std::map<std::string, std::pair<std::string, std::int64_t>> Snapshot(const std::string& root) {
    // Maps each path, relative to root, to its content and modification time; folders get "<dir>"
    // and time 0, so only file times are compared.
    std::map<std::string, std::pair<std::string, std::int64_t>> items;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        std::string rel = fs::relative(e.path(), root).string();
        // A link that points to a folder is not counted as a folder.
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
    // The target now matches the source in names, contents and file times.
    EXPECT_EQ(Snapshot(T), Snapshot(S));
    // The overwritten file and both deleted items are kept in the backup folder under their paths
    // relative to the target.
    EXPECT_EQ(ReadFile(B + "/a.txt"), "old a");
    EXPECT_EQ(ReadFile(B + "/gone.txt"), "gone");
    EXPECT_EQ(ReadFile(B + "/extra/e.txt"), "e");

    std::string record = ReadFile(log);
    // Each record starts with an empty \r\n line, a bracketed stamp, two spaces and the backup
    // folder in angle brackets.
    std::regex header("^\r\n\\[[^\\]]+\\]  Deleted File's Folder: <" + B + ">\r\n");
    EXPECT_TRUE(std::regex_search(record, header)) << record;
    // "|Overwrite File|" is already 16 characters wide, so no space comes before the next bar; the
    // backup line directly follows its entry.
    EXPECT_NE(record.find("\r\n|Overwrite File||" + S + "/a.txt| => |" + T + "/a.txt|\r\n" +
                          "|Backup|        |" + T + "/a.txt| => |" + B + "/a.txt|\r\n"),
              std::string::npos);
    EXPECT_TRUE(record.ends_with("\r\n"));

    // A second run has nothing to do and writes no record.
    r = Cli("run --pair " + Quote(S) + " " + Quote(T) + " 0000 --backup-dir " + Quote(B) +
            " --log " + Quote(log));
    EXPECT_EQ(r.status, 0);
    // The log is byte for byte as it was after the first run.
    EXPECT_EQ(ReadFile(log), record);
}

TEST_F(CliTest, UndoShowsItsPlanPutsBackAndCanBeUndone) {
    WriteFile(S + "/new.txt", "n", 2000);
    WriteFile(T + "/gone.txt", "the target's own", 1000);
    const std::string B = dir / "bk", log = dir / "log";
    const auto before = Snapshot(T);
    const std::string run = "run --pair " + Quote(S) + " " + Quote(T) + " 0000 --backup-dir " +
                            Quote(B) + " --log " + Quote(log);
    ASSERT_EQ(Cli(run).status, 0);
    const auto afterRun = Snapshot(T);

    // The undo of the run puts gone.txt back from the backup folder and deletes the file the run
    // copied.
    Outcome dry = Cli("undo --dry-run --log " + Quote(log));
    EXPECT_EQ(dry.status, 0) << dry.err;
    EXPECT_EQ(dry.out, "|Overwrite File||" + B + "/gone.txt| => |" + T + "/gone.txt|\n" +
                           "|Delete File|   |" + T + "/new.txt|\n");
    EXPECT_EQ(Snapshot(T), afterRun);  // a dry run changes nothing

    Outcome undo = Cli("undo --log " + Quote(log));
    EXPECT_EQ(undo.status, 0) << undo.err;
    EXPECT_EQ(undo.out, "Undo Finished!\n");
    EXPECT_EQ(Snapshot(T), before);
    EXPECT_EQ(ReadFile(B + "/new.txt"), "n");  // taken away, not lost

    // The undo is a run of its own: undoing it gives the tree the run left,
    // and the first run is still there to be undone by number.
    EXPECT_EQ(Cli("undo --log " + Quote(log)).status, 0);
    EXPECT_EQ(Snapshot(T), afterRun);
    // Records are counted from the newest, so record 3 is the first run, and its undo plan matches
    // the first dry run.
    EXPECT_EQ(Cli("undo --record 3 --dry-run --log " + Quote(log)).out, dry.out);
    // There is no fourth record: a usage error, status 2.
    Outcome range = Cli("undo --record 4 --log " + Quote(log));
    EXPECT_EQ(range.status, 2);
    EXPECT_NE(range.err.find("--record 4 is out of range: the log holds 3 record(s)"),
              std::string::npos)
        << range.err;
    EXPECT_NE(Cli("--help").out.find("undo"), std::string::npos);
}

// Folders typed relative to the current folder are logged as the folders
// they named, so an undo run from elsewhere (where other folders bear the
// same relative names) puts back the real target and touches nothing else.
TEST_F(CliTest, RelativeFoldersAreLoggedAndUndoneAsTheFoldersTheyNamed) {
    // The same relative name dst/a.txt exists under both work and other.
    const std::string work = dir / "work", other = dir / "other";
    WriteFile(work + "/src/a.txt", "new", 2000);
    WriteFile(work + "/dst/a.txt", "old", 1000);
    WriteFile(other + "/dst/a.txt", "someone else's", 1000);
    const std::string log = dir / "log";
    // chdir changes the folder of the whole test process, and with it the folder the CLI children
    // start in; the destructor always goes back to "/".
    struct InFolder {
        explicit InFolder(const std::string& folder) { EXPECT_EQ(::chdir(folder.c_str()), 0); }
        ~InFolder() { EXPECT_EQ(::chdir("/"), 0); }
    };
    {
        InFolder in(work);
        // Every path here is relative to work: the source, a target written with "./" and a
        // trailing slash, the backup folder and the log one level up.
        Outcome run = Cli("run --pair src ./dst/ 0000 --backup-dir bk --log ../log");
        ASSERT_EQ(run.status, 0) << run.err;
    }
    EXPECT_EQ(ReadFile(work + "/dst/a.txt"), "new");
    // The log holds absolute paths without "./" or a trailing slash.
    EXPECT_NE(ReadFile(log).find("|" + work + "/src/a.txt| => |" + work + "/dst/a.txt|"),
              std::string::npos)
        << ReadFile(log);
    // This one stays until the end of the test, so the undo runs from other, where dst/a.txt means
    // a different file.
    InFolder in(other);
    Outcome undo = Cli("undo --log ../log");
    EXPECT_EQ(undo.status, 0) << undo.err;
    EXPECT_EQ(ReadFile(work + "/dst/a.txt"), "old");
    EXPECT_EQ(ReadFile(other + "/dst/a.txt"), "someone else's");
    // The backup folder named bk in the run was not created under other either.
    EXPECT_FALSE(fs::exists(other + "/bk"));
}

// The run creates keep/new.txt and new.txt and deletes gone.txt; the undo excludes keep/.
TEST_F(CliTest, UndoLeavesExcludedItemsAsTheyAre) {
    WriteFile(S + "/keep/new.txt", "kept", 2000);
    WriteFile(S + "/new.txt", "taken away", 2000);
    WriteFile(T + "/gone.txt", "put back", 1000);
    const std::string B = dir / "bk", log = dir / "log";
    ASSERT_EQ(Cli("run --pair " + Quote(S) + " " + Quote(T) + " 0000 --backup-dir " + Quote(B) +
                  " --log " + Quote(log))
                  .status,
              0);
    Outcome undo = Cli("undo --exclude keep/ --log " + Quote(log));
    EXPECT_EQ(undo.status, 0) << undo.err;
    EXPECT_EQ(ReadFile(T + "/keep/new.txt"), "kept");
    // Items outside the exclusion are undone as usual: the copied file goes and the deleted one
    // comes back.
    EXPECT_FALSE(testing::Exists(T + "/new.txt"));
    EXPECT_EQ(ReadFile(T + "/gone.txt"), "put back");
}

// An excluded item inside a folder the run made is not taken away with it:
// that folder stays whole, and undo says so.
TEST_F(CliTest, UndoLeavesAFolderHoldingExcludedItemsAsItIs) {
    // The run creates the folder made together with its two files; the undo then excludes one of
    // them.
    WriteFile(S + "/made/keep.tmp", "excluded", 2000);
    WriteFile(S + "/made/other.txt", "not excluded", 2000);
    const std::string B = dir / "bk", log = dir / "log";
    ASSERT_EQ(Cli("run --pair " + Quote(S) + " " + Quote(T) + " 0000 --backup-dir " + Quote(B) +
                  " --log " + Quote(log))
                  .status,
              0);
    Outcome undo = Cli("undo --exclude '*.tmp' --log " + Quote(log));
    // Status 1: the folder cannot be removed without removing the excluded file, so it stays
    // whole, and so does its other file.
    EXPECT_EQ(undo.status, 1) << undo.err;
    EXPECT_NE(undo.err.find(T + "/made: it holds items the exclusions keep"), std::string::npos)
        << undo.err;
    EXPECT_EQ(ReadFile(T + "/made/keep.tmp"), "excluded");
    EXPECT_EQ(ReadFile(T + "/made/other.txt"), "not excluded");
}

// --no-backup means the deleted gone.txt has no copy that an undo could restore.
TEST_F(CliTest, UndoOfARunWithoutBackupsIsRefusedUntilForced) {
    WriteFile(S + "/new.txt", "n", 2000);
    WriteFile(T + "/gone.txt", "gone for good", 1000);
    const std::string B = dir / "bk", log = dir / "log";
    ASSERT_EQ(Cli("run --no-backup --pair " + Quote(S) + " " + Quote(T) + " 0000 --backup-dir " +
                  Quote(B) + " --log " + Quote(log))
                  .status,
              0);
    Outcome refused = Cli("undo --log " + Quote(log));
    // The whole undo is refused, not only the part that cannot be undone.
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find(T + "/gone.txt: deleted without a backup copy"), std::string::npos)
        << refused.err;
    EXPECT_NE(refused.err.find("--force"), std::string::npos);
    EXPECT_EQ(ReadFile(T + "/new.txt"), "n");  // nothing was changed

    // --force carries out what can be done: new.txt is taken away into the backup folder, while
    // gone.txt cannot come back, so the status stays 1.
    Outcome forced = Cli("undo --force --log " + Quote(log));
    EXPECT_EQ(forced.status, 1);  // the deleted file is still gone
    EXPECT_FALSE(testing::Exists(T + "/new.txt"));
    EXPECT_EQ(ReadFile(B + "/new.txt"), "n");
}

// The entry lines of every record in a log, without headers and backup lines.
std::vector<std::string> EntryLinesOf(const std::string& log) {
    // Collects the entry lines of all records in the log.
    std::vector<std::string> lines;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) {
        // Log lines end in \r\n; getline leaves the \r, so it is removed to match the plan's \n
        // lines.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Headers start with an empty line or "[", so only the lines starting with "|" are kept,
        // minus the backup copies.
        if (line.starts_with("|") && !line.starts_with("|Backup|")) lines.push_back(line);
    }
    return lines;
}

// Splits on \n and keeps every line as it is.
std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// `plan` is the dry run of `run`: what it prints is what the run carries out
// and records, wherever the backup folder stands.
TEST_F(CliTest, PlanPrintsExactlyTheEntriesTheRunRecords) {
    // Codes that delete what only the target has, so that a folder and a file
    // of one name on the two sides never leave an entry that cannot be done.
    const char* codes[] = {"0000", "0110", "0100", "1000", "0010"};
    // Where the backup folder stands for a case.
    enum class Place { InsideSource, InsideTarget, Elsewhere };
    // Nine cases: place is seed % 3 and the code is codes[seed % 5]. Seed 7, for example, puts the
    // backup folder inside the target and uses "0100"; seeds 3, 6 and 9 put it inside the source.
    for (std::uint64_t seed = 1; seed <= 9; ++seed) {
        const Place place = static_cast<Place>(seed % 3);
        const char* code = codes[seed % 5];
        SCOPED_TRACE("seed " + std::to_string(seed) + " code " + code);
        const std::string root = dir / ("case" + std::to_string(seed));
        const std::string s = root + "/s", t = root + "/t", log = root + "/log";
        MakeFolder(s);
        MakeFolder(t);
        WriteFile(root + "/elsewhere/file", "x");
        testing::Rng rng{seed};
        testing::TreeMaker(rng, root + "/elsewhere").Pair(s, t);
        const std::string B = place == Place::InsideSource   ? s + "/bk"
                              : place == Place::InsideTarget ? t + "/bk"
                                                             : root + "/bk";
        // A file already in the backup folder must survive the run, even when that folder lies
        // inside the source or the target.
        WriteFile(B + "/earlier-backup.txt", "kept");
        const std::string args =
            "--pair " + Quote(s) + " " + Quote(t) + " " + code + " --backup-dir " + Quote(B);
        Outcome plan = Cli("plan " + args);
        ASSERT_EQ(plan.status, 0) << plan.err;
        Outcome run = Cli("run " + args + " --log " + Quote(log));
        ASSERT_EQ(run.status, 0) << run.err;
        // The same entries; the one change of order is a file that must go
        // before a folder of its name can be made, which the run clears first.
        std::vector<std::string> recorded = EntryLinesOf(ReadFile(log)),
                                 planned = LinesOf(plan.out);
        // Sorting both makes the comparison ignore order while still counting repeated lines.
        std::sort(recorded.begin(), recorded.end());
        std::sort(planned.begin(), planned.end());
        EXPECT_EQ(recorded, planned);
        // More than 10 entries, so that two near-empty lists cannot pass the comparison.
        EXPECT_GT(planned.size(), 10u);
        EXPECT_EQ(ReadFile(B + "/earlier-backup.txt"), "kept");
        // The backup folder, wherever it stands, adds no entry to the plan.
        EXPECT_EQ(plan.out.find("/bk"), std::string::npos) << plan.out;
    }
}

}  // namespace
}  // namespace twinmere
