// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/settings_store.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "model/profile.h"
#include "platform/program_paths.h"

namespace twinmere {
namespace {

using Lines = std::vector<std::string>;

// Composes a full profile line from source, target and mode with that mode's preset options, so
// expected values match exactly what ComposeProfileLine produces.
std::string Line(const std::string& source, const std::string& target, Mode mode) {
    return ComposeProfileLine({source, target, mode, PresetOptions(mode)});
}

// True when the store lists a section of exactly this name; used to show that an empty profile
// list removes Folders instead of leaving it empty.
bool HasSection(const SettingsStore& store, const std::string& name) {
    auto sections = store.Sections();
    return std::find(sections.begin(), sections.end(), name) != sections.end();
}

// Collects only the key names of a section, in the order GetAll yields them; callers sort them
// where that order is not under test.
std::vector<std::string> KeysOf(const SettingsStore& store, std::string_view section) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : store.GetAll(section))
        keys.push_back(key);
    return keys;
}

class SettingsStoreTest : public ::testing::Test {
protected:
    // Removing the file at Location() before each test makes every test start as a first start;
    // nothing is removed after a test, so the next SetUp does that.
    void SetUp() override { QFile::remove(QString::fromStdString(store.Location())); }

    // Replaces the store's file with text written by hand.
    void WriteRawFile(const std::string& text) {
        QString path = QString::fromStdString(store.Location());
        // The config folder is created first, since open would fail in a folder that does not
        // exist yet.
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        // Truncate discards what an earlier write left, so the file holds exactly this text, with
        // damaged or non-UTF-8 bytes written as they are.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.data(), qint64(text.size()));
    }

    SettingsStore store;
};

// Expects the file at $XDG_CONFIG_HOME/Twinmere/Twinmere.conf; with the variable unset, the
// expected path would begin at "/Twinmere".
TEST_F(SettingsStoreTest, LivesInTheConfigFolderUnderTwinmere) {
    QString expected = qEnvironmentVariable("XDG_CONFIG_HOME") + "/Twinmere/Twinmere.conf";
    EXPECT_EQ(store.Location(), expected.toStdString());
}

// With no file there are no profiles, and the backup folder defaults to TwinmereBkDir in the home
// folder. Deleting a section that does not exist reports false.
TEST_F(SettingsStoreTest, FirstStartHasNoProfilesAndTheDefaultBackupFolder) {
    EXPECT_TRUE(LoadProfileLines(store).empty());
    EXPECT_EQ(LoadBackupFolder(store), QDir::homePath().toStdString() + "/TwinmereBkDir");
    EXPECT_FALSE(store.DeleteSection("Folders"));  // no such section
}

// Without HOME, Qt would take "/" for the home folder: backups would go to
// /TwinmereBkDir. The user's home folder in the password database is used.
TEST_F(SettingsStoreTest, WithoutHomeTheUsersOwnHomeFolderIsUsed) {
    // The password database entry for the effective user gives the reference home folder; the test
    // is skipped when there is none or it is not absolute.
    const passwd* user = ::getpwuid(::geteuid());
    if (!user || !user->pw_dir || user->pw_dir[0] != '/') GTEST_SKIP() << "no home folder known";
    // HOME is saved for restoring at the end; an unset HOME comes back as an empty one.
    const std::string kept = std::getenv("HOME") ? std::getenv("HOME") : "";
    // Three broken states are tried: unset, empty and relative. Each must be replaced by the
    // user's home folder, which then also decides the default backup folder.
    for (const char* missing : {static_cast<const char*>(nullptr), "", "relative"}) {
        if (missing)
            ::setenv("HOME", missing, 1);
        else
            ::unsetenv("HOME");
        EXPECT_TRUE(SettleHomeFolder());
        EXPECT_STREQ(std::getenv("HOME"), user->pw_dir);
        EXPECT_EQ(DefaultBackupFolderPath(), std::string(user->pw_dir) + "/TwinmereBkDir");
    }
    ::setenv("HOME", "/somewhere/else", 1);
    EXPECT_TRUE(SettleHomeFolder());
    EXPECT_STREQ(std::getenv("HOME"), "/somewhere/else");  // a HOME that is set is kept
    ::setenv("HOME", kept.c_str(), 1);
}

