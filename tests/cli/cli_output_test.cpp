// SPDX-License-Identifier: GPL-3.0-or-later
// twinmere-cli's figures, machine-readable plans, excludes and progress, run
// as a user runs it: the real program on real trees.

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli_support.h"
#include "common/test_support.h"
#include "model/plan.h"

namespace twinmere {
namespace {

namespace fs = std::filesystem;
using testing::CliOutcome;
using testing::Exists;
using testing::MakeFolder;
using testing::Quote;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// Parts are cut at each delimiter, and a delimiter at the very end adds no empty last part.
// "a\nb\n" gives {"a", "b"}, "a\n\nb" keeps its empty middle part, and empty text gives no parts.
std::vector<std::string> Split(const std::string& text, char end) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, end))
        parts.push_back(part);
    return parts;
}

// Each test gets a fresh temporary folder holding the source S, the target T, the backup folder B
// and the log file.
class CliOutputTest : public ::testing::Test {
protected:
    TempDir dir;
    std::string S = dir / "s", T = dir / "t", B = dir / "bk", log = dir / "Twinmere.log";
    void SetUp() override {
        MakeFolder(S);
        MakeFolder(T);
    }
    CliOutcome Cli(const std::string& args) { return testing::RunCli(args, dir); }
    // The pair's code is passed through as given, "0000" unless a test names another.
    std::string Pair(const std::string& code = "0000") const {
        return "--pair " + Quote(S) + " " + Quote(T) + " " + code + " --backup-dir " + Quote(B);
    }
    std::string Run(const std::string& code = "0000") const {
        return "run " + Pair(code) + " --log " + Quote(log);
    }
    // One entry of each kind, of known sizes.
    void LayOutKnownTree() {
        WriteFile(S + "/new/a", std::string(100, 'a'));
        WriteFile(S + "/new/deep/b", std::string(23, 'b'));
        WriteFile(T + "/old/c", std::string(7, 'c'));
        WriteFile(T + "/old/d/e", std::string(50, 'e'));
        WriteFile(S + "/f1", std::string(1000, 'f'));
        WriteFile(S + "/f2", std::string(24, 'f'));
        WriteFile(T + "/gone", std::string(5, 'g'));
        // The source copy is the newer of the two, with 2000 against 1000, so o becomes an
        // overwrite: its 300 bytes are copied and the target's 200 are backed up.
        WriteFile(S + "/o", std::string(300, 'n'), 2000);
        WriteFile(T + "/o", std::string(200, 'o'), 1000);
    }
};

// Traced from the tree above: New Folder is 100+23=123 and Delete Folder is 7+50=57. Total copy is
// 123+1024+300=1447, and total backup is 57+5+200=262 across 6 entries.
const std::vector<std::string> kKnownFigures = {
    "New Folder:      1 entry, 123 bytes to copy, 0 bytes to back up",
    "Delete Folder:   1 entry, 0 bytes to copy, 57 bytes to back up",
    "New File:        2 entries, 1024 bytes (1.0 KiB) to copy, 0 bytes to back up",
    "Delete File:     1 entry, 0 bytes to copy, 5 bytes to back up",
    "Overwrite File:  1 entry, 300 bytes to copy, 200 bytes to back up",
    "Total:           6 entries, 1447 bytes (1.4 KiB) to copy, 262 bytes to back up",
};

// A run reports the same figures in past tense, so only these two phrases differ from the plan's
// lines.
std::vector<std::string> WithRunWords(std::vector<std::string> lines) {
    for (std::string& line : lines) {
        line = std::regex_replace(line, std::regex(" to copy"), " copied");
        line = std::regex_replace(line, std::regex(" to back up"), " backed up");
    }
    return lines;
}

