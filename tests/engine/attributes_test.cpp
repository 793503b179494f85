// SPDX-License-Identifier: GPL-3.0-or-later
// Items alike on both sides but for their permission bits or owner: the run
// brings those over without copying data, and a second plan is empty.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/pair_run_fixture.h"
#include "platform/posix_file_system.h"

namespace twinmere {
namespace {

using testing::MakeFolder;
using testing::ReadFile;
using testing::WriteFile;

mode_t ModeOf(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

uid_t OwnerOf(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 ? st.st_uid : 0;
}

void Chmod(const std::string& path, mode_t mode) {
    ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

void SetXattr(const std::string& path, const std::string& name, const std::string& value) {
    ASSERT_EQ(::lsetxattr(path.c_str(), name.c_str(), value.data(), value.size(), 0), 0) << path;
}

// An access list: the owner rw-, user 1234 r--, the group r--, mask r--,
// others ---; as the kernel stores it.
std::string AccessList() {
    const std::uint32_t acl[] = {2,          0x00060001, 0xffffffff, 0x00040002,
                                 1234,       0x00040004, 0xffffffff, 0x00040010,
                                 0xffffffff, 0x00000020, 0xffffffff};
    return std::string(reinterpret_cast<const char*>(acl), sizeof acl);
}

// Whether the folder's file system keeps user attributes and access lists.
bool KeepsXattrs(const std::string& folder) {
    const std::string probe = folder + "/.probe";
    WriteFile(probe, "", 5000);
    const std::string acl = AccessList();
    const bool keeps =
        ::lsetxattr(probe.c_str(), "user.probe", "x", 1, 0) == 0 &&
        ::lsetxattr(probe.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) == 0;
    std::filesystem::remove(probe);
    return keeps;
}

class AttributesTest : public testing::PairRunFixture<PosixFileSystem> {
protected:
    std::vector<std::string> Texts() {
        std::vector<std::string> texts;
        for (std::size_t i = 0; i < plan.size(); ++i)
            texts.push_back(EntryText(plan.at(i)));
        return texts;
    }
    std::string Update(const std::string& rel) {
        return EntryText(ActionKind::UpdateAttributes, S + "/" + rel, T + "/" + rel);
    }
};

// The same trees on both sides, told apart only by bits: what the plan
// holds, and the target's bits after the run.
TEST_F(AttributesTest, BitsAloneAreBroughtOverAndPlannedOnce) {
    struct Case {
        const char* what;
        std::string code;
        std::function<void(const std::string& s, const std::string& t)> change;
        std::vector<std::string> planned;  // relative paths with an Update Attributes entry
        std::vector<std::pair<std::string, mode_t>> after;
    };
    const std::vector<Case> cases = {
        {"a file made private",
         "0000",
         [](const std::string& s, const std::string&) { Chmod(s + "/d/private.txt", 0600); },
         {"d/private.txt"},
         {{"d/private.txt", 0600}, {"d", 0755}}},
        {"a folder made private, and one opened up",
         "0000",
         [](const std::string& s, const std::string& t) {
             Chmod(s + "/d", 0700);
             Chmod(t + "/e", 0700);
         },
         {"d", "e"},
         {{"d", 0700}, {"e", 0755}, {"d/private.txt", 0644}}},
        {"an executable bit under a synchronize",
         "1001",
         [](const std::string& s, const std::string&) { Chmod(s + "/e/run.sh", 0755); },
         {"e/run.sh"},
         {{"e/run.sh", 0755}}},
        {"only newer files are copied: bits stay",
         "0100",
         [](const std::string& s, const std::string&) { Chmod(s + "/d/private.txt", 0600); },
         {},
         {{"d/private.txt", 0644}}},
        {"the folders the user named keep their own bits",
         "0000",
         [](const std::string& s, const std::string&) { Chmod(s, 0700); },
         {},
         {{".", 0755}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(S);
        std::filesystem::remove_all(T);
        for (const std::string& side : {S, T}) {
            WriteFile(side + "/d/private.txt", "secret", 5000);
            WriteFile(side + "/e/run.sh", "echo", 5000);
            Chmod(side, 0755);
            Chmod(side + "/d", 0755);
            Chmod(side + "/e", 0755);
            Chmod(side + "/d/private.txt", 0644);
            Chmod(side + "/e/run.sh", 0644);
        }
        c.change(S, T);
        BuildFor(c.code);
        std::vector<std::string> wanted;
        for (const std::string& rel : c.planned)
            wanted.push_back(Update(rel));
        std::vector<std::string> texts = Texts();
        std::sort(texts.begin(), texts.end());
        std::sort(wanted.begin(), wanted.end());
        EXPECT_EQ(texts, wanted);
        plan.TickAll();
        Run();
        EXPECT_TRUE(reporter.reports.empty());
        for (const auto& [rel, mode] : c.after)
            EXPECT_EQ(ModeOf(T + "/" + rel), mode) << rel;
        EXPECT_EQ(ReadFile(T + "/d/private.txt"), "secret");
        BuildFor(c.code);
        EXPECT_EQ(plan.size(), 0u) << (plan.empty() ? "" : EntryText(plan.at(0)));
    }
}

// The group comes after the five kinds, and the run reaches it after the
// files the folder gets: a folder made read-only still takes its new file.
TEST_F(AttributesTest, AFolderGetsItsBitsAfterItsContents) {
    WriteFile(S + "/ro/new.txt", "new", 5000);
    MakeFolder(T + "/ro");
    Chmod(S + "/ro", 0555);
    BuildFor("0000");
    ASSERT_EQ(Texts(),
              (std::vector<std::string>{
                  EntryText(ActionKind::NewFile, S + "/ro/new.txt", T + "/ro/"), Update("ro")}));
    plan.TickAll();
    {
        testing::WithoutRootOverrides asAUser;
        Run();
    }
    EXPECT_TRUE(reporter.reports.empty());
    EXPECT_EQ(ReadFile(T + "/ro/new.txt"), "new");
    EXPECT_EQ(ModeOf(T + "/ro"), 0555u);
    Chmod(S + "/ro", 0755);
    Chmod(T + "/ro", 0755);
}

// A folder on both sides that the run adds to, takes from or replaces in
// ends with the source's time, as a copied folder does, with no entry of
// its own; one whose time alone differs is left as it is, and so are those
// of a run that changes nothing inside them.
TEST_F(AttributesTest, AFolderTheRunChangesGetsTheSourcesTime) {
    const std::vector<std::string> folders = {"adds", "takes", "replaces", "unticked", "alike"};
    for (const std::string& side : {S, T}) {
        for (const std::string& f : folders)
            WriteFile(side + "/" + f + "/kept.txt", "kept", 5000);
        Chmod(side + "/takes", 0755);
    }
    WriteFile(S + "/adds/new.txt", "new", 5000);
    WriteFile(T + "/takes/old.txt", "old", 5000);
    WriteFile(S + "/replaces/kept.txt", "newer", 6000);
    WriteFile(S + "/unticked/new.txt", "new", 5000);
    for (const std::string& f : folders) {
        testing::SetMtime(S + "/" + f, 7000);
        testing::SetMtime(T + "/" + f, 8000);
    }
    BuildFor("0000");
    EXPECT_EQ(plan.size(), 4u);
    for (std::size_t i = 0; i < plan.size(); ++i) {
        EXPECT_NE(plan.at(i).kind, ActionKind::UpdateAttributes) << EntryText(plan.at(i));
        plan.SetTicked(i, plan.at(i).from.find("unticked") == std::string::npos);
    }
    Run();
    EXPECT_TRUE(reporter.reports.empty());
    for (const char* f : {"adds", "takes", "replaces"})
        EXPECT_EQ(testing::MtimeOf(T + "/" + f), 7000) << f;
    EXPECT_EQ(testing::MtimeOf(T + "/unticked"), 8000);
    EXPECT_EQ(testing::MtimeOf(T + "/alike"), 8000);
    EXPECT_EQ(ReadFile(T + "/replaces/kept.txt"), "newer");
}

// Compared by content, items alike but for their extended attributes or
// access lists get them from the source, those the source lacks removed; a
// comparison by time and size reads no attributes and plans nothing.
TEST_F(AttributesTest, ComparedByContentExtendedAttributesFollowTheSource) {
    if (!KeepsXattrs(S)) GTEST_SKIP() << "the temporary folder keeps no user attributes or ACLs";
    for (const std::string& side : {S, T}) {
        for (const char* name : {"tag.txt", "extra.txt", "acl.txt", "same.txt", "ro.txt"})
            WriteFile(side + "/d/" + name, "same", 5000);
        SetXattr(side + "/d/same.txt", "user.tag", "one");
        Chmod(side + "/d/acl.txt", 0640);
    }
    SetXattr(S + "/d/tag.txt", "user.tag", "new");
    SetXattr(T + "/d/tag.txt", "user.tag", "old");
    SetXattr(T + "/d/extra.txt", "user.stale", "gone");
    SetXattr(S + "/d/acl.txt", "system.posix_acl_access", AccessList());
    SetXattr(S + "/d", "user.folder", "f");
    SetXattr(S + "/d/ro.txt", "user.tag", "read-only");
    Chmod(S + "/d/ro.txt", 0444);
    Chmod(T + "/d/ro.txt", 0444);
    const std::string wanted[] = {"d", "d/acl.txt", "d/extra.txt", "d/ro.txt", "d/tag.txt"};

    BuildFor("0000");
    EXPECT_TRUE(plan.empty()) << EntryText(plan.at(0));
    workspace.SetFileComparison(FileComparison::Content);
    BuildFor("0000");
    std::vector<std::string> texts = Texts();
    std::sort(texts.begin(), texts.end());
    std::vector<std::string> want;
    for (const std::string& rel : wanted)
        want.push_back(Update(rel));
    std::sort(want.begin(), want.end());
    EXPECT_EQ(texts, want);
    plan.TickAll();
    {
        testing::WithoutRootOverrides asAUser;
        Run();
    }
    EXPECT_TRUE(reporter.reports.empty());
    for (const std::string& rel : wanted)
        EXPECT_EQ(testing::XattrsOf(T + "/" + rel), testing::XattrsOf(S + "/" + rel)) << rel;
    EXPECT_EQ(ModeOf(T + "/d/ro.txt"), 0444u);
    EXPECT_EQ(ModeOf(T + "/d/acl.txt"), 0640u);
    BuildFor("0000");
    EXPECT_TRUE(plan.empty()) << EntryText(plan.at(0));
    Chmod(S + "/d/ro.txt", 0644);
    Chmod(T + "/d/ro.txt", 0644);
}

// Another program wrote into the file since the plan: its bits are not
// touched, and the run goes on with the rest.
TEST_F(AttributesTest, AFileChangedSinceThePlanKeepsItsBits) {
    for (const std::string& side : {S, T}) {
        WriteFile(side + "/a.txt", "a", 5000);
        WriteFile(side + "/b.txt", "b", 5000);
        Chmod(side + "/a.txt", 0644);
        Chmod(side + "/b.txt", 0644);
    }
    Chmod(S + "/a.txt", 0600);
    Chmod(S + "/b.txt", 0600);
    BuildFor("0000");
    ASSERT_EQ(plan.size(), 2u);
    WriteFile(T + "/a.txt", "written since", 6000);
    Chmod(T + "/a.txt", 0644);
    plan.TickAll();
    Run();
    EXPECT_EQ(ModeOf(T + "/a.txt"), 0644u);
    EXPECT_EQ(ModeOf(T + "/b.txt"), 0600u);
    EXPECT_EQ(ReadFile(T + "/a.txt"), "written since");
}

// Run as root, an owner alone differing is an attribute to bring over.
TEST_F(AttributesTest, AsRootTheOwnerFollowsTheSource) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give files away";
    for (const std::string& side : {S, T}) {
        WriteFile(side + "/mine.txt", "m", 5000);
        Chmod(side + "/mine.txt", 0640);
    }
    ASSERT_EQ(::chown((T + "/mine.txt").c_str(), 4321, 4321), 0);
    BuildFor("0000");
    ASSERT_EQ(Texts(), std::vector<std::string>{Update("mine.txt")});
    plan.TickAll();
    Run();
    EXPECT_EQ(OwnerOf(T + "/mine.txt"), 0u);
    EXPECT_EQ(ModeOf(T + "/mine.txt"), 0640u);
    BuildFor("0000");
    EXPECT_TRUE(plan.empty());
}

}  // namespace
}  // namespace twinmere
