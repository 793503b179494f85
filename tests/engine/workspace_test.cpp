// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/workspace.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <set>
#include <string>
#include <vector>

#include "common/test_support.h"
#include "engine/folder_checks.h"
#include "model/path_names.h"
#include "platform/posix_file_system.h"

namespace twinmere {
namespace {

using testing::CollectingReporter;
using testing::Exists;
using testing::MakeFolder;
using testing::PairLine;
using testing::RecordingProgress;
using testing::StringLogSink;
using testing::TempDir;
using testing::WriteFile;

// Records every event a run tells, in order.
class EventLog : public RunObserver {
public:
    // Each event becomes "start", "done" or "failed" plus the step's number and the last part of
    // its source path, so a test can compare a whole run as a list of strings.
    void EntryStarted(const RunStep& s) override { events.push_back("start " + Name(s)); }
    void BackupMade(const std::string&, const std::string& p) override {
        // Keeps only the backup copy's name after its last slash; if there is no slash, rfind
        // gives npos, npos + 1 wraps to zero and the whole path is kept.
        events.push_back("backup " + p.substr(p.rfind('/') + 1));
    }
    void EntryDone(const RunStep& s) override { events.push_back("done " + Name(s)); }
    void EntryFailed(const RunStep& s, const Status& st) override {
        events.push_back("failed " + Name(s) + ": " + st.Describe());
    }
    // Gives done over total entries; a run with nothing to do logs exactly "ended 0/0".
    void RunEnded(const RunOutcome& o) override {
        events.push_back("ended " + std::to_string(o.done) + "/" + std::to_string(o.total));
    }
    std::vector<std::string> events;

private:
    // For example, step 2 whose entry comes from T + "/old.txt" gives "2 old.txt".
    static std::string Name(const RunStep& s) {
        std::string from = s.entry.from;
        return std::to_string(s.number) + " " + from.substr(from.rfind('/') + 1);
    }
};

// Each test gets a fresh temporary folder in which SetUp makes S and T and names B as the backup
// folder without creating it, so a test can check whether a run makes B.
class WorkspaceTest : public ::testing::Test {
protected:
    TempDir dir;
    std::string S = dir / "s", T = dir / "t", B = dir / "bk";
    PosixFileSystem fs;
    CollectingReporter reporter;
    // Members are built in the order they are declared, so fs and reporter exist before the
    // Workspace that is given them.
    Workspace ws{fs, reporter};
    EventLog events;
    StringLogSink sink;

