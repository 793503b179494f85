// SPDX-License-Identifier: GPL-3.0-or-later
// Names of one file in a source tree end as names of one copy in the target,
// whichever entries copy them: New File, a New Folder's copy, Overwrite File.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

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

ino_t InodeOf(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// The real disk, where another program may write just before a copy.
class WrittenToDisk : public PosixFileSystem {
public:
    using PosixFileSystem::CopyFile;
    Status CopyFile(const std::string& source, const std::string& destination,
                    const Replacing* replacing) override {
        if (++copies == writeBeforeCopy && write) write();
        return PosixFileSystem::CopyFile(source, destination, replacing);
    }
    int copies = 0;
    int writeBeforeCopy = 0;
    std::function<void()> write;
};

class HardLinksTest : public testing::PairRunFixture<WrittenToDisk> {
protected:
    void Link(const std::string& existing, const std::string& name) {
        ASSERT_EQ(::link(existing.c_str(), name.c_str()), 0) << name;
    }
};

TEST_F(HardLinksTest, NamesOfOneSourceFileAreNamesOfOneCopy) {
    const std::vector<std::string> group = {"new/e", "a", "b", "sub/c"};
    WriteFile(S + "/a", "shared", 5000);
    MakeFolder(S + "/new");
    MakeFolder(S + "/sub");
    MakeFolder(T + "/sub");
    for (const char* name : {"b", "sub/c", "new/e"})
        Link(S + "/a", S + "/" + std::string(name));
    WriteFile(S + "/sub/d", "shared", 5000);  // alike, but a file of its own

    BuildFor("0000");
    plan.TickAll();
    Run();
    ASSERT_TRUE(reporter.reports.empty()) << reporter.reports[0].description;
    const ino_t one = InodeOf(T + "/a");
    ASSERT_NE(one, 0u);
    for (const std::string& name : group)
        EXPECT_EQ(InodeOf(T + "/" + name), one) << name;
    EXPECT_NE(InodeOf(T + "/sub/d"), one);
    BuildFor("0000");
    EXPECT_TRUE(plan.empty());

    // Changed through one name, the file is overwritten under all of them;
    // they stay one file, and each old name is in the backup folder.
    WriteFile(S + "/a", "changed", 6000);
    BuildFor("0000");
    EXPECT_EQ(plan.size(), group.size());
    plan.TickAll();
    Run();
    ASSERT_TRUE(reporter.reports.empty()) << reporter.reports[0].description;
    const ino_t changed = InodeOf(T + "/a");
    for (const std::string& name : group) {
        EXPECT_EQ(InodeOf(T + "/" + name), changed) << name;
        EXPECT_EQ(ReadFile(T + "/" + name), "changed") << name;
    }
    EXPECT_EQ(ReadFile(B + "b"), "shared");
    EXPECT_EQ(ReadFile(B + "e"), "shared");
    BuildFor("0000");
    EXPECT_TRUE(plan.empty());
}

// A copy that changed after the run made it is no longer the source's copy:
// the next name gets a copy of its own, and nothing written there is shared.
TEST_F(HardLinksTest, ACopyChangedSinceItWasMadeIsNotLinkedTo) {
    WriteFile(S + "/a", "shared", 5000);
    Link(S + "/a", S + "/b");
    BuildFor("0000");
    plan.TickAll();
    // The plan copies b first (the name found last stands first).
    ASSERT_EQ(plan.at(0).from, S + "/b");
    disk.writeBeforeCopy = 2;
    disk.write = [&] { WriteFile(T + "/b", "written since", 7000); };
    Run();
    EXPECT_EQ(ReadFile(T + "/a"), "shared");
    EXPECT_EQ(ReadFile(T + "/b"), "written since");
    EXPECT_NE(InodeOf(T + "/a"), InodeOf(T + "/b"));
}

}  // namespace
}  // namespace twinmere