TEST_F(CliOutputTest, SummaryGivesTheFiguresOfAKnownTree) {
    LayOutKnownTree();
    const CliOutcome plain = Cli("plan " + Pair());
    ASSERT_EQ(plain.status, 0) << plain.err;
    // A plan without the summary flag prints one line per entry, six here.
    ASSERT_EQ(Split(plain.out, '\n').size(), 6u);

    CliOutcome summary = Cli("plan " + Pair() + " --summary");
    EXPECT_EQ(summary.status, 0);
    std::vector<std::string> lines = Split(summary.out, '\n');
    // The six entry lines are followed by the six figure lines.
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 6), Split(plain.out, '\n'));
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 6, lines.end()), kKnownFigures);

    CliOutcome only = Cli("plan " + Pair() + " --summary-only");
    EXPECT_EQ(Split(only.out, '\n'), kKnownFigures);
    CliOutcome nul = Cli("plan " + Pair() + " --summary-only -0");
    // With -0 the same figure lines are ended by NUL instead of a line break.
    EXPECT_EQ(Split(nul.out, '\0'), kKnownFigures);
    CliOutcome json = Cli("plan " + Pair() + " --summary-only --json");
    // In JSON the last line carries the totals, 1447 to copy and 262 to back up.
    EXPECT_EQ(Split(json.out, '\n').back(),
              "{\"summary\":\"Total\",\"entries\":6,\"copy\":1447,\"backup\":262}");
    // The two summary flags together are refused with status 2.
    EXPECT_EQ(Cli("plan " + Pair() + " --summary --summary-only").status, 2);

    // Leaving a folder out of the new one takes its bytes out of the figures.
    CliOutcome excluded = Cli("plan " + Pair() + " --summary-only --exclude new/deep/");
    // Leaving out new/deep drops b's 23 bytes, 123-23=100, while the folder stays one entry.
    EXPECT_EQ(Split(excluded.out, '\n')[0],
              "New Folder:      1 entry, 100 bytes to copy, 0 bytes to back up");

    // The run ends with the same figures for what it did, and the time it took.
    CliOutcome run = Cli(Run());
    EXPECT_EQ(run.status, 0) << run.err;
    // Standard output gets only the closing message; the figures and the time go to standard
    // error.
    EXPECT_EQ(run.out, "Backup Finished!\n");
    std::vector<std::string> err = Split(run.err, '\n');
    ASSERT_GE(err.size(), 7u) << run.err;
    // The six figure lines are the ones just before the last line, and the last line is the time.
    EXPECT_EQ(std::vector<std::string>(err.end() - 7, err.end() - 1), WithRunWords(kKnownFigures));
    EXPECT_TRUE(std::regex_match(err.back(), std::regex("Time: +[0-9.]+ s \\(comparing [0-9.]+ s, "
                                                        "carrying out [0-9.]+ s at .*/s\\)")))
        << err.back();
}

// The raw bytes of a JSON string as Qt reads it, each lone "\udcXX" taken
// back as the byte XX (what Python's os.fsencode does).
std::string RawBytes(const QString& text) {
    std::string raw;
    QString run;
    // The ordinary characters collected so far are written out as UTF-8 before each raw byte,
    // which keeps the bytes in their order.
    auto flush = [&] {
        raw += run.toUtf8().toStdString();
        run.clear();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        // A low surrogate right after a high one is half of a real character and is kept as text.
        const bool paired = i > 0 && QChar::isHighSurrogate(text[i - 1].unicode());
        if (u >= 0xDC80 && u <= 0xDCFF && !paired) {
            flush();
            raw.push_back(static_cast<char>(u - 0xDC00));
        } else {
            run.append(text[i]);
        }
    }
    flush();
    return raw;
}