    void SetUp() override {
        MakeFolder(S);
        MakeFolder(T);
        ws.SetBackupFolder(B);
    }
    // Builds the plan from one profile line pairing S with T; passing false hands the line over
    // unticked, which the first test shows yields an empty plan.
    void Go(bool ticked = true) {
        testing::BuildPlanFromLines(ws, {{PairLine(S, T, "0000"), ticked}});
    }
    // The braces fill the run's choices in order (backups, then keep going, then a stop flag, as
    // later tests pass them); fields left out keep their defaults.
    RunOutcome Begin(bool backup = true) { return ws.Run(sink, events, {backup}); }
};

// An unticked profile leaves nothing to do: the run still ends with a single "ended 0/0" event,
// but the sink gets no header at all.
TEST_F(WorkspaceTest, NothingTickedRunsEmptyAndWritesNoRecord) {
    WriteFile(S + "/a.txt", "a");
    Go(false);
    EXPECT_TRUE(ws.plan().empty());
    RunOutcome o = Begin();
    EXPECT_TRUE(o.finished());
    EXPECT_EQ(events.events, std::vector<std::string>{"ended 0/0"});
    EXPECT_EQ(sink.file, "");
}

// One new file and one stale file give two ticked entries, and the deletion, made with backups on,
// is followed in both the record and the events by its backup copy.
TEST_F(WorkspaceTest, RecordHasHeaderAndBodyAndEveryEntryIsTickedAndTold) {
    WriteFile(S + "/new.txt", "n");
    WriteFile(T + "/old.txt", "o");
    Go();
    EXPECT_EQ(ws.plan().TickedCount(), 2u);
    RunOutcome o = Begin();
    EXPECT_TRUE(o.finished());
    // Every record line begins with CRLF: a bracketed header naming the backup folder, then one
    // pipe-separated line per entry in plan order, and a Backup line right after the deletion it
    // saved.
    EXPECT_EQ(sink.file, "\r\n[2004-3-9 9:05:31]  Deleted File's Folder: <" + B + ">" +
                             "\r\n|New File|      |" + S + "/new.txt| => |" + T + "/|" +
                             "\r\n|Delete File|   |" + T + "/old.txt|" + "\r\n|Backup|        |" +
                             T + "/old.txt| => |" + B + "/old.txt|\r\n");
    EXPECT_EQ(events.events,
              (std::vector<std::string>{"start 1 new.txt", "done 1 new.txt", "start 2 old.txt",
                                        "backup old.txt", "done 2 old.txt", "ended 2/2"}));
}

// Each run opens its record with "\r\n[", so finding that marker a second time, searching from
// just past the first, shows the second run added a record rather than replacing the first.
TEST_F(WorkspaceTest, TwoRunsGiveTwoRecords) {
    WriteFile(S + "/a.txt", "a");
    Go();
    Begin();
    WriteFile(S + "/b.txt", "b");
    Go();
    Begin();
    std::size_t first = sink.file.find("\r\n[");
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(sink.file.find("\r\n[", first + 1), std::string::npos);
}

// With backups off, B is still made and still named in the header, but old.txt is deleted outright
// and no Backup line is written.
TEST_F(WorkspaceTest, MissingBackupFolderIsCreatedEvenWithBackupsOff) {
    WriteFile(T + "/old.txt", "o");
    Go();
    Begin(false);
    EXPECT_TRUE(Exists(B));
    EXPECT_FALSE(Exists(T + "/old.txt"));
    EXPECT_NE(sink.file.find("Deleted File's Folder: <" + B + ">"), std::string::npos);
    EXPECT_EQ(sink.file.find("|Backup|"), std::string::npos);
}

// A run whose record cannot be written does nothing it could not tell of:
// each failure is reported once, and the run stops before its first entry.
TEST_F(WorkspaceTest, FailuresOfTheRunItselfAreReportedAndALogThatCannotBeWrittenStopsIt) {
    WriteFile(S + "/a.txt", "a");
    // A plain file where the backup folder's parent should be makes the folder impossible to
    // create.
    WriteFile(dir / "blocker", "a file where the backup folder's parent should be");
    ws.SetBackupFolder(dir / "blocker/bk");
    sink.fail = true;
    Go();
    // Backups are off, so the missing backup folder alone does not stop this run; the failing sink
    // does.
    RunOutcome o = Begin(false);
    // Two reports are expected: the first from procedure Begin, the second about the log;
    // rfind(text, 0) == 0 is a starts-with check.
    ASSERT_EQ(reporter.reports.size(), 2u);
    EXPECT_EQ(reporter.reports[0].module, "gogogo");
    EXPECT_EQ(reporter.reports[0].procedure, "Begin");
    EXPECT_EQ(reporter.reports[1].module, "gogogo");
    EXPECT_EQ(reporter.reports[1].description.rfind("Cannot write the log file", 0), 0u);
    // a.txt never reaching the target shows that the run stopped before carrying out its first
    // entry.
    EXPECT_FALSE(Exists(T + "/a.txt"));
    EXPECT_FALSE(o.finished());
}

// A run that saves what it replaces does not begin without a backup folder:
// it would copy the new items, then stop at the first deletion.
TEST_F(WorkspaceTest, ARunWithBackupsWhoseBackupFolderCannotBeMadeChangesNothing) {
    WriteFile(S + "/a.txt", "a");
    WriteFile(T + "/old.txt", "o");
    WriteFile(dir / "blocker", "a file where the backup folder's parent should be");
    ws.SetBackupFolder(dir / "blocker/bk");
    Go();
    RunOutcome o = Begin();
    // The refusal carries the path and what was being done, and is reported once.
    EXPECT_FALSE(o.refused.ok());
    EXPECT_EQ(o.refused.path, dir / "blocker/bk");
    EXPECT_EQ(o.refused.doing, "making the backup folder");
    ASSERT_EQ(reporter.reports.size(), 1u);
    EXPECT_EQ(reporter.reports[0].description.rfind("Cannot create the backup folder |", 0), 0u);
    EXPECT_FALSE(Exists(T + "/a.txt"));
    EXPECT_TRUE(Exists(T + "/old.txt"));
    // The refusal comes before the record's header, so the sink stays empty.
    EXPECT_EQ(sink.file, "");
}

TEST_F(WorkspaceTest, FailureMidRunKeepsTheRecordSoFarAndNamesThePath) {
    // Only CopyFile is overridden, so every file copy fails with ENOSPC while folder operations
    // still reach the real file system.
    struct FullDisk : PosixFileSystem {
        Status CopyFile(const std::string&, const std::string&, const Replacing*) override {
            return Status::FromErrno(ENOSPC);
        }
    } full;
    Workspace onFull(full, reporter);
    onFull.SetBackupFolder(B);
    WriteFile(S + "/a.txt", "a");
    WriteFile(S + "/b.txt", "b");
    testing::BuildPlanFromLines(onFull, {{PairLine(S, T, "0000"), true}});
    // Without keep going the run stops at its first failure: one of two entries started. The
    // failing entry is b.txt, and the report names its destination in T.
    RunOutcome o = onFull.Run(sink, events, {true});
    EXPECT_FALSE(o.finished());
    EXPECT_EQ(o.started, 1u);
    EXPECT_EQ(o.total, 2u);
    ASSERT_EQ(reporter.reports.size(), 1u);
    EXPECT_EQ(reporter.reports[0].module, "tw");
    EXPECT_EQ(reporter.reports[0].procedure, "TongBu");
    EXPECT_EQ(reporter.reports[0].description,
              std::string("No space left on device: ") + T + "/b.txt");
    // The New File line for b.txt is in the record even though its copy failed, and the record
    // closes with Not Done and Stopped lines.
    EXPECT_NE(sink.file.find("|New File|      |" + S + "/b.txt|"), std::string::npos);
    // The record says that the run did not finish, and where it stopped.
    EXPECT_TRUE(
        sink.file.ends_with("|Not Done|      |" + T +
                            "/b.txt| No space left on device (writing into the target)\r\n"
                            "|Stopped|       |0 of 2 entries done, stopped at a failure|\r\n"))
        << sink.file;
}

TEST_F(WorkspaceTest, KeepGoingLeavesOutOnlyWhatDependsOnAFailure) {
    // Fails the copy of folder "a", so nothing inside it can be made, while
    // the other entries are carried out.
    struct NoFolderA : PosixFileSystem {
        Status CopyFolder(const std::string& s, const std::string& d, const Replacing* replacing,
                          std::vector<Status>* skipped) override {
            // Only a source path ending in "/a" fails, with EACCES naming that source path; every
            // other folder copy is passed on unchanged.
            if (s.ends_with("/a")) return Status::FromErrno(EACCES, s);
            return PosixFileSystem::CopyFolder(s, d, replacing, skipped);
        }
    } disk;
    Workspace w(disk, reporter);
    w.SetBackupFolder(B);
    WriteFile(S + "/a/x.txt", "x");
    WriteFile(S + "/b/y.txt", "y");
    WriteFile(S + "/z.txt", "z");
    testing::BuildPlanFromLines(w, {{PairLine(S, T, "0000"), true}});
    // With keep going, the failed folder copy is the only failure; folder b and z.txt are still
    // done, two of three.
    RunOutcome o = w.Run(sink, events, {true, /*keepGoing=*/true});
    EXPECT_EQ(o.failures.size(), 1u);
    EXPECT_EQ(o.done, 2u);
    EXPECT_TRUE(Exists(T + "/b/y.txt"));
    EXPECT_TRUE(Exists(T + "/z.txt"));
    EXPECT_FALSE(Exists(T + "/a"));
    EXPECT_EQ(o.failures[0].status.Describe(), "Permission denied: " + S + "/a");
    EXPECT_TRUE(sink.file.ends_with("|Not Done|      |" + S +
                                    "/a| Permission denied (reading a source folder)\r\n" +
                                    "|Ended|         |2 of 3 entries done, 1 not done|\r\n"))
        << sink.file;
}

// Fails every operation on an item of one of the given names, as an
// unreadable item or a full disk would.
struct FailingNames : PosixFileSystem {
    std::set<std::string> names;
    Status Check(const std::string& path) const {
        // The match is on GetFileName of the path, so a name such as "n" fails an item of that
        // name at any depth.
        return names.count(GetFileName(path)) ? Status::FromErrno(EACCES, path) : Status::Ok();
    }
    Status CopyFolder(const std::string& s, const std::string& d, const Replacing* replacing,
                      std::vector<Status>* skipped) override {
        // Each override checks the path it acts on or reads from (the source of a copy, the item
        // deleted, the item moved, the existing item of a link) before passing the call on.
        if (Status f = Check(s); !f.ok()) return f;
        return PosixFileSystem::CopyFolder(s, d, replacing, skipped);
    }
    Status CopyFile(const std::string& s, const std::string& d,
                    const Replacing* replacing) override {
        if (Status f = Check(s); !f.ok()) return f;
        return PosixFileSystem::CopyFile(s, d, replacing);
    }
    Status DeleteFolder(const std::string& p, const DeleteTerms& terms) override {
        if (Status f = Check(p); !f.ok()) return f;
        return PosixFileSystem::DeleteFolder(p, terms);
    }
    Status DeleteFile(const std::string& p) override {
        if (Status f = Check(p); !f.ok()) return f;
        return PosixFileSystem::DeleteFile(p);
    }
    Status MoveItem(const std::string& from, const std::string& to) override {
        if (Status f = Check(from); !f.ok()) return f;
        return PosixFileSystem::MoveItem(from, to);
    }
    Status HardLink(const std::string& existing, const std::string& link) override {
        if (Status f = Check(existing); !f.ok()) return f;
        return PosixFileSystem::HardLink(existing, link);
    }
};

// One entry of each kind, in this plan order: New Folder n, Delete Folder
// old, New File f.txt, Delete File gone.txt, Overwrite File o.txt. With
// --keep-going a failure anywhere leaves the other entries done and is
// listed with its path; without it the run stops at the first.
TEST_F(WorkspaceTest, KeepGoingCarriesOnPastFailuresAtAnyPosition) {
    struct Case {
        std::set<std::string> failing;
        // The failure paths are listed in plan order, which is the order the run's failures are
        // expected in.
        std::vector<std::string> failedPaths;  // relative to the temporary folder
    };
    const Case cases[] = {
        {{"n"}, {"s/n"}},          // the first entry
        {{"f.txt"}, {"s/f.txt"}},  // the middle one
        {{"o.txt"}, {"t/o.txt"}},  // the last one, whose backup copy reads the target's file
        {{"n", "gone.txt", "o.txt"}, {"s/n", "t/gone.txt", "t/o.txt"}},  // several
    };
    for (const Case& c : cases) {
        for (bool keepGoing : {true, false}) {
            // std::set keeps its names sorted, so the several-failures case is labelled
            // "gone.txt", not "n".
            SCOPED_TRACE(*c.failing.begin() + (keepGoing ? " keep going" : " stop"));
            TempDir root;
            const std::string s = root / "s", t = root / "t";
            WriteFile(s + "/n/inside.txt", "i");
            WriteFile(t + "/old/x.txt", "x");
            WriteFile(s + "/f.txt", "f");
            WriteFile(t + "/gone.txt", "g");
            WriteFile(s + "/o.txt", "new", 2000);
            WriteFile(t + "/o.txt", "old", 1000);
            FailingNames disk;
            disk.names = c.failing;
            CollectingReporter reports;
            Workspace w(disk, reports);
            w.SetBackupFolder(root / "bk");
            testing::BuildPlanFromLines(w, {{PairLine(s, t, "0000"), true}});
            // Five entries are expected, one for each kind, in the order the comment above the
            // test gives.
            ASSERT_EQ(w.plan().size(), 5u);
            RunOutcome o = w.Run(sink, events, {true, keepGoing});
            // Where each entry's work shows when it was done.
            const bool done[5] = {Exists(t + "/n/inside.txt"), !Exists(t + "/old"),
                                  Exists(t + "/f.txt"), !Exists(t + "/gone.txt"),
                                  testing::ReadFile(t + "/o.txt") == "new"};
            const char* names[5] = {"n", "old", "f.txt", "gone.txt", "o.txt"};
            // Five stands for "no failure seen yet"; the first failing index, in plan order,
            // replaces it.
            std::size_t firstFailed = 5;
            for (std::size_t i = 0; i < 5; ++i) {
                const bool fails = c.failing.count(names[i]) > 0;
                if (fails && firstFailed == 5) firstFailed = i;
                // An entry is done only if it does not fail itself and, when stopping, comes
                // before the first failure; e.g. failing f.txt while stopping gives firstFailed 2,
                // so only n and old are done.
                const bool expected = !fails && (keepGoing || i < firstFailed);
                EXPECT_EQ(done[i], expected) << names[i];
            }
            // Every case has at least one failure, so no run counts as finished.
            EXPECT_FALSE(o.finished());
            if (keepGoing) {
                EXPECT_EQ(o.started, 5u);
                // With keep going all five entries start; the several-failures case ends with 5 -
                // 3 = 2 done.
                EXPECT_EQ(o.done, 5u - c.failedPaths.size());
                ASSERT_EQ(o.failures.size(), c.failedPaths.size());
                for (std::size_t k = 0; k < c.failedPaths.size(); ++k)
                    EXPECT_EQ(o.failures[k].status.Describe(),
                              "Permission denied: " + root / c.failedPaths[k]);
            } else {
                // When stopping, entries start up to and including the one that fails; failing
                // f.txt at index 2 gives three started.
                EXPECT_EQ(o.started, firstFailed + 1);
                EXPECT_EQ(o.failures.size(), 1u);
            }
            // Each failure is reported once, whichever way the run ends.
            EXPECT_EQ(reports.reports.size(), o.failures.size());
        }
    }
}

// Entries whose items lie inside a folder that could not be made are left
// out; the others are carried out. (A plan of several profiles may hold
// such entries; this one is laid out by hand.)
TEST_F(WorkspaceTest, AFailedNewFolderSkipsItsContents) {
    FailingNames disk;
    disk.names = {"n"};
    WriteFile(S + "/n/a.txt", "a");
    WriteFile(S + "/m/b.txt", "b");
    WriteFile(S + "/c.txt", "c");
    // Inserting twice at 0 and then twice at 2 gives the order n, m, c.txt, b.txt; m and b.txt lie
    // under T/n.
    Plan plan;  // each entry goes to the head of its group
    plan.InsertAt(0, ActionKind::NewFolder, S + "/m", T + "/n/m", true);
    plan.InsertAt(0, ActionKind::NewFolder, S + "/n", T + "/n", true);
    plan.InsertAt(2, ActionKind::NewFile, S + "/c.txt", T + "/", true);
    plan.InsertAt(2, ActionKind::NewFile, S + "/m/b.txt", T + "/n/", true);
    RunChoices choices;
    // The backup folder is given here with a trailing slash.
    choices.backupFolder = B + "/";
    choices.keepGoing = true;
    // CarryOutPlan runs the hand-built plan directly, with no log sink.
    RunOutcome o = CarryOutPlan(disk, reporter, plan, events, choices);
    EXPECT_EQ(o.failures.size(), 1u);
    EXPECT_EQ(o.skipped, 2u);
    EXPECT_EQ(o.done, 1u);
    EXPECT_FALSE(Exists(T + "/n"));
    EXPECT_TRUE(Exists(T + "/c.txt"));
    // The two entries inside T/n are skipped without any event, and c.txt is numbered 2 because
    // numbering follows the entries started; "ended 1/4" counts all four entries.
    EXPECT_EQ(events.events,
              (std::vector<std::string>{"start 1 n",
                                        "failed 1 n: Permission "
                                        "denied: " +
                                            S + "/n",
                                        "start 2 c.txt", "done 2 c.txt", "ended 1/4"}));
}

TEST_F(WorkspaceTest, AStopAskedForEndsTheRunBetweenEntries) {
    WriteFile(S + "/a.txt", "a");
    WriteFile(S + "/b.txt", "b");
    Go();
    // The observer below sets the flag as soon as the first entry is done, and the run checks it
    // before starting the next.
    std::atomic<bool> stop{false};
    struct StopAfterFirst : RunObserver {
        std::atomic<bool>* stop;
        void EntryDone(const RunStep&) override { stop->store(true); }
    } stopper;
    stopper.stop = &stop;
    // ObserverList passes each event on to both observers.
    ObserverList both({&events, &stopper});
    RunOutcome o = ws.Run(sink, both, {true, false, &stop});
    EXPECT_TRUE(o.interrupted);
    EXPECT_EQ(o.done, 1u);
    EXPECT_FALSE(o.finished());
    // b.txt stands first in the plan, so it is the one done; a.txt was never started, so the
    // record never names it.
    EXPECT_NE(sink.file.find("b.txt"), std::string::npos);  // found last, stands first
    EXPECT_EQ(sink.file.find("a.txt"), std::string::npos);
    EXPECT_TRUE(
        sink.file.ends_with("|Interrupted|   |1 of 2 entries done, stopped on request|\r\n"))
        << sink.file;
}

TEST_F(WorkspaceTest, MissingNestedAndBackupFoldersLeaveTheirProfilesOut) {
    const std::string S2 = dir / "s2";
    WriteFile(S2 + "/f.txt", "f");
    MakeFolder(S + "/inner");
    // B is made so that the profile using B as its source is left out for being the backup folder,
    // not for being missing.
    MakeFolder(B);
    // The four profiles: a missing source, a target nested in its source, the backup folder as
    // source, and one valid profile.
    std::vector<ProfileProblem> left =
        testing::BuildPlanFromLines(ws, {{PairLine(dir / "gone", T, "0000"), true},
                                         {PairLine(S, S + "/inner", "0000"), true},
                                         {PairLine(B, T, "0000"), true},
                                         {PairLine(S2, T, "0000"), true}});
    ASSERT_EQ(left.size(), 3u);
    EXPECT_EQ(left[0].kind, ProfileProblem::Kind::MissingFolder);
    EXPECT_EQ(left[0].message, MissingFolderMessage(dir / "gone"));
    EXPECT_EQ(left[1].kind, ProfileProblem::Kind::NestedFolders);
    EXPECT_EQ(left[2].kind, ProfileProblem::Kind::BackupIsProfileFolder);
    // The missing folder is left to the caller to tell; the other two are reported.
    ASSERT_EQ(reporter.reports.size(), 2u);
    EXPECT_EQ(reporter.reports[0].description, NestedFoldersMessage(S, S + "/inner"));
    // Only the S2 profile remains, with its single f.txt entry.
    EXPECT_EQ(ws.plan().size(), 1u);
}

// Renders each entry with EntryText and marks unticked ones, so a comparison covers the ticks as
// well as the entries.
std::vector<std::string> EntryTexts(const Plan& plan) {
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < plan.size(); ++i)
        texts.push_back(EntryText(plan.at(i)) + (plan.ticked(i) ? "" : " (unticked)"));
    return texts;
}

// A backup folder chosen after the plan was built, inside a folder the plan
// deletes: the plan built again keeps it out, as a build for it would have.
TEST_F(WorkspaceTest, RebuildForANewBackupFolderKeepsItOutAndKeepsTheTicks) {
    WriteFile(S + "/a.txt", "a");
    WriteFile(S + "/b.txt", "b");
    WriteFile(T + "/old/o.txt", "o");
    WriteFile(T + "/gone.txt", "g");
    Go();
    ASSERT_EQ(ws.plan().size(), 4u);
    // The entry is found by its source path, so the test does not depend on where the plan places
    // it.
    for (std::size_t i = 0; i < ws.plan().size(); ++i)
        if (ws.plan().at(i).from == T + "/gone.txt") ws.plan().SetTicked(i, false);

    // The new backup folder lies inside T/old, which the plan built before would delete.
    ws.SetBackupFolder(T + "/old");
    EXPECT_TRUE(ws.RebuildPlan().empty());
    // The rebuilt plan drops the deletion of T/old and keeps gone.txt unticked, as it was before
    // the rebuild.
    EXPECT_EQ(EntryTexts(ws.plan()), (std::vector<std::string>{
                                         "|New File|      |" + S + "/b.txt| => |" + T + "/|",
                                         "|New File|      |" + S + "/a.txt| => |" + T + "/|",
                                         "|Delete File|   |" + T + "/gone.txt| (unticked)",
                                     }));
    RunOutcome o = Begin();
    EXPECT_TRUE(o.finished());
    EXPECT_TRUE(reporter.reports.empty());
    // Both items stay in the target: the folder was left out of the plan and gone.txt was
    // unticked.
    EXPECT_TRUE(Exists(T + "/old/o.txt"));
    EXPECT_TRUE(Exists(T + "/gone.txt"));
}

TEST_F(WorkspaceTest, RebuildComparesTheProfilesAsTheyWereWhenThePlanWasAskedFor) {
    WriteFile(S + "/a.txt", "a");
    Go();
    const std::vector<std::string> before = EntryTexts(ws.plan());
    // The profiles are changed after the plan was built, yet the rebuild gives the same entries,
    // so it uses the profiles as they stood when the plan was built.
    ws.ReplaceProfile(0, Profile{T, S, Mode::Backup, {}, {}});
    ws.AddProfile(Profile{S, T, Mode::Backup, {}, {}});
    ws.RebuildPlan();
    EXPECT_EQ(EntryTexts(ws.plan()), before);
}

TEST_F(WorkspaceTest, RebuildForABackupFolderThatIsAProfileFolderLeavesItOut) {
    WriteFile(S + "/a.txt", "a");
    Go();
    ASSERT_EQ(ws.plan().size(), 1u);
    // The backup folder is now the only profile's target, which leaves that profile out.
    ws.SetBackupFolder(T);
    std::vector<ProfileProblem> left = ws.RebuildPlan();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].kind, ProfileProblem::Kind::BackupIsProfileFolder);
    ASSERT_EQ(reporter.reports.size(), 1u);
    // The problem is reported from procedure BiJiao, and with its only profile left out the plan
    // is empty.
    EXPECT_EQ(reporter.reports[0].procedure, "BiJiao");
    EXPECT_TRUE(ws.plan().empty());
}

