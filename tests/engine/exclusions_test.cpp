// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/exclusions.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "common/random_trees.h"
#include "common/test_support.h"
#include "engine/workspace.h"
#include "model/path_names.h"
#include "platform/posix_file_system.h"

namespace twinmere {
namespace {

namespace fs = std::filesystem;
using testing::CollectingReporter;
using testing::MakeFolder;
using testing::MakeLink;
using testing::PairLine;
using testing::ReadFile;
using testing::StringLogSink;
using testing::TempDir;
using testing::WriteFile;

// Every item below a folder: relative path -> what it is ("<dir>", the link's
// target, or the content with the time).
using Snapshot = std::map<std::string, std::string>;

Snapshot Take(const std::string& root) {
    Snapshot items;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        const std::string rel = e.path().lexically_relative(root).string();
        if (e.is_symlink())
            items[rel] = "-> " + fs::read_symlink(e.path()).string();
        else if (e.is_directory())
            items[rel] = "<dir>";
        else
            items[rel] = ReadFile(e.path()) + " @" + std::to_string(testing::MtimeOf(e.path()));
    }
    return items;
}

bool IsFolder(const Snapshot& snap, const std::string& rel) {
    auto it = snap.find(rel);
    return it != snap.end() && it->second == "<dir>";
}

// Left out: matched itself, or inside a folder that is.
bool LeftOut(const ExcludePatterns& p, const Snapshot& snap, const std::string& rel) {
    if (p.Excludes(rel, IsFolder(snap, rel))) return true;
    for (std::size_t i = rel.find('/'); i != std::string::npos; i = rel.find('/', i + 1))
        if (p.Excludes(rel.substr(0, i), true)) return true;
    return false;
}

bool HoldsLeftOut(const ExcludePatterns& p, const Snapshot& snap, const std::string& folder) {
    for (const auto& [rel, what] : snap)
        if (rel.starts_with(folder + "/") && LeftOut(p, snap, rel)) return true;
    return false;
}

// Two trees in which each pattern form below finds items on both sides:
// common files that differ, files and folders only one side has, folders
// holding matches at several depths, a link, a name with a "*".
void LayOut(const std::string& S, const std::string& T, const std::string& elsewhere) {
    WriteFile(elsewhere + "/file", "outside");
    WriteFile(S + "/a.tmp", "new a", 2000);
    WriteFile(T + "/a.tmp", "old a", 1000);
    WriteFile(S + "/x.log", "x");
    WriteFile(T + "/y.log", "y");
    WriteFile(S + "/ax.txt", "ax");
    WriteFile(T + "/bx.txt", "bx");
    WriteFile(S + "/keep.txt", "keep", 3000);
    WriteFile(T + "/keep.txt", "kept", 4000);
    WriteFile(S + "/cache/f", "f");
    WriteFile(T + "/cache/g", "g");
    WriteFile(S + "/sub/deep/b.tmp", "b");
    WriteFile(S + "/sub/n.txt", "n");
    WriteFile(T + "/sub/deep/old.tmp", "old");
    WriteFile(T + "/sub/gone.txt", "gone");
    WriteFile(S + "/only-s/c.tmp", "c");
    WriteFile(S + "/only-s/d.txt", "d");
    WriteFile(S + "/only-s/in/e.txt", "e");
    WriteFile(T + "/only-t/e.tmp", "e");
    WriteFile(T + "/only-t/f.txt", "f");
    WriteFile(T + "/only-t/inner/cache/h", "h");
    WriteFile(T + "/only-t/inner/i.txt", "i");
    WriteFile(S + "/new/cache/x", "x");
    WriteFile(S + "/new/y", "y");
    WriteFile(S + "/st*r", "star s", 2000);
    WriteFile(T + "/st*r", "star t", 1000);
    MakeLink("../elsewhere/file", S + "/link.tmp");
}

const std::vector<std::string> kPatterns = {
    "*.tmp",     "**/*.tmp",        "?x.txt",    "[a]x.txt",      "[!a]x.txt",
    "**/cache/", "cache/",          "sub/**",    "only-?",        "only-*/",
    "st\\*r",    "/sub/deep/*.tmp", "**/in/e.*", "only-t/inner/", "new/*/x"};

struct Outcome {
    Snapshot before[2], after[2];
    std::vector<std::pair<PlanEntry, int>> entries;  // relative paths; the side of `from`
    std::size_t failures = 0;
};

Outcome PlanAndRun(const std::string& code, const std::string& pattern) {
    TempDir dir;
    const std::string S = dir / "s", T = dir / "t";
    MakeFolder(S);
    MakeFolder(T);
    LayOut(S, T, dir / "elsewhere");
    Outcome o;
    o.before[0] = Take(S);
    o.before[1] = Take(T);
    PosixFileSystem disk;
    CollectingReporter reporter;
    Workspace ws(disk, reporter);
    ws.SetBackupFolder(dir / "bk");
    ExcludePatterns patterns;
    if (!pattern.empty()) {
        EXPECT_EQ(patterns.Add(pattern), "");
    }
    ws.SetExcludePatterns(patterns);
    testing::BuildPlanFromLines(ws, {{PairLine(S, T, code), true}});
    for (std::size_t i = 0; i < ws.plan().size(); ++i) {
        PlanEntry e = ws.plan().at(i);
        const int side = e.from.starts_with(S + "/") ? 0 : 1;
        // Relative to the pair's folders, for the checks.
        for (std::string* path : {&e.from, &e.to})
            for (const std::string& root : {S + "/", T + "/"})
                if (path->starts_with(root)) *path = path->substr(root.size());
        o.entries.emplace_back(e, side);
    }
    StringLogSink log;
    RunObserver quiet;
    o.failures = ws.Run(log, quiet, {true, /*keepGoing=*/true}).failures.size();
    o.after[0] = Take(S);
    o.after[1] = Take(T);
    return o;
}

// Every option code, and each pattern form: items left out stay as they
// were on both sides, nothing left out appears, everything else ends as a
// run without the pattern leaves it, and no plan entry names an item left
// out or deletes a folder holding one.
TEST(Exclusions, LeftOutItemsAreUntouchedOnBothSidesUnderEveryCode) {
    for (int bits = 0; bits < 16; ++bits) {
        const std::string code = {char('0' + (bits >> 3 & 1)), char('0' + (bits >> 2 & 1)),
                                  char('0' + (bits >> 1 & 1)), char('0' + (bits & 1))};
        const Outcome plain = PlanAndRun(code, "");
        ASSERT_EQ(plain.failures, 0u) << code;
        for (const std::string& pattern : kPatterns) {
            SCOPED_TRACE("code " + code + " pattern '" + pattern + "'");
            ExcludePatterns p;
            ASSERT_EQ(p.Add(pattern), "");
            const Outcome with = PlanAndRun(code, pattern);
            EXPECT_EQ(with.failures, 0u);
            for (int side = 0; side < 2; ++side) {
                const Snapshot& before = with.before[side];
                const Snapshot& after = with.after[side];
                for (const auto& [rel, what] : before) {
                    if (LeftOut(p, before, rel)) {
                        auto it = after.find(rel);
                        EXPECT_TRUE(it != after.end() && it->second == what) << "changed: " << rel;
                    } else if (HoldsLeftOut(p, before, rel)) {
                        EXPECT_TRUE(after.count(rel)) << "deleted a folder holding: " << rel;
                    }
                }
                Snapshot both = after;
                both.insert(plain.after[side].begin(), plain.after[side].end());
                for (const auto& [rel, what] : both) {
                    if (LeftOut(p, after, rel) || LeftOut(p, plain.after[side], rel)) {
                        EXPECT_TRUE(before.count(rel) || !after.count(rel)) << "made: " << rel;
                        continue;
                    }
                    if (HoldsLeftOut(p, before, rel)) continue;
                    auto a = after.find(rel), b = plain.after[side].find(rel);
                    const bool same = (a == after.end()) == (b == plain.after[side].end()) &&
                                      (a == after.end() || a->second == b->second);
                    EXPECT_TRUE(same) << "differs from a run without the pattern: " << rel;
                }
            }
            for (const auto& [e, side] : with.entries) {
                const Snapshot& from = with.before[side];
                EXPECT_FALSE(LeftOut(p, from, e.from)) << EntryText(e);
                if (e.kind == ActionKind::NewFile || e.kind == ActionKind::OverwriteFile) {
                    const std::string to =
                        e.kind == ActionKind::NewFile ? e.to + GetFileName(e.from) : e.to;
                    EXPECT_FALSE(LeftOut(p, with.before[1 - side], to)) << EntryText(e);
                }
                if (e.kind == ActionKind::DeleteFolder) {
                    EXPECT_FALSE(HoldsLeftOut(p, from, e.from)) << EntryText(e);
                }
            }
        }
    }
}

// With a pattern, a plan prints exactly what its run does: the trees left
// by the run plan nothing more that the same pattern lets through, on random
// pairs under the codes that leave no clash of kinds behind.
TEST(Exclusions, ARunLeavesNothingForTheSamePatternsToDo) {
    const char* codes[] = {"0000", "0100", "1000", "0010", "0110"};
    for (std::uint64_t seed = 1; seed <= 10; ++seed) {
        const char* code = codes[seed % 5];
        SCOPED_TRACE("seed " + std::to_string(seed) + " code " + code);
        TempDir dir;
        const std::string S = dir / "s", T = dir / "t";
        MakeFolder(S);
        MakeFolder(T);
        WriteFile(dir / "elsewhere/file", "x");
        testing::Rng rng{seed};
        testing::TreeMaker(rng, dir / "elsewhere").Pair(S, T);
        const Snapshot before[2] = {Take(S), Take(T)};
        PosixFileSystem disk;
        CollectingReporter reporter;
        Workspace ws(disk, reporter);
        ws.SetBackupFolder(dir / "bk");
        ExcludePatterns p;
        ASSERT_EQ(p.Add("**/*1*"), "");  // about one name in ten
        ASSERT_EQ(p.Add("[a-c]*/"), "");
        ws.SetExcludePatterns(p);
        testing::BuildPlanFromLines(ws, {{PairLine(S, T, code), true}});
        StringLogSink log;
        RunObserver quiet;
        ASSERT_TRUE(ws.Run(log, quiet, {true}).finished())
            << (reporter.reports.empty() ? "" : reporter.reports[0].description);
        for (int side = 0; side < 2; ++side) {
            const Snapshot after = Take(side == 0 ? S : T);
            for (const auto& [rel, what] : before[side]) {
                if (!LeftOut(p, before[side], rel)) continue;
                auto it = after.find(rel);
                EXPECT_TRUE(it != after.end() && it->second == what) << rel;
            }
        }
        testing::BuildPlanFromLines(ws, {{PairLine(S, T, code), true}});
        EXPECT_EQ(ws.plan().size(), 0u) << (ws.plan().empty() ? "" : EntryText(ws.plan().at(0)));
        EXPECT_TRUE(reporter.reports.empty());
    }
}

// A failure while a folder is copied without what is left out takes away
// what the copy had made, as a whole folder's copy does.
TEST(Exclusions, AFailedCopyLeavingOutRemovesWhatItMade) {
    struct FailSecondFile : PosixFileSystem {
        int files = 0;
        Status CopyFile(const std::string& s, const std::string& d,
                        const Replacing* replacing) override {
            if (++files == 2) return Status::FromErrno(ENOSPC);
            return PosixFileSystem::CopyFile(s, d, replacing);
        }
    } disk;
    TempDir dir;
    const std::string S = dir / "s", T = dir / "t";
    WriteFile(S + "/new/a.txt", "a");
    WriteFile(S + "/new/b.txt", "b");
    WriteFile(S + "/new/skip.tmp", "s");
    MakeFolder(T);
    auto patterns = std::make_shared<ExcludePatterns>();
    ASSERT_EQ(patterns->Add("**/*.tmp"), "");
    const PairExclusions out(patterns, S + "/", T + "/", {});
    Status s = CopyFolderLeavingOut(disk, S + "/new", T + "/new", out);
    EXPECT_EQ(s.number, ENOSPC);
    EXPECT_EQ(s.path, T + "/new/b.txt");
    EXPECT_FALSE(testing::Exists(T + "/new"));
    // Once the disk has room, the copy is whole but for what is left out.
    disk.files = 2;
    ASSERT_TRUE(CopyFolderLeavingOut(disk, S + "/new", T + "/new", out).ok());
    EXPECT_EQ(ReadFile(T + "/new/a.txt"), "a");
    EXPECT_EQ(ReadFile(T + "/new/b.txt"), "b");
    EXPECT_FALSE(testing::Exists(T + "/new/skip.tmp"));
}

// A new folder copied without what is left out is made empty and filled
// item by item; once full it has its source's bits, times and attributes,
// as a folder copied whole has them: a private folder stays private rather
// than come out with the bits of a folder just made.
TEST(Exclusions, AFolderCopiedLeavingOutKeepsItsOwnBitsTimesAndAttributes) {
    TempDir dir;
    const std::string S = dir / "s", T = dir / "t";
    WriteFile(S + "/new/a.txt", "a");
    WriteFile(S + "/new/skip.tmp", "s");
    WriteFile(S + "/new/inner/b.txt", "b");
    WriteFile(S + "/new/inner/skip.tmp", "s");
    const bool attrs = ::setxattr((S + "/new").c_str(), "user.kind", "private", 7, 0) == 0;
    struct Case {
        const char* folder;
        fs::perms bits;
        std::int64_t mtime;
    } cases[] = {{"/new/inner", fs::perms(0750), 1200}, {"/new", fs::perms(0700), 1100}};
    for (const Case& c : cases) {
        fs::permissions(S + c.folder, c.bits);
        testing::SetMtime(S + c.folder, c.mtime);
    }
    MakeFolder(T);
    auto patterns = std::make_shared<ExcludePatterns>();
    ASSERT_EQ(patterns->Add("**/*.tmp"), "");
    const PairExclusions out(patterns, S + "/", T + "/", {});
    PosixFileSystem disk;
    ASSERT_TRUE(CopyFolderLeavingOut(disk, S + "/new", T + "/new", out).ok());
    EXPECT_FALSE(testing::Exists(T + "/new/skip.tmp"));
    EXPECT_FALSE(testing::Exists(T + "/new/inner/skip.tmp"));
    EXPECT_EQ(ReadFile(T + "/new/inner/b.txt"), "b");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        EXPECT_EQ(static_cast<int>(fs::status(T + c.folder).permissions()),
                  static_cast<int>(c.bits));
        EXPECT_EQ(testing::MtimeOf(T + c.folder), c.mtime);
    }
    if (attrs) {
        char value[16] = {};
        EXPECT_EQ(::getxattr((T + "/new").c_str(), "user.kind", value, sizeof value), 7);
        EXPECT_STREQ(value, "private");
    }
}

TEST(Exclusions, FolderBytesLeaveOutWhatIsLeftOut) {
    TempDir dir;
    const std::string S = dir / "s";
    WriteFile(S + "/d/a", std::string(100, 'a'));
    WriteFile(S + "/d/b.tmp", std::string(20, 'b'));
    WriteFile(S + "/d/e/c", std::string(3, 'c'));
    WriteFile(S + "/d/e/skip/x", std::string(1000, 'x'));
    auto patterns = std::make_shared<ExcludePatterns>();
    ASSERT_EQ(patterns->Add("*/*.tmp"), "");
    ASSERT_EQ(patterns->Add("**/skip/"), "");
    const PairExclusions out(patterns, S + "/", dir / "t/", {});
    PosixFileSystem disk;
    EXPECT_EQ(FolderBytes(disk, S + "/d", nullptr).value, 1123);
    EXPECT_EQ(FolderBytes(disk, S + "/d", &out).value, 103);
    EXPECT_EQ(FolderBytes(disk, S + "/gone", &out).status.number, ENOENT);
}

}  // namespace
}  // namespace twinmere