TEST_F(CliOutputTest, JsonAndNulEndedPlansRoundTripEveryName) {
    // The names hold the plan's own bar separator, line breaks, quotes, control characters, and
    // byte runs that are not valid UTF-8.
    const std::vector<std::string> names = {
        "a|b.txt",
        "line\nbreak",
        "|New File|      |x| => |y|",
        "tab\there",
        "quote\"d",
        "back\\slash",
        "caf\xc3\xa9",
        "ctl\x01\x1f",
        "emoji \xf0\x9f\x98\x80",
        "\xf0\x90\x82\x80 pair with low dc80",
        "raw\xff\xfe",
        "cesu\xed\xa0\x80",
        "overlong\xc0\xaf",
        "cut\xe2\x82",
        "\xdc\x80 looks like an escape",
    };
    std::map<std::string, std::int64_t> sizes;
    // This mtime is 1000000000 seconds, which is 2001-09-09T01:46:40Z in UTC, the value checked
    // below.
    std::int64_t mtime = 1000000000;
    for (const std::string& name : names) {
        // Each file is as long as its name, so its size tells which source file a JSON line is
        // about.
        WriteFile(S + "/" + name, std::string(name.size(), 'x'), mtime);
        sizes[S + "/" + name] = static_cast<std::int64_t>(name.size());
    }
    // The folder appears only in the source, so it is one New Folder entry whose size is the 5
    // bytes inside it.
    WriteFile(S + "/dir|with\nbreak/inner", "12345");
    // This file appears only in the target, so it is a Delete File; its mtime 1234567890 is
    // 2009-02-13T23:31:30Z.
    WriteFile(T + "/gone|\n", "g", 1234567890);

    CliOutcome json = Cli("plan " + Pair() + " --json");
    ASSERT_EQ(json.status, 0) << json.err;
    std::set<std::string> newFiles;
    int folders = 0, deletions = 0;
    // Each line must parse on its own, so a line break inside a name has to be escaped in the
    // JSON.
    for (const std::string& line : Split(json.out, '\n')) {
        QJsonParseError error;
        const QJsonObject o =
            QJsonDocument::fromJson(QByteArray::fromStdString(line), &error).object();
        ASSERT_EQ(error.error, QJsonParseError::NoError) << line;
        const std::string kind = o["kind"].toString().toStdString();
        const std::string source = RawBytes(o["source"].toString());
        if (kind == "New File") {
            // A new file's destination is the target folder with a trailing slash.
            EXPECT_EQ(RawBytes(o["destination"].toString()), T + "/");
            EXPECT_EQ(o["size"].toInteger(), sizes[source]) << source;
            EXPECT_EQ(o["mtime"].toString(), "2001-09-09T01:46:40Z");
            newFiles.insert(source);
        } else if (kind == "New Folder") {
            EXPECT_EQ(source, S + "/dir|with\nbreak");
            EXPECT_EQ(RawBytes(o["destination"].toString()), T + "/dir|with\nbreak");
            EXPECT_EQ(o["size"].toInteger(), 5);
            EXPECT_TRUE(o["mtime"].isNull());
            ++folders;
        } else {
            EXPECT_EQ(kind, "Delete File");
            EXPECT_EQ(source, T + "/gone|\n");
            EXPECT_TRUE(o["destination"].isNull());
            EXPECT_EQ(o["mtime"].toString(), "2009-02-13T23:31:30Z");
            ++deletions;
        }
    }
    std::set<std::string> expected;
    for (const std::string& name : names)
        expected.insert(S + "/" + name);
    // Every name must come back byte for byte as exactly one New File.
    EXPECT_EQ(newFiles, expected);
    EXPECT_EQ(folders, 1);
    EXPECT_EQ(deletions, 1);
    // Each name's bytes that are not UTF-8 are escaped, and only those.
    EXPECT_NE(json.out.find("raw\\udcff\\udcfe"), std::string::npos);
    EXPECT_NE(json.out.find("caf\xc3\xa9"), std::string::npos);

    // NUL-ended lines are the entry texts, whatever the names hold.
    CliOutcome nul = Cli("plan " + Pair() + " -0");
    std::set<std::string> records;
    for (const std::string& record : Split(nul.out, '\0'))
        records.insert(record);
    std::set<std::string> texts;
    for (const std::string& name : names)
        texts.insert(EntryText(ActionKind::NewFile, S + "/" + name, T + "/"));
    texts.insert(EntryText(ActionKind::NewFolder, S + "/dir|with\nbreak", T + "/dir|with\nbreak"));
    texts.insert(EntryText(ActionKind::DeleteFile, T + "/gone|\n", ""));
    EXPECT_EQ(records, texts);
    // The -0 and --json formats cannot be combined, and asking for both gives status 2.
    EXPECT_EQ(Cli("plan " + Pair() + " -0 --json").status, 2);
}