// The one question both front ends ask before a source that is empty (a
// disk not mounted) empties its target: the command line's refusal and the
// windows' question name the same folders and the same count, the windows
// showing a hostile name so that it cannot be misread.
TEST_F(WorkspaceTest, AnEmptySourceIsFoundOnlyWhileTickedEntriesDeleteFromItsTarget) {
    // The name holds a tab and a U+202E character; the message keeps them raw, while the question
    // shows them as <U+...> escapes.
    const std::string hostile = dir / "s\tline\u202Eexe.gpj";
    MakeFolder(hostile);
    WriteFile(T + "/a.txt", "a");
    MakeFolder(T + "/f");
    testing::BuildPlanFromLines(ws, {{PairLine(hostile, T, "0000"), true}});
    // The source is empty and its ticked entries would delete a.txt and folder f from the target,
    // so two deletions are counted.
    std::vector<EmptySource> empty = ws.EmptySources();
    ASSERT_EQ(empty.size(), 1u);
    EXPECT_EQ(empty[0].profile, 0u);
    EXPECT_EQ(empty[0].deletions, 2u);
    EXPECT_EQ(empty[0].source, hostile);
    EXPECT_EQ(empty[0].message,
              "the source folder |" + hostile +
                  "| is empty, and the plan would delete 2 item(s) from the target folder |" + T +
                  "|. This profile was left out: nothing of it was changed. A disk that is not "
                  "mounted leaves an empty folder like this; if the target is really to be "
                  "emptied, run again with --allow-empty-source.");
    const std::string question = EmptySourceQuestion(empty);
    // Only the part before "|." is compared, since the rest of the question is not the message's
    // text.
    EXPECT_EQ(question.substr(0, question.find("|.")),
              "The source folder |" + dir / "s<U+0009>line<U+202E>exe.gpj" +
                  "| is empty, and the plan would delete 2 item(s) from the target folder |" + T);

    // Unticking one deletion lowers the count to one; unticking both drops the profile from the
    // list.
    ws.plan().SetTicked(0, false);
    EXPECT_EQ(ws.EmptySources().at(0).deletions, 1u);
    ws.plan().SetTicked(1, false);
    EXPECT_TRUE(ws.EmptySources().empty());
    // Once the source holds a file and the plan is built again, the profile is no longer listed.
    WriteFile(hostile + "/kept.txt", "k");
    testing::BuildPlanFromLines(ws, {{PairLine(hostile, T, "0000"), true}});
    EXPECT_TRUE(ws.EmptySources().empty());
}

}  // namespace
}  // namespace twinmere