// Twelve profiles reach keys past str9, where a text sort would put str10 and str11 before str2.
// Keys are compared after sorting because GetAll's order is not checked, while LoadProfileLines
// must return the original order.
TEST_F(SettingsStoreTest, TwelveProfilesAreStoredDenseAndComeBackInOrder) {
    Lines lines;
    // Mode(i % 3) cycles through the three modes in turn.
    for (int i = 0; i < 12; ++i)
        lines.push_back(
            Line("/src/" + std::to_string(i), "/dst/" + std::to_string(i), Mode(i % 3)));
    ASSERT_TRUE(WriteProfileLines(store, lines));

    auto keys = KeysOf(store, "Folders");
    std::sort(keys.begin(), keys.end());
    std::vector<std::string> expectedKeys;
    for (int i = 0; i < 12; ++i)
        expectedKeys.push_back("str" + std::to_string(i));
    std::sort(expectedKeys.begin(), expectedKeys.end());
    EXPECT_EQ(keys, expectedKeys);
    // Keys are dense from str0, so the eleventh line sits under str10.
    EXPECT_EQ(store.Get("Folders", "str10"), lines[10]);
    EXPECT_EQ(LoadProfileLines(store), lines);
}

// Rewriting three lines as one leaves only str0, with no stale str1 or str2. An empty list then
// removes Folders entirely, and the bkdir section saved first survives both writes.
TEST_F(SettingsStoreTest, RewritingReplacesTheWholeSectionAndKeepsOtherSections) {
    ASSERT_TRUE(SaveBackupFolder(store, "/backups"));
    ASSERT_TRUE(WriteProfileLines(store, {"|a| => |b|", "|c| => |d|", "|e| => |f|"}));
    ASSERT_TRUE(WriteProfileLines(store, {"|c| => |d|"}));
    EXPECT_EQ(KeysOf(store, "Folders"), std::vector<std::string>{"str0"});
    EXPECT_EQ(LoadProfileLines(store), Lines{"|c| => |d|"});

    ASSERT_TRUE(WriteProfileLines(store, {}));
    EXPECT_FALSE(HasSection(store, "Folders"));
    EXPECT_TRUE(LoadProfileLines(store).empty());
    EXPECT_EQ(LoadBackupFolder(store), "/backups");
}

// Backslashes, commas, semicolons, equals signs, quotes, a hash mark, surrounding spaces, an
// @Variant-like text, non-ASCII names and a tab could each be escaped or reinterpreted by an INI
// writer; every line must come back byte for byte.
TEST_F(SettingsStoreTest, AwkwardTextRoundTrips) {
    const Lines lines = {
        Line("C:\\Work\\a", "D:\\Copy\\", Mode::Backup),
        Line("/a, b; c = d", "/\"quoted\" #hash", Mode::Synchronize),
        Line("  /lead and trail  ", "@Variant(x)", Mode::Customize),
        Line("/文件夹/é", "/tab\there", Mode::Backup),
    };
    ASSERT_TRUE(WriteProfileLines(store, lines));
    EXPECT_EQ(LoadProfileLines(store), lines);
}

// A hand-written file and the lines LoadProfileLines must produce from it.
struct DamagedCase {
    const char* name;
    std::string file;
    Lines expected;
};

class DamagedStore : public SettingsStoreTest, public ::testing::WithParamInterface<DamagedCase> {};

// Loads a raw file, then checks two round trips: writing the loaded lines back, and going through
// LoadProfiles and WriteProfiles. Both must keep exactly the expected lines, one dense key per
// line.
TEST_P(DamagedStore, LoadsEveryNumberedValueInNumericOrder) {
    WriteRawFile(GetParam().file);
    Lines loaded = LoadProfileLines(store);
    EXPECT_EQ(loaded, GetParam().expected);

    // Writing back what was loaded keeps every line, under dense keys.
    ASSERT_TRUE(WriteProfileLines(store, loaded));
    EXPECT_EQ(LoadProfileLines(store), GetParam().expected);
    EXPECT_EQ(KeysOf(store, "Folders").size(), GetParam().expected.size());

    // So does loading them as profiles and storing those, hand edits included.
    WriteRawFile(GetParam().file);
    ASSERT_TRUE(WriteProfiles(store, LoadProfiles(store)));
    EXPECT_EQ(LoadProfileLines(store), GetParam().expected);
}