TEST_F(CliOutputTest, ExcludesFromOptionsAndFilesLeaveItemsAlone) {
    WriteFile(S + "/keep.txt", "k");
    WriteFile(S + "/a.tmp", "tmp");
    WriteFile(S + "/sub/b.tmp", "tmp");
    WriteFile(S + "/sub/c.txt", "c");
    WriteFile(S + "/cache/x", "x");
    WriteFile(T + "/cache/y", "y");
    WriteFile(T + "/notes.bak", "mine");
    WriteFile(T + "/old/z.bak", "z");
    WriteFile(T + "/old/w.txt", "w");
    const std::string patterns = dir / "patterns";
    // The patterns file mixes CRLF and LF line ends with a comment line and a blank line. The
    // cache pattern covers both sides, so cache/x is not copied and cache/y is not deleted, while
    // the .bak patterns keep the target's backups.
    WriteFile(patterns, "# caches and backups\r\n\r\n**/cache/\r\n*.bak\n**/*.bak\n");
    // The pattern 'nothing*' matches no item here and changes nothing.
    const std::string excludes =
        " --exclude '**/*.tmp' --exclude-from " + Quote(patterns) + " --exclude 'nothing*'";
    CliOutcome plan = Cli("plan " + Pair() + excludes);
    ASSERT_EQ(plan.status, 0) << plan.err;
    // sub is new to the target: copied without its b.tmp; old holds a .bak,
    // so only its w.txt is deleted.
    EXPECT_EQ(plan.out, "|New Folder|    |" + S + "/sub| => |" + T + "/sub|\n" +
                            "|New File|      |" + S + "/keep.txt| => |" + T + "/|\n" +
                            "|Delete File|   |" + T + "/old/w.txt|\n");
    CliOutcome run = Cli(Run() + excludes);
    ASSERT_EQ(run.status, 0) << run.err;
    // The run carried out exactly the entries the plan printed.
    std::string recorded;
    for (std::string line : Split(ReadFile(log), '\n')) {
        // Log lines may end in CR LF, so the CR is removed before comparing.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Only entry lines are kept; the backup lines the run logs in between are left out.
        if (line.starts_with("|") && !line.starts_with("|Backup|")) recorded += line + "\n";
    }
    EXPECT_EQ(recorded, plan.out);
    EXPECT_EQ(ReadFile(T + "/notes.bak"), "mine");
    EXPECT_EQ(ReadFile(T + "/old/z.bak"), "z");
    EXPECT_EQ(ReadFile(T + "/cache/y"), "y");
    EXPECT_FALSE(testing::Exists(T + "/cache/x"));
    EXPECT_FALSE(testing::Exists(T + "/a.tmp"));
    EXPECT_FALSE(testing::Exists(T + "/sub/b.tmp"));
    EXPECT_EQ(ReadFile(T + "/sub/c.txt"), "c");
    EXPECT_FALSE(testing::Exists(T + "/old/w.txt"));
    // Once the run is done, planning again finds nothing left to do.
    EXPECT_EQ(Cli("plan " + Pair() + excludes).out, "");

    WriteFile(dir / "bad-patterns", "ok/\n\n[unclosed\n");
    struct Case {
        std::string args, says;
    };
    const Case cases[] = {
        {"--exclude '[x'", "--exclude '[x': '[' without a closing ']'"},
        {"--exclude ''", "--exclude '': a pattern needs at least one name"},
        {"--exclude-from " + Quote(dir / "bad-patterns"),
         "--exclude-from " + dir / "bad-patterns" + ", line 3: '[unclosed'"},
        {"--exclude-from " + Quote(dir / "missing"),
         "--exclude-from: " + dir / "missing" + ": No such file or directory"},
        {"--exclude-from " + Quote(S), "--exclude-from: " + S + ": Is a directory"},
    };
    // This file is never copied by any case below, which shows that each bad exclude is refused
    // before anything is carried out.
    WriteFile(S + "/new.txt", "n");
    for (const Case& c : cases) {
        for (const std::string& command : {"plan " + Pair(), Run()}) {
            CliOutcome r = Cli(command + " " + c.args);
            EXPECT_EQ(r.status, 2) << c.args;
            EXPECT_NE(r.err.find("twinmere-cli: " + c.says), std::string::npos) << r.err;
        }
    }
    EXPECT_FALSE(testing::Exists(T + "/new.txt"));
    // Each --exclude takes one word: a profile number may follow it.
    CliOutcome number = Cli("plan --exclude '*.tmp' 9");
    EXPECT_EQ(number.status, 2);
    EXPECT_NE(number.err.find("profile number 9 is out of range"), std::string::npos) << number.err;
}

