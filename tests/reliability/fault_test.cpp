// SPDX-License-Identifier: GPL-3.0-or-later
// Every operation of a run made to fail, at every position it is called, with
// backups on and off: whatever fails, nothing that was to be deleted or
// overwritten is lost, no file is left half-written, no temporary is left,
// the log and the one report say what happened, and the next run finishes.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <sstream>

#include "common/test_support.h"
#include "engine/execute.h"
#include "engine/workspace.h"
#include "model/fields.h"
#include "model/path_names.h"
#include "reliability/faulty_file_system.h"
#include "reliability/reliability_support.h"

namespace twinmere::reliability {
namespace {

using testing::CollectingReporter;
using testing::MakeFolder;
using testing::TempDir;
using testing::WriteFile;

// Content that tells every file and version apart, a few kilobytes long so
// that half of it is easy to tell from the whole.
std::string Blob(const std::string& tag) {
    std::string s;
    const std::size_t size = 6000 + std::hash<std::string>{}(tag) % 4000;
    while (s.size() < size)
        s += tag + " " + std::to_string(s.size()) + "\n";
    return s;
}

// A Backup profile whose plan holds every kind of entry, folders on one
// side that are files on the other, and a backup folder that already holds a
// name the run wants.
struct Layout {
    std::string S, T, B, outside;
    explicit Layout(const TempDir& dir)
        : S(dir / "s"), T(dir / "t"), B(dir / "bk"), outside(dir / "outside") {
        for (const char* f : {"newA/a1.dat", "newA/deep/a2.dat", "newB/b1.dat", "clash/c1.dat",
                              "both/add.dat", "add1.dat", "add2.dat", "swap"})
            WriteFile(S + "/" + f, Blob(std::string("s/") + f), 2000);
        for (const char* f : {"oldA/x1.dat", "oldA/deep/x2.dat", "oldB/y1.dat", "swap/s1.dat",
                              "both/gone.dat", "clash", "gone1.dat", "gone2.dat"})
            WriteFile(T + "/" + f, Blob(std::string("t/") + f), 1000);
        for (const char* f : {"both/same.dat"}) {
            WriteFile(S + "/" + f, Blob(f), 1500);
            WriteFile(T + "/" + f, Blob(f), 1500);
        }
        for (const char* f : {"both/upd.dat", "upd1.dat", "upd2.dat"}) {
            WriteFile(S + "/" + f, Blob(std::string("new/") + f), 2000);
            WriteFile(T + "/" + f, Blob(std::string("old/") + f), 1000);
        }
        for (const std::string& side : {S, T}) {  // alike but for its bits
            WriteFile(side + "/both/bits.dat", Blob("bits"), 1500);
            ::chmod((side + "/both/bits.dat").c_str(), side == S ? 0600 : 0644);
        }
        WriteFile(B + "/gone1.dat", "an earlier backup");
        WriteFile(outside + "/keep.dat", "not part of any profile");
    }
};

struct RunResult {
    std::vector<std::string> shown;   // entries in the order they were carried out
    std::vector<std::string> log;     // the log's lines, entries and backup lines
    std::vector<std::string> doomed;  // T-relative items the plan deletes or overwrites
    std::array<int, kOps.size()> calls{};
    std::vector<std::string> violations;
};

class Checker {
public:
    std::vector<std::string> v;
    void Expect(bool ok, const std::string& what) {
        if (!ok) v.push_back(what);
    }
};

std::string Rel(const std::string& root, const std::string& path) {
    return std::filesystem::path(path).lexically_relative(root).string();
}

std::vector<std::string> SplitLog(const std::string& log) {
    std::vector<std::string> lines;
    std::size_t from = 2;  // past the CR LF that opens every line
    while (from <= log.size()) {
        std::size_t cut = log.find("\r\n", from);
        lines.push_back(log.substr(from, cut == std::string::npos ? cut : cut - from));
        if (cut == std::string::npos) break;
        from = cut + 2;
    }
    return lines;
}

// Is the tree `item` whole somewhere in the backup folder? (A file saved
// inside a folder that was saved whole counts.)
bool WholeInBackup(const Tree& backup, const Tree& item) {
    for (const auto& [name, content] : backup)
        if (Subtree(backup, name) == item) return true;
    return false;
}

// Backups on or off; with them on, the backup folder on the trees' file
// system (items are moved and linked into it) or on another one (every move
// and link is refused, and items are copied).
struct Setting {
    bool backup;
    bool elsewhere;
    const char* name;
};
constexpr Setting kSettings[] = {{true, false, "backups on"},
                                 {true, true, "backups on, on another file system"},
                                 {false, false, "backups off"}};

RunResult RunOnce(std::optional<FaultPlan> wanted, const Setting& setting, const RunResult* clean) {
    const bool backup = setting.backup;
    TempDir dir;
    Layout L(dir);
    const Tree beforeS = Snapshot(L.S), beforeT = Snapshot(L.T), beforeB = Snapshot(L.B),
               beforeOut = Snapshot(L.outside);
    const std::string B = L.B + "/";

    FaultyFileSystem fs(wanted);
    fs.refuseMoves = setting.elsewhere;
    CollectingReporter reporter;
    RecordingProgress progress;
    std::optional<std::size_t> firedAt;
    fs.onFire = [&] { firedAt = progress.shown.size(); };
    Plan plan;
    testing::BuildPlanInto(fs, reporter, {{PairLine(L.S, L.T, "0000"), true}}, B, plan);
    plan.TickAll();
    std::string log;
    const std::size_t done = testing::CarryOut(fs, reporter, plan, progress, log, backup, B);

    RunResult run;
    auto relative = [&](std::string text) {  // the same texts whatever the folder
        for (std::size_t at; (at = text.find(dir.path())) != std::string::npos;)
            text.replace(at, dir.path().size(), "~");
        return text;
    };
    for (const std::string& text : progress.shown)
        run.shown.push_back(relative(text));
    for (const std::string& line : SplitLog(log))
        run.log.push_back(relative(line));
    for (Op op : kOps)
        run.calls[static_cast<std::size_t>(op)] = fs.Calls(op);
    for (std::size_t i = 0; i < plan.size(); ++i) {
        const PlanEntry& e = plan.at(i);
        if (e.kind == ActionKind::DeleteFile || e.kind == ActionKind::DeleteFolder)
            run.doomed.push_back(Rel(L.T, e.from));
        if (e.kind == ActionKind::OverwriteFile) run.doomed.push_back(Rel(L.T, e.to));
    }
    Checker c;

    // The fault struck, and exactly one report names it; a refused move or
    // link is made a copy instead, and the run goes on as if nothing happened.
    const bool listing = wanted && wanted->op == Op::ListFolder;
    const bool workedAround = wanted && WorkedAround(wanted->fault);
    if (workedAround) {
        c.Expect(fs.Fired(), "the fault never struck");
        c.Expect(reporter.reports.empty(), "a refused move or link was reported");
        c.Expect(clean && run.log == clean->log, "the log differs from a run without it");
    } else if (wanted) {
        c.Expect(fs.Fired(), "the fault never struck");
        const int number = ErrorNumber(wanted->fault);
        c.Expect(reporter.reports.size() == 1,
                 std::to_string(reporter.reports.size()) + " reports instead of one");
        if (!reporter.reports.empty()) {
            const ErrorReport& r = reporter.reports[0];
            c.Expect(r.module == "tw" && r.procedure == (listing ? "BiJiao" : "TongBu") &&
                         r.number == number &&
                         // "Permission denied: <the path it concerns>"
                         r.description.starts_with(std::string(std::strerror(number)) + ": " +
                                                   dir.path() + "/"),
                     "the report names " + r.module + "." + r.procedure + " " +
                         std::to_string(r.number) + " " + r.description);
        }
    } else {
        c.Expect(reporter.reports.empty(), "a run without faults reported something");
    }

    // The log holds every entry carried out, in that order, up to and
    // including the failing one, each backup line right after its entry.
    c.Expect(EntryLines(log) == progress.shown, "the log's entries differ from those carried out");
    c.Expect(done == progress.shown.size(), "the done count differs from the entries shown");
    if (wanted && !listing && !workedAround) {
        c.Expect(firedAt == progress.shown.size(), "the run went on after the failing entry");
        c.Expect(clean && clean->shown.size() >= run.shown.size() &&
                     std::equal(run.shown.begin(), run.shown.end(), clean->shown.begin()),
                 "the entries carried out are not the first ones of the plan");
    } else {
        c.Expect(progress.shown.size() == plan.TickedCount(), "not every entry was carried out");
    }
    // What a Vanished fault removed was taken by the world, not by the run.
    std::string gone;
    Tree keptS = beforeS, keptT = beforeT;
    if (!fs.VanishedPath().empty()) {
        const std::string p = WithoutTrailingSeparator(fs.VanishedPath());
        const bool inS = p.starts_with(L.S);
        gone = Rel(inS ? L.S : L.T, p);
        (inS ? keptS : keptT) = Without(inS ? keptS : keptT, gone == "." ? "" : gone);
        if (gone == ".") (inS ? keptS : keptT).clear();
    }

    // Each backup line follows its entry and leads to a whole copy. A move's
    // line comes just before the move, so one whose move failed leads to
    // nothing, with the item still whole in place (or taken by the world).
    const Tree afterS = Snapshot(L.S), afterT = Snapshot(L.T), afterB = Snapshot(L.B);
    std::string previous;
    for (const std::string& line : SplitLog(log)) {
        if (line.starts_with("|Backup|")) {
            const std::string saved = FieldOf(line, 2), copy = FieldOf(line, 3);
            const bool owned = FieldOf(previous, 1) == "Overwrite File"
                                   ? FieldOf(previous, 3) == saved
                                   : FieldOf(previous, 2) == saved;
            c.Expect(owned, "a backup line follows an entry it does not belong to: " + line);
            const Tree copied = Subtree(afterB, Rel(L.B, copy));
            const Tree original = Subtree(beforeT, Rel(L.T, saved));
            const bool neverMoved =
                copied.empty() && !FieldOf(previous, 1).starts_with("Overwrite") &&
                Subtree(afterT, Rel(L.T, saved)) == Subtree(keptT, Rel(L.T, saved));
            c.Expect(copied == original || neverMoved,
                     "the backup line's copy is not whole: " + line);
        } else {
            previous = line;
        }
    }

    // Nothing to be deleted or overwritten is lost: it is in place and whole,
    // or whole in the backup folder, or (backups off) its entry was done.
    const std::vector<std::string>& doomed = clean ? clean->doomed : run.doomed;
    for (const std::string& item : doomed) {
        const Tree original = Subtree(keptT, item);
        if (original.empty() || Subtree(afterT, item) == original) continue;
        if (backup) {
            c.Expect(WholeInBackup(afterB, original), item + " is neither in place nor in backup");
        } else {
            bool completed = false;
            // Every entry shown was done, except the one that failed.
            const std::size_t finished =
                progress.shown.size() - (wanted && !listing && !workedAround ? 1 : 0);
            for (std::size_t i = 0; i < finished; ++i)
                completed |= FieldOf(progress.shown[i], 2) == L.T + "/" + item ||
                             FieldOf(progress.shown[i], 3) == L.T + "/" + item;
            c.Expect(completed, item + " was changed though its entry was not done");
        }
    }

    // No file is half-written, and nothing else is touched.
    for (const auto& [rel, content] : afterT) {
        auto t = beforeT.find(rel), s = beforeS.find(rel);
        c.Expect((t != beforeT.end() && t->second == content) ||
                     (s != beforeS.end() && s->second == content),
                 "target item " + rel + " is neither its old nor its new self");
    }
    std::set<std::string> saved;
    for (const auto& [rel, content] : beforeT)
        saved.insert(content);
    for (const auto& [rel, content] : afterB) {
        auto b = beforeB.find(rel);
        c.Expect((b != beforeB.end() && b->second == content) || saved.count(content),
                 "backup item " + rel + " is not a whole copy");
    }
    for (const auto& [rel, content] : beforeB)
        c.Expect(afterB.count(rel) && afterB.at(rel) == content,
                 "earlier backup " + rel + " changed");
    c.Expect(afterS == keptS, "the source changed");
    c.Expect(Snapshot(L.outside) == beforeOut, "a folder outside the profile changed");
    for (const std::string& root : {L.S, L.T, L.B})
        for (const std::string& t : Temporaries(root))
            c.Expect(false, "temporary left: " + t);

    // The next run, with nothing failing, finishes the job.
    PosixFileSystem posix;
    CollectingReporter again;
    Plan next;
    testing::BuildPlanInto(posix, again, {{PairLine(L.S, L.T, "0000"), true}}, B, next);
    next.TickAll();
    std::string nextLog;
    RecordingProgress nextProgress;
    testing::CarryOut(posix, again, next, nextProgress, nextLog, backup, B);
    c.Expect(again.reports.empty(), "the next run reported a failure");
    if (posix.FolderExists(L.S) && posix.FolderExists(L.T)) {
        c.Expect(Snapshot(L.T) == Snapshot(L.S), "the next run left the target no mirror");
        const Tree finalB = Snapshot(L.B);
        if (backup)
            for (const std::string& item : doomed) {
                const Tree original = Subtree(keptT, item);
                c.Expect(original.empty() || WholeInBackup(finalB, original),
                         item + " is not whole in the backup folder after the next run");
            }
    }
    for (const std::string& root : {L.S, L.T, L.B})
        c.Expect(Temporaries(root).empty(), "temporary left after the next run");
    run.violations = c.v;
    return run;
}

TEST(FaultFreeRun, MixesAllKindsAndMirrors) {
    for (const Setting& setting : kSettings) {
        SCOPED_TRACE(setting.name);
        RunResult clean = RunOnce(std::nullopt, setting, nullptr);
        EXPECT_TRUE(clean.violations.empty()) << ::testing::PrintToString(clean.violations);
        std::set<std::string> kinds;
        for (const std::string& e : clean.shown)
            kinds.insert(FieldOf(e, 1));
        // Every kind but Rename, which only a target that takes two
        // spellings for one name plans (the FAT and exFAT tests have it).
        EXPECT_EQ(kinds.size(), kKindCount - 1);
        EXPECT_FALSE(kinds.count(std::string(KindName(ActionKind::Rename))));
        // The file named clash is deleted (and saved) before the folder clash is made.
        auto at = [&](const std::string& prefix) {
            for (std::size_t i = 0; i < clean.shown.size(); ++i)
                if (clean.shown[i].starts_with(prefix) &&
                    clean.shown[i].find("/clash|") != std::string::npos)
                    return i;
            return clean.shown.size();
        };
        EXPECT_LT(at("|Delete File|"), at("|New Folder|"));
        EXPECT_LT(at("|New Folder|"), clean.shown.size());
        // On one file system, items are saved by moves and links and never
        // deleted by the run itself; elsewhere, or without backups, by none.
        auto calls = [&](Op op) { return clean.calls[static_cast<std::size_t>(op)]; };
        const bool moving = setting.backup && !setting.elsewhere;
        EXPECT_EQ(calls(Op::MoveItem) > 0, moving);
        EXPECT_EQ(calls(Op::HardLink) > 0, moving);
        EXPECT_EQ(calls(Op::DeleteFile) > 0, !moving);
        EXPECT_EQ(calls(Op::DeleteFolder) > 0, !moving);
    }
}

class FaultTest : public ::testing::TestWithParam<std::pair<Op, Fault>> {};

TEST_P(FaultTest, NothingLostAtAnyPosition) {
    const auto [op, fault] = GetParam();
    long tried = 0, held = 0;
    for (const Setting& setting : kSettings) {
        const RunResult clean = RunOnce(std::nullopt, setting, nullptr);
        ASSERT_TRUE(clean.violations.empty());
        // Not every operation is called in every setting (see FaultFreeRun).
        const int calls = clean.calls[static_cast<std::size_t>(op)];
        for (int position = 1; position <= calls; ++position) {
            RunResult r = RunOnce(FaultPlan{op, fault, position}, setting, &clean);
            ++tried;
            if (r.violations.empty()) {
                ++held;
                continue;
            }
            std::ostringstream out;
            for (const std::string& v : r.violations)
                out << "\n  " << v;
            ADD_FAILURE() << FaultName(fault) << " at " << OpName(op) << " #" << position << ", "
                          << setting.name << out.str();
        }
    }
    EXPECT_GT(tried, 0) << OpName(op) << " is never called";
    RecordOutcome("fault", std::string(FaultName(fault)) + " in " + std::string(OpName(op)), tried,
                  held);
}

std::vector<std::pair<Op, Fault>> Combinations() {
    std::vector<std::pair<Op, Fault>> all;
    for (Op op : kOps)
        for (Fault fault : kFaults)
            if (Applies(fault, op)) all.emplace_back(op, fault);
    return all;
}

INSTANTIATE_TEST_SUITE_P(EveryOperation, FaultTest, ::testing::ValuesIn(Combinations()),
                         [](const auto& info) {
                             std::string name = std::string(OpName(info.param.first)) + "_" +
                                                std::string(FaultName(info.param.second));
                             std::string clean;
                             for (char ch : name)
                                 if (std::isalnum(static_cast<unsigned char>(ch))) clean += ch;
                             return clean;
                         });

}  // namespace
}  // namespace twinmere::reliability