namespace twinmere {
namespace {

// A log on a disk that fills up: every line from the n-th on cannot be
// written.
class FillingLogSink : public StringLogSink {
public:
    explicit FillingLogSink(int writable) : writable_(writable) {}
    Status StartRecord(const std::string& header) override {
        return Count() ? StringLogSink::StartRecord(header) : Status::FromErrno(ENOSPC);
    }
    Status AppendLine(const std::string& line) override {
        return Count() ? StringLogSink::AppendLine(line) : Status::FromErrno(ENOSPC);
    }

private:
    // Post-decrement tests the count before lowering it: with 2, the first two writes succeed and
    // every later one fails, the count staying at zero or below.
    bool Count() { return writable_-- > 0; }
    int writable_;
};

// The record comes before the act: once the log cannot be written, the run
// stops before it moves or replaces anything more, so every item that left
// the target is named in the log with the place of its backup copy.
TEST_F(WorkspaceTest, ALogThatCannotBeWrittenStopsTheRunBeforeItsNextChange) {
    // Three stale target files give three deletions, each with a Backup line, so the whole record
    // is the header plus six lines, seven writes.
    for (int writable = 0; writable <= 7; ++writable) {
        SCOPED_TRACE("lines written before the disk filled: " + std::to_string(writable));
        // An earlier pass may have moved files out of T into B, so both are cleared before the
        // files are written again.
        std::filesystem::remove_all(T);
        std::filesystem::remove_all(B);
        for (const char* name : {"a.txt", "b.txt", "c.txt"})
            WriteFile(T + "/" + name, name, 1000);
        FillingLogSink filling(writable);
        CollectingReporter reports;
        Workspace run(fs, reports);
        run.SetBackupFolder(B);
        testing::BuildPlanFromLines(run, {{PairLine(S, T, "0000"), true}});
        const RunOutcome o = run.Run(filling, events, {true, /*keepGoing=*/true});
        // Each file gone from the target must have its Backup line, naming where its copy went, in
        // the log.
        for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
            if (Exists(T + "/" + name)) continue;
            EXPECT_NE(filling.file.find(BackupLine(T + "/" + name, B + "/" + name)),
                      std::string::npos)
                << name << " left the target with no line:" << filling.file;
        }
        // Any limit below seven fails a write, so the run does not finish and its first report is
        // about the log.
        if (writable < 7) {
            EXPECT_FALSE(o.finished());
            ASSERT_FALSE(reports.reports.empty());
            EXPECT_EQ(reports.reports[0].description.rfind("Cannot write the log file", 0), 0u);
        } else {
            EXPECT_TRUE(o.finished());
        }
    }
}

}  // namespace
}  // namespace twinmere