// A source file whose name the target holds as a folder cannot be copied:
// an entry that fails the same way for root and for anyone else.
void AddFailingEntry(const std::string& S, const std::string& T, const std::string& name) {
    // The target holds a folder under the same name, so copying the file there fails with "Is a
    // directory".
    WriteFile(S + "/" + name, "file");
    WriteFile(T + "/" + name + "/inside", "folder");
}

TEST_F(CliOutputTest, QuietPrintsOnlyWhatWentWrongAndVerboseEachBackup) {
    WriteFile(S + "/a.txt", "a");
    WriteFile(T + "/old.txt", "o");
    CliOutcome quiet = Cli(Run() + " --quiet");
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.out, "");
    EXPECT_EQ(quiet.err, "");
    EXPECT_EQ(ReadFile(T + "/a.txt"), "a");
    // The quiet run printed nothing, yet the log still records the work.
    EXPECT_NE(ReadFile(log).find("|Backup|"), std::string::npos);  // the log is kept all the same

    WriteFile(S + "/b.txt", "b");
    WriteFile(T + "/old2.txt", "o");
    CliOutcome verbose = Cli(Run() + " --verbose");
    EXPECT_EQ(verbose.status, 0);
    // There are two entries, the new b.txt and the deletion, and the deletion is the second;
    // verbose prints its backup line with the path in B right after it.
    EXPECT_NE(verbose.err.find("[2/2] |Delete File|   |" + T + "/old2.txt|\n|Backup|        |" + T +
                               "/old2.txt| => |" + B + "/old2.txt|\n"),
              std::string::npos)
        << verbose.err;
    CliOutcome normal = Cli(Run());
    EXPECT_EQ(normal.err.find("|Backup|"), std::string::npos);
    // --quiet and --verbose together are refused with status 2.
    EXPECT_EQ(Cli(Run() + " --quiet --verbose").status, 2);

    AddFailingEntry(S, T, "clash");
    WriteFile(S + "/c.txt", "c");
    // The clash makes the run end with status 1, and --quiet still prints the failure and the stop
    // message.
    CliOutcome failed = Cli(Run("0001") + " --quiet");
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.out, "");
    EXPECT_NE(failed.err.find(T + "/clash: Is a directory"), std::string::npos) << failed.err;
    EXPECT_NE(failed.err.find("twinmere-cli: Stopped after"), std::string::npos);
    // Quiet prints no counters and no figures even after a failure.
    EXPECT_EQ(failed.err.find("[1/"), std::string::npos);
    EXPECT_EQ(failed.err.find("Total:"), std::string::npos);
}