// Keys order by the number after "str", not as text, so str9 precedes str10 and str100. Keys
// without a plain number after str are dropped. str01 and str1 both count as 1 and both are kept,
// str01 first. A number too large for any integer sorts last, and a file that is not INI text
// yields no lines.
INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedStore,
    ::testing::Values(
        DamagedCase{
            "GapsAreClosed", "[Folders]\nstr5=|f|\nstr0=|a|\nstr2=|c|\n", {"|a|", "|c|", "|f|"}},
        DamagedCase{"TenComesAfterNine",
                    "[Folders]\nstr10=ten\nstr9=nine\nstr1=one\nstr100=hundred\n",
                    {"one", "nine", "ten", "hundred"}},
        DamagedCase{"KeysWithoutANumberAreSkipped",
                    "[Folders]\nstr=x\nstrx=x\nfoo=x\nstr-1=x\nstr1a=x\nstr1=kept\n",
                    {"kept"}},
        DamagedCase{"LeadingZerosCountByTheirNumber",
                    "[Folders]\nstr2=two\nstr01=one\nstr1=uno\n",
                    {"one", "uno", "two"}},
        DamagedCase{"AValueThatIsNoProfileLineIsKept",
                    "[Folders]\nstr0=not a profile\nstr1=\n",
                    {"not a profile", ""}},
        DamagedCase{"AnUnquotedCommaKeepsTheText",
                    "[Folders]\nstr0=|/a, b| => |/c|\n",
                    {"|/a, b| => |/c|"}},
        DamagedCase{"AHugeNumberSortsLast",
                    "[Folders]\nstr99999999999999999999999=last\nstr3=first\n",
                    {"first", "last"}},
        DamagedCase{"NoFoldersSection", "[bkdir]\nbkdir=/b\n", {}},
        DamagedCase{"NotAnIniFileAtAll", std::string("\x01\x02[[[\n=\n\xff\xfe garbage", 18), {}}),
    [](const ::testing::TestParamInfo<DamagedCase>& info) { return std::string(info.param.name); });

// A store never written counts as readable, and so does one just written. With every permission
// removed from the file, Readable turns false; the test skips this step as root, who can read the
// file anyway. Owner read and write are given back afterwards.
TEST_F(SettingsStoreTest, AStoreThatCannotBeReadSaysSo) {
    EXPECT_TRUE(store.Readable());  // never written: empty, and readable
    ASSERT_TRUE(WriteProfileLines(store, {Line("/a", "/b", Mode::Backup)}));
    EXPECT_TRUE(store.Readable());
    const std::string path = store.Location();
    if (::geteuid() == 0) GTEST_SKIP() << "root reads a file whatever its permissions";
    std::filesystem::permissions(path, std::filesystem::perms::none);
    EXPECT_FALSE(store.Readable());
    std::filesystem::permissions(
        path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

// A folder standing at the file's own path makes Readable false; it is removed again so later
// tests can create the file.
TEST_F(SettingsStoreTest, AFolderWhereTheFileShouldBeIsUnreadable) {
    const QString path = QString::fromStdString(store.Location());
    QFile::remove(path);
    QDir().mkpath(path);
    EXPECT_FALSE(store.Readable());
    QDir(path).removeRecursively();
}

// A freshly constructed second store sees the saved folder, so SaveBackupFolder writes through
// instead of holding the value in this instance. The raw Get shows it under section and key bkdir.
TEST_F(SettingsStoreTest, BackupFolderIsSavedAtOnce) {
    ASSERT_TRUE(SaveBackupFolder(store, "/home/ann/Backups"));
    EXPECT_EQ(LoadBackupFolder(SettingsStore()), "/home/ann/Backups");
    EXPECT_EQ(store.Get("bkdir", "bkdir", "none"), "/home/ann/Backups");
}

// An empty stored value falls back to the default folder, just as no value does.
TEST_F(SettingsStoreTest, AnEmptyBackupFolderValueMeansTheDefaultFolder) {
    const std::string byDefault = QDir::homePath().toStdString() + "/TwinmereBkDir";
    ASSERT_TRUE(SaveBackupFolder(store, ""));
    EXPECT_EQ(LoadBackupFolder(store), byDefault);

    // "\555555" makes an unpaired surrogate, which QSettings writes back as
    // nothing when the profiles are saved.
    WriteRawFile("[Folders]\nstr0=|/a| => |/b|\n[bkdir]\nbkdir=\\555555\n");
    ASSERT_TRUE(WriteProfileLines(store, {"|/a| => |/c|"}));
    // A later time makes QSettings read the file instead of what it keeps.
    const std::filesystem::path file = store.Location();
    std::filesystem::last_write_time(
        file, std::filesystem::last_write_time(file) + std::chrono::hours(1));
    // The rewritten bkdir is then read as an empty string, not the fallback "none", and
    // LoadBackupFolder still turns it into the default.
    EXPECT_EQ(store.Get("bkdir", "bkdir", "none"), "");
    EXPECT_EQ(LoadBackupFolder(store), byDefault);
}

// Get returns the fallback only when the key is absent: a stored empty string comes back empty,
// and deleting the section brings the fallback back.
TEST_F(SettingsStoreTest, GetFallsBackOnlyWhenNothingIsStored) {
    EXPECT_EQ(store.Get("s", "k", "fallback"), "fallback");
    ASSERT_TRUE(store.Save("s", "k", ""));
    EXPECT_EQ(store.Get("s", "k", "fallback"), "");
    ASSERT_TRUE(store.DeleteSection("s"));
    EXPECT_EQ(store.Get("s", "k", "fallback"), "fallback");
}

}  // namespace
}  // namespace twinmere
