// SPDX-License-Identifier: GPL-3.0-or-later
// The settings file as people and accidents leave it: edited by hand, cut
// short, filled with junk, or not a readable file at all. Loading never
// fails and loses no profile QSettings can read, in key order; loading
// writes nothing; writing the list back keeps it and the other sections; a
// file that cannot be read is never overwritten.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <sstream>

#include "common/test_support.h"
#include "platform/settings_store.h"
#include "reliability/reliability_support.h"

namespace twinmere::reliability {
namespace {

namespace fs = std::filesystem;
using testing::MakeLink;
using testing::ReadFile;
using testing::WithoutRootOverrides;
using testing::WriteFile;
using Lines = std::vector<std::string>;

// Each i gives a distinct pair of paths. Odd i get code "1101" and even i get "0000", so both
// codes appear among the profiles.
std::string L(int i) {
    return PairLine("/home/ann/Projects " + std::to_string(i),
                    "/media/usb/Projects " + std::to_string(i), i % 2 ? "1101" : "0000");
}

Lines Ls(std::initializer_list<int> numbers) {
    Lines lines;
    for (int i : numbers)
        lines.push_back(L(i));
    return lines;
}

// The lines of an INI file, each ended by a line feed.
std::string Ini(std::initializer_list<std::string> lines) {
    // The last line gets its line feed too, so concatenated Ini pieces stay on separate lines.
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

// Reproducible binary junk: `size` bytes of any value but those in `without`.
std::string Junk(unsigned seed, std::size_t size, std::string_view without = {}) {
    // A fixed seed gives the same bytes on every run. Each draw keeps its low byte, and bytes
    // listed in without are drawn again, so the loop runs until size acceptable bytes are
    // collected.
    std::mt19937 random(seed);
    std::string junk;
    while (junk.size() < size) {
        const char c = static_cast<char>(random() & 0xff);
        if (without.find(c) == std::string_view::npos) junk += c;
    }
    return junk;
}

// Shown when two lists differ, without printing megabytes of them.
std::string Difference(const Lines& got, const Lines& want) {
    // An empty string means equal, so EXPECT_EQ against "" passes. Otherwise the message gives
    // both sizes and the first differing index, with each line cut to 80 bytes and non-printable
    // bytes shown as \xNN.
    if (got == want) return {};
    auto shown = [](const std::string& s) {
        std::string out;
        for (unsigned char c : s.substr(0, 80)) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += c >= 32 && c < 127 ? std::string(1, char(c)) : std::string(hex);
        }
        return out + (s.size() > 80 ? "... (" + std::to_string(s.size()) + " bytes)" : "");
    };
    std::ostringstream out;
    out << "got " << got.size() << " lines, want " << want.size();
    for (std::size_t i = 0; i < std::max(got.size(), want.size()); ++i) {
        // A missing side shows as "none": for got {a, b} and want {a}, the first difference is at
        // 1, got [b], want [none].
        if (i < got.size() && i < want.size() && got[i] == want[i]) continue;
        out << "; first difference at " << i << ": got ["
            << (i < got.size() ? shown(got[i]) : "none") << "], want ["
            << (i < want.size() ? shown(want[i]) : "none") << "]";
        break;
    }
    return out.str();
}

// Everything at a path: a folder's tree, a file's bytes, a link's target.
Tree State(const std::string& path) {
    std::error_code ec;
    // symlink_status records a link at path as a link and does not follow it. A missing path, or
    // one whose status fails, gives an empty tree.
    const fs::file_status st = fs::symlink_status(path, ec);
    if (fs::is_directory(st)) return Snapshot(path);
    if (fs::is_symlink(st)) return {{"", "<link>" + fs::read_symlink(path).string()}};
    if (fs::exists(st)) return {{"", ReadFile(path)}};
    return {};
}

// Each case gets a store of its own name, so a file QSettings has read and
// keeps in memory for an earlier case never stands in for this one's.
SettingsStore FreshStore() {
    // The counter lives for the whole process and is not reset between tests, so names never
    // repeat.
    static int count = 0;
    return SettingsStore("TwinmereStored" + std::to_string(++count));
}

const char* const kSummaryContents =
    "settings file edited by hand or damaged (keys out of order, missing or foreign, values "
    "that are no profile line, megabyte values, NUL bytes, invalid UTF-8, binary junk, broken "
    "INI syntax, cut short)";
const char* const kSummaryPlaces =
    "settings file unreadable, write-only, read-only, in a read-only folder, a folder, a link "
    "loop, or its folder a file";

struct DamagedFile {
    std::string what;
    std::string bytes;
    Lines expected;  // every profile line QSettings reads from it, in key order
};

std::vector<DamagedFile> DamagedFiles() {
    // Placed before, after or between the profile sections, so each case can also check that
    // saving keeps the backup folder.
    const std::string bkdir = "[bkdir]\nbkdir=/media/usb/TwinmereBkDir\n";
    std::vector<DamagedFile> cases = {
        {"keys out of order",
         bkdir + Ini({"[Folders]", "str3=" + L(3), "str0=" + L(0), "str10=" + L(10), "str2=" + L(2),
                      "str1=" + L(1), "str9=" + L(9)}),
         Ls({0, 1, 2, 3, 9, 10})},
        {"keys missing, leaving gaps",
         Ini({"[Folders]", "str7=" + L(7), "str2=" + L(2), "str100=" + L(100)}) + bkdir,
         Ls({2, 7, 100})},
        {"numbers past any integer type",
         Ini({"[Folders]", "str18446744073709551616=" + L(3), "str5000000000=" + L(2),
              "str99999999999999999999999999999=" + L(4), "str4294967296=" + L(1)}),
         Ls({1, 2, 3, 4})},
        {"a number a megabyte long",
         Ini({"[Folders]", "str" + std::string(1 << 20, '9') + "=" + L(1), "str0=" + L(0)}),
         Ls({0, 1})},
        {"leading zeros", Ini({"[Folders]", "str002=" + L(2), "str1=" + L(1), "str0000=" + L(0)}),
         Ls({0, 1, 2})},
        {"keys that are not str followed by digits",
         Ini({"[Folders]", "str=a", "Str2=b", "STR3=c", "str-4=d", "str+5=e", "str6a=f", "str0x7=g",
              "str 8=h", "str\xd9\xa3=Arabic-Indic three", "str\xef\xbc\x91=full-width one",
              "xstr9=i", "str1.5=j", "profile=k", "str/1=l", "str4=" + L(4), "str1=" + L(1)}),
         Ls({1, 4})},
        {"values that are no profile line",
         Ini({"[Folders]", "str0=hello", "str1=", "str2=|only a bar", "str3=" + L(3),
              "str4=|/a| ?? |/b|", "str5=|||||||||"}),
         {"hello", "", "|only a bar", L(3), "|/a| ?? |/b|", "|||||||||"}},
        {"a value of 8 MiB",
         Ini({"[Folders]", "str2=" + L(2),
              "str1=" + PairLine("/" + std::string(8 << 20, 'a'), "/b", "0000"), "str0=" + L(0)}),
         {L(0), PairLine("/" + std::string(8 << 20, 'a'), "/b", "0000"), L(2)}},
        {"a line of 16 MiB with no '=' in it",
         Ini({"[Folders]", "str0=" + L(0), std::string(16 << 20, 'x'), "str1=" + L(1)}),
         Ls({0, 1})},
        {"NUL bytes in values and keys",
         Ini({"[Folders]", std::string("str0=|/a\0b| => |/c|", 19), std::string("\0str5=x", 7),
              std::string("st\0r6=y", 7), "str1=" + L(1)}),
         {std::string("|/a\0b| => |/c|", 14), L(1)}},
        {"invalid UTF-8",
         Ini({"[Folders]", "str0=" + PairLine("/data/\xff\xfe", "/b\xc3(", "0000"),
              "str1=" + L(1)}),
         {PairLine("/data/\xef\xbf\xbd\xef\xbf\xbd", "/b\xef\xbf\xbd(", "0000"), L(1)}},
        {"binary junk lines between the profiles", {}, Ls({0, 1, 2, 3})},
        {"binary junk before the first section and after the last line", {}, Ls({0, 1})},
        {"cut short in the middle of a value",
         Ini({"[Folders]", "str0=" + L(0), "str1=" + L(1)}) + "str2=" + L(2).substr(0, 30),
         {L(0), L(1), L(2).substr(0, 30)}},
        {"cut short in the middle of a key",
         Ini({"[Folders]", "str0=" + L(0), "str1=" + L(1)}) + "str2", Ls({0, 1})},
        {"nothing but 64 KiB of binary junk", Junk(7, 64 << 10), {}},
        {"a section header never closed", Ini({"[Folders", "str1=" + L(1), "str0=" + L(0)}),
         Ls({0, 1})},
        {"lines without '=' and keys without a name",
         Ini({"[Folders]", "str0=" + L(0), "just some words", "=no key", "str1=" + L(1), "["}),
         Ls({0, 1})},
        {"a UTF-8 byte-order mark, as some editors write",
         "\xef\xbb\xbf" + Ini({"[Folders]", "str1=" + L(1), "str0=" + L(0)}) + bkdir, Ls({0, 1})},
        {"Windows and old Mac line ends",
         "[Folders]\r\nstr0=" + L(0) + "\r\nstr1=" + L(1) + "\rstr2=" + L(2) + "\r", Ls({0, 1, 2})},
        {"spaces and tabs around names and values",
         Ini({"  [Folders]  ", "\tstr0 = " + L(0) + "  ", " str1\t=\t" + L(1)}), Ls({0, 1})},
        {"the section split in two, others between",
         Ini({"[Folders]", "str1=" + L(1)}) + bkdir +
             Ini({"[Other]", "x=1", "[Folders]", "str0=" + L(0)}),
         Ls({0, 1})},
        {"comments", Ini({"; written by hand", "[Folders]", "; str5=" + L(5), "str0=" + L(0)}),
         Ls({0})},
        {"a quote left open at the end of the file",
         Ini({"[Folders]", "str0=" + L(0)}) + "str1=\"" + L(1), Ls({0, 1})},
        {"a comma and an '@' in a path, not quoted",
         Ini({"[Folders]", "str0=" + PairLine("/home/ann/mail, @work", "/media/usb/mail", "0000"),
              "str1=" + L(1)}),
         {PairLine("/home/ann/mail, @work", "/media/usb/mail", "0000"), L(1)}},
        {"keys written with QSettings' escapes",
         Ini({"[Folders]", "str%31=" + L(1), "str%U0030=" + L(0)}), Ls({0, 1})},
        {"profiles kept under [General] as Folders/strN",
         Ini({"[General]", "Folders/str1=" + L(1), "Folders/str0=" + L(0)}), Ls({0, 1})},
    };
    // Twenty thousand profiles, stored last to first.
    DamagedFile many{"20,000 profiles stored last to first", "[Folders]\n", {}};
    // Stored from highest to lowest key while expected runs from 0 up, so the loader must order
    // keys numerically and not as stored or as text (str10 after str9).
    for (int i = 19999; i >= 0; --i)
        many.bytes += "str" + std::to_string(i) + "=" + L(i) + "\n";
    for (int i = 0; i < 20000; ++i)
        many.expected.push_back(L(i));
    cases.push_back(std::move(many));

    // Junk lines hold no '=', so they set no key, and no '[', '"' or '\\',
    // which would open a section, a quote running on, or a line continued.
    for (DamagedFile& c : cases) {
        // The two cases listed with empty bytes get them here. Junk lines of 200, 500, 800 and
        // 1100 bytes come before str0 to str3.
        if (c.what == "binary junk lines between the profiles") {
            c.bytes = "[Folders]\n";
            for (int i = 0; i < 4; ++i)
                c.bytes += Junk(i, 200 + 300 * i, "\n\r=[\"\\") + "\nstr" + std::to_string(i) +
                           "=" + L(i) + "\n";
        } else if (c.what == "binary junk before the first section and after the last line") {
            // The leading junk excludes only quotes and backslashes, so it may hold '[', '=' and
            // line ends. The trailing 64 KiB excludes nothing.
            c.bytes = Junk(11, 4096, "\"\\") + "\n" +
                      Ini({"[Folders]", "str0=" + L(0), "str1=" + L(1)}) + Junk(12, 64 << 10);
        }
    }
    return cases;
}

TEST(StoredSettings, DamagedFileLoadsEveryReadableProfileInOrder) {
    long tried = 0, held = 0;
    for (const DamagedFile& c : DamagedFiles()) {
        SCOPED_TRACE(c.what);
        // A case counts as held when the failure state after it equals the one before it.
        const int failures = ::testing::Test::HasFailure();
        ++tried;

        // Loading keeps every line, in key order, and leaves the file as it was.
        SettingsStore store = FreshStore();
        const std::string conf = store.Location();
        // Raw bytes are written before anything in this store reads the file.
        WriteFile(conf, c.bytes);
        const Lines loaded = LoadProfileLines(store);
        EXPECT_EQ(Difference(loaded, c.expected), "");
        // Bytes are compared exactly, so any rewrite during loading fails here, even one that only
        // reformats the file.
        EXPECT_TRUE(ReadFile(conf) == c.bytes) << "loading changed the file";

        // Saving what was loaded keeps it, and keeps the backup folder.
        const std::string backup = LoadBackupFolder(store);
        EXPECT_TRUE(WriteProfileLines(store, loaded));
        testing::SetMtime(conf, 2000000000);  // read the written file again, not what is cached
        EXPECT_EQ(Difference(LoadProfileLines(store), c.expected), "");
        EXPECT_EQ(LoadBackupFolder(store), backup);

        // Saving over the damaged file before anything in this process has
        // read it succeeds and says so.
        SettingsStore other = FreshStore();
        WriteFile(other.Location(), c.bytes);
        EXPECT_TRUE(WriteProfileLines(other, c.expected));
        testing::SetMtime(other.Location(), 2000000000);
        EXPECT_EQ(Difference(LoadProfileLines(other), c.expected), "");
        // Both files hold the same bytes, so the first store's backup folder is the expected value
        // here too.
        EXPECT_EQ(LoadBackupFolder(other), backup);

        held += ::testing::Test::HasFailure() == failures;
        // Removing each store's folder leaves nothing from this case for later ones.
        fs::remove_all(fs::path(conf).parent_path());
        fs::remove_all(fs::path(other.Location()).parent_path());
    }
    RecordOutcome("stored", kSummaryContents, tried, held);
}

struct BrokenPlace {
    std::string what;
    std::function<void(const std::string& conf)> make;
    Lines expected;   // what loading gives
    bool writable;    // whether writing a new list succeeds
    bool unreadable;  // whether a user cannot open the file for reading
};

std::vector<BrokenPlace> BrokenPlaces() {
    // The file holds one profile, str0, and then gets the given mode.
    auto withMode = [](mode_t mode) {
        return [mode](const std::string& conf) {
            WriteFile(conf, Ini({"[Folders]", "str0=" + L(0)}));
            ::chmod(conf.c_str(), mode);
        };
    };
    // Fields are what, make, expected, writable, unreadable. In the link case the link's relative
    // target is its own name, so it resolves to itself.
    return {
        {"the file cannot be read (mode 000)", withMode(0), {}, false, true},
        {"the file can be written but not read (mode 200)", withMode(0200), {}, false, true},
        {"the file is read-only (mode 400)", withMode(0400), Ls({0}), false, false},
        // Damaged too, so that the format error QSettings meets while reading
        // cannot hide the failed write.
        {"its folder is read-only",
         [](const std::string& conf) {
             // A byte-order mark and an unclosed section header, as in the damaged-file cases,
             // which still load as profiles 0 and 1.
             WriteFile(conf, "\xef\xbb\xbf" + Ini({"[Folders", "str1=" + L(1), "str0=" + L(0)}));
             ::chmod(fs::path(conf).parent_path().c_str(), 0500);
         },
         Ls({0, 1}), false, false},
        {"the file is a folder",
         [](const std::string& conf) { WriteFile(conf + "/str0", L(0)); },
         {},
         false,
         false},
        {"its folder is a file",
         [](const std::string& conf) {
             // A file takes the place of the settings folder, so the settings path lies below a
             // regular file.
             WriteFile(fs::path(conf).parent_path().string(), Ini({"[Folders]", "str0=" + L(0)}));
         },
         {},
         false,
         false},
        {"the file is a link to itself",
         [](const std::string& conf) { MakeLink(fs::path(conf).filename().string(), conf); },
         {},
         true,
         false},
        {"the file is empty",
         [](const std::string& conf) { WriteFile(conf, ""); },
         {},
         true,
         false},
    };
}

TEST(StoredSettings, BrokenPlaceLoadsWithoutHarmAndIsNeverOverwrittenUnread) {
    long tried = 0, held = 0;
    for (const BrokenPlace& c : BrokenPlaces()) {
        SCOPED_TRACE(c.what);
        const int failures = ::testing::Test::HasFailure();
        ++tried;

        SettingsStore store = FreshStore();
        const std::string conf = store.Location();
        const std::string folder = fs::path(conf).parent_path().string();
        c.make(conf);
        // The folder's state is taken after setup and compared after the load and after a failed
        // write.
        const Tree before = State(folder);
        Lines loaded;
        {
            // The scope covers only the readability probe and the load, and ends before State
            // reads the folder again.
            WithoutRootOverrides asAUser;
            if (c.unreadable) {
                // This checks that the setup really blocks reading, since the case would prove
                // nothing if the file could be opened.
                const int fd = ::open(conf.c_str(), O_RDONLY);
                EXPECT_LT(fd, 0) << "the file stayed readable";
                if (fd >= 0) ::close(fd);
            }
            loaded = LoadProfileLines(store);
        }
        EXPECT_EQ(State(folder), before) << "loading changed what was there";
        bool written;
        {
            WithoutRootOverrides asAUser;
            // A list differing from any file's content, so a successful write can be told apart
            // from what was already there.
            written = WriteProfileLines(store, Ls({7}));
        }
        EXPECT_EQ(Difference(loaded, c.expected), "");
        EXPECT_EQ(written, c.writable);
        // A successful write must read back as profile 7, and a failed one must leave the folder
        // exactly as it was.
        if (written)
            EXPECT_EQ(Difference(LoadProfileLines(store), Ls({7})), "");
        else
            EXPECT_EQ(State(folder), before) << "a failed write changed what was there";

        // The folder's mode is set back to 0700 below, so remove_all can enter a folder left
        // read-only.
        held += ::testing::Test::HasFailure() == failures;
        ::chmod(folder.c_str(), 0700);
        fs::remove_all(folder);
    }
    RecordOutcome("stored", kSummaryPlaces, tried, held);
}

}  // namespace
}  // namespace twinmere::reliability