// Pipes on either side are told on one line with a count and stay as they
// are; bits alone are an entry of their own, with a figure line of its own.
TEST_F(CliOutputTest, PipesAreToldOnceAndBitsAloneAreAnEntryOfTheirOwn) {
    for (const char* name : {"p1", "p2", "p3", "p4", "p5"})
        ASSERT_EQ(::mkfifo((S + "/" + std::string(name)).c_str(), 0644), 0);
    ASSERT_EQ(::mkfifo((T + "/t-pipe").c_str(), 0644), 0);
    // Same content and time on both sides, so only the permission bits differ: 0600 in the source
    // against 0644 in the target.
    for (const std::string& side : {S, T})
        WriteFile(side + "/bits.txt", "same", 5000);
    ASSERT_EQ(::chmod((S + "/bits.txt").c_str(), 0600), 0);
    ASSERT_EQ(::chmod((T + "/bits.txt").c_str(), 0644), 0);

    const CliOutcome planned = Cli("plan " + Pair());
    EXPECT_EQ(planned.status, 0) << planned.err;
    EXPECT_EQ(planned.out, "|Update Attributes||" + S + "/bits.txt| => |" + T + "/bits.txt|\n");
    // The count is 5+1=6; the first three paths are named and the remaining three are counted.
    const std::string told =
        "twinmere-cli: 6 pipes, sockets or devices neither copied nor deleted: " + S + "/p1, " + S +
        "/p2, " + S + "/p3 and 3 more\n";
    EXPECT_NE(planned.err.find(told), std::string::npos) << planned.err;

    const CliOutcome ran = Cli(Run());
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_NE(ran.err.find(told), std::string::npos) << ran.err;
    // A second mention is searched for only after the first one ends.
    EXPECT_EQ(ran.err.find("pipes, sockets", ran.err.find(told) + told.size()), std::string::npos)
        << "told more than once:\n"
        << ran.err;
    // The figure line may come on either stream, so both are searched.
    EXPECT_NE((ran.out + ran.err).find("Update Attributes: 1 entry, 0 bytes copied"),
              std::string::npos)
        << ran.out << ran.err;
    struct stat st;
    ASSERT_EQ(::lstat((T + "/bits.txt").c_str(), &st), 0);
    // The run copied the bits and left the content alone.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    ASSERT_EQ(::lstat((T + "/t-pipe").c_str(), &st), 0);
    // The target's pipe is left where it is and the source's pipes are not created in the target.
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_FALSE(Exists(T + "/p1"));
}

TEST_F(CliOutputTest, KeepGoingListsEveryFailureWithItsPath) {
    AddFailingEntry(S, T, "first");
    AddFailingEntry(S, T, "second");
    WriteFile(S + "/fine.txt", "f");
    CliOutcome r = Cli(Run("0001") + " --keep-going");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(ReadFile(T + "/fine.txt"), "f");
    // Both failures are listed with their paths under one heading, and the first one also names
    // its entry. The optional "word: " part accepts a prefix before the path.
    EXPECT_TRUE(std::regex_search(
        r.err, std::regex("twinmere-cli: 2 of 3 entries failed:\n"
                          "  ([a-z ]+: )?" +
                          T + "/second: Is a directory\n    in \\|New File\\|      \\|" + S +
                          "/second\\| => \\|" + T +
                          "/\\|\n"
                          "  ([a-z ]+: )?" +
                          T + "/first: Is a directory\n")))
        << r.err;
    // The one good entry still goes through: fine.txt, 1 byte.
    EXPECT_NE(r.err.find("Total:           1 entry, 1 byte copied"), std::string::npos) << r.err;
}

// What a terminal shows of a run: the program's standard error (and output)
// on a pseudo-terminal of 60 columns.
struct TerminalRun {
    // Holds the raw bytes the program wrote, escape sequences and carriage returns included.
    std::string shown;
    double seconds = 0;
    // Holds the exit code, the negated signal number when the program was killed, or -1 when
    // neither is known, such as when forkpty failed.
    int status = -1;
};

// `watch` sees what the terminal shows so far after each read, with the
// terminal and the program, to act on them mid-run.
using TerminalWatch = std::function<void(const std::string& shown, int terminal, pid_t program)>;

TerminalRun RunOnTerminal(const std::vector<std::string>& args, const TerminalWatch& watch = {}) {
    // This is called in the parent, before the fork, so the child starts with whatever it set up.
    testing::CliConfigHome();
    struct winsize size {};
    size.ws_col = 60;
    size.ws_row = 24;
    int master = -1;
    const auto start = std::chrono::steady_clock::now();
    // The child gets a new pseudo-terminal of 60 columns by 24 rows as its controlling terminal;
    // the parent reads everything it shows through master.
    const pid_t child = ::forkpty(&master, nullptr, nullptr, &size);
    if (child == 0) {
        std::vector<char*> argv;
        std::string program = TWINMERE_CLI;
        argv.push_back(program.data());
        // The arguments are copied because execv wants non-const char pointers; the copies live
        // until execv replaces the process.
        std::vector<std::string> copies = args;
        for (std::string& a : copies)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    TerminalRun run;
    if (child < 0) return run;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        // The watcher sees the whole output so far after every read, not just the new bytes.
        if (n <= 0) break;  // EIO once the program has ended and closed the terminal
        run.shown.append(buffer, static_cast<std::size_t>(n));
        if (watch) watch(run.shown, master, child);
    }
    int raw = 0;
    ::waitpid(child, &raw, 0);
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // An exit gives its code, and a signal gives its number negated, for example -2 for SIGINT.
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : WIFSIGNALED(raw) ? -WTERMSIG(raw) : -1;
    ::close(master);
    return run;
}

// Counts redraws of the live line, each written as a carriage return, an erase-to-end-of-line
// escape and the "[" that opens the counter, starting at offset from.
std::size_t DrawsAfter(const std::string& shown, std::size_t from) {
    std::size_t n = 0;
    for (std::size_t at = shown.find("\r\x1b[K[", from); at != std::string::npos;
         at = shown.find("\r\x1b[K[", at + 1))
        ++n;
    return n;
}

// A terminal narrowed mid-run gets rows of its new width; Ctrl-C stops the
// run with its last live line ended and the message on a row of its own.
TEST_F(CliOutputTest, TheLiveLineFollowsTheTerminalAndAnInterruptLeavesNoDebris) {
    // 10000 files of 1000 bytes make a run long enough to be resized and interrupted partway
    // through.
    for (int i = 0; i < 10000; ++i)
        WriteFile(S + "/file" + std::to_string(i) + ".txt", std::string(1000, 'x'));
    std::size_t narrowedAt = std::string::npos;
    bool interrupted = false;
    const auto watch = [&](const std::string& shown, int terminal, pid_t program) {
        // Every carriage return is counted here, so the terminal is narrowed once two of them have
        // been shown.
        const std::size_t draws = std::count(shown.begin(), shown.end(), '\r');
        if (narrowedAt == std::string::npos && draws >= 2) {
            struct winsize narrow {};
            narrow.ws_col = 30;
            narrow.ws_row = 24;
            ::ioctl(terminal, TIOCSWINSZ, &narrow);
            // Output from this offset on is the output that may be checked against the new width.
            narrowedAt = shown.size();
        } else if (!interrupted && narrowedAt != std::string::npos &&
                   DrawsAfter(shown, narrowedAt) >= 2) {
            ::kill(program, SIGINT);
            interrupted = true;
        }
    };
    // Beside other tests the interrupt may come only once the last entry is
    // done, when it changes nothing: the run is made again then.
    TerminalRun run;
    for (int attempt = 0; attempt < 3; ++attempt) {
        narrowedAt = std::string::npos;
        interrupted = false;
        // The target is emptied before each attempt, so every run again has all 10000 files to
        // copy.
        fs::remove_all(T);
        fs::create_directories(T);
        run =
            RunOnTerminal({"run", "--pair", S, T, "0000", "--backup-dir", B, "--log", log}, watch);
        // The attempt stops being repeated once no interrupt was sent, which is checked below, or
        // once the interrupt ended the run with a non-zero status.
        if (!interrupted || run.status != 0) break;
    }
    ASSERT_TRUE(interrupted) << "the run ended before it could be interrupted";
    // An interrupted run ends with status 1.
    EXPECT_EQ(run.status, 1);
    // Every row drawn after the resize fits 30 columns; the first one read
    // after it may have been written before it.
    const std::vector<std::string> rows = Split(run.shown.substr(narrowedAt), '\r');
    std::size_t drawn = 0;
    for (const std::string& row : rows) {
        // The split removes each row's leading CR, leaving the 3-byte erase escape and the text.
        // The first row drawn after the resize is skipped, and the rest must show at most 29
        // characters, one less than the width.
        if (!row.starts_with("\x1b[K[") || ++drawn == 1) continue;
        EXPECT_LE(row.size() - 3, 29u) << row;
    }
    EXPECT_GT(drawn, 1u);
    // The last row drawn is the final one, ended by a line break; then the
    // figures and the message start on rows of their own.
    const std::string last = run.shown.substr(run.shown.rfind("\r\x1b[K["));
    // The last draw is the counter row ended by CR LF, and the figures follow at once on the next
    // row.
    EXPECT_TRUE(std::regex_search(last, std::regex("^\r\x1b\\[K\\[[0-9]+/10000\\][^\r\n]*\r\n"
                                                   "New Folder:")))
        << last;
    EXPECT_NE(last.find("\r\ntwinmere-cli: the run was interrupted"), std::string::npos) << last;
}

TEST_F(CliOutputTest, OnATerminalOneLiveLineIsRedrawnAtMostTenTimesASecond) {
    // Enough entries that drawing each one would break the limit many times over.
    const int files = 3000;
    for (int i = 0; i < files; ++i)
        WriteFile(S + "/file" + std::to_string(i) + ".txt", std::string(1000, 'x'));
    TerminalRun run =
        RunOnTerminal({"run", "--pair", S, T, "0000", "--backup-dir", B, "--log", log});
    ASSERT_EQ(run.status, 0) << run.shown;
    // The terminal turns each line break into CR LF.
    const std::string draw = "\r\x1b[K[";
    std::vector<std::string> lines;
    // Each draw's text starts after the 4-byte CR and erase prefix and runs to the next erase, or
    // to the end of the output for the last one.
    for (std::size_t at = run.shown.find(draw); at != std::string::npos;) {
        const std::size_t next = run.shown.find("\r\x1b[K", at + 1);
        lines.push_back(run.shown.substr(
            at + 4, (next == std::string::npos ? run.shown.size() : next) - at - 4));
        // The search goes on from the next draw that opens with a counter.
        at = next == std::string::npos ? next : run.shown.find(draw, next);
    }
    ASSERT_GE(lines.size(), 2u) << run.shown.substr(0, 500);
    // At ten draws per second a run of t seconds allows 10t draws, plus 2 for the first and the
    // final one.
    EXPECT_LE(static_cast<double>(lines.size()), run.seconds * 10 + 2)
        << lines.size() << " draws in " << run.seconds << " s";
    for (const std::string& line : lines) {
        const std::string row = line.substr(0, line.find('\r'));
        // Each row fits in 59 characters, one less than the terminal's 60 columns.
        EXPECT_LE(row.size(), 59u) << row;
    }
    // 3000 files of 1000 bytes are 3000000 bytes, which is 2.86 MiB, shown as 2.9 MiB.
    EXPECT_TRUE(std::regex_search(lines.front(), std::regex("^\\[0/3000\\] 0 B of 2\\.9 MiB")))
        << lines.front();
    // The last drawing is the final line: everything done, the time taken,
    // and a line break; the figures follow it.
    const std::string& last = lines.back();
    EXPECT_TRUE(std::regex_search(
        last, std::regex("^\\[3000/3000\\] 2\\.9 MiB of 2\\.9 MiB, .*/s, took [0-9.]+ s\r\n")))
        << last;
    // The last draw runs to the end of the output, so the figures and the closing message are
    // found inside it.
    EXPECT_NE(last.find("New File:        3000 entries, 3000000 bytes (2.9 MiB) copied"),
              std::string::npos);
    EXPECT_NE(last.find("Backup Finished!"), std::string::npos);
    // No line per entry on a terminal.
    EXPECT_EQ(run.shown.find("\n[1/"), std::string::npos);

    // --quiet shows nothing at all, on a terminal as in a pipe.
    WriteFile(S + "/one-more.txt", "1");
    TerminalRun quiet =
        RunOnTerminal({"run", "--pair", S, T, "0000", "--backup-dir", B, "--log", log, "--quiet"});
    EXPECT_EQ(quiet.status, 0);
    // The terminal run shows nothing at all when --quiet is given.
    EXPECT_EQ(quiet.shown, "");
}

}  // namespace
}  // namespace twinmere
