// SPDX-License-Identifier: GPL-3.0-or-later
// The run's progress on standard error and the texts of machine-readable
// plans, on a clock the test moves.

#include "cli/cli_progress.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "cli/figures.h"
#include "cli/plan_output.h"

namespace twinmere {
namespace {

// Builds step number of total for a New File entry copying /s/<name> into /t/, with its display
// text taken from EntryText; position is zero-based, so step 1 sits at position 0.
RunStep Step(std::size_t number, std::size_t total, const std::string& name) {
    RunStep s;
    s.number = number;
    s.total = total;
    s.entry = {ActionKind::NewFile, "/s/" + name, "/t/", true};
    s.text = EntryText(s.entry);
    s.position = number - 1;
    return s;
}

// Stands in for standard error and the clock: output collects in a string stream, and the time
// stays put until a test moves now by hand.
struct Terminal {
    std::ostringstream out;
    double now = 100;
    // The clock lambda captures this and reads now on each call, so advancing now moves the
    // progress's clock; the Terminal must outlive any CliProgress built from this setup.
    ProgressSetup Setup(bool terminal, Verbosity verbosity = Verbosity::Normal) {
        ProgressSetup setup;
        setup.terminal = terminal;
        setup.width = 70;
        setup.verbosity = verbosity;
        setup.clock = [this] { return now; };
        return setup;
    }
    // Counts redraws of the live line: a carriage return, the erase-to-end-of-line escape, then
    // the '[' that opens the counter. Other rows written after a clear, such as "|Backup|", start
    // with '|' and are not counted.
    std::size_t Draws() const {
        std::size_t n = 0;
        const std::string text = out.str();
        for (std::size_t at = text.find("\r\x1b[K["); at != std::string::npos;
             at = text.find("\r\x1b[K[", at + 1))
            ++n;
        return n;
    }
};

// 1000 entries of 1 MiB, one every 1/64 s: 15.6 seconds of work at 64 MiB/s.
constexpr double kStep = 1.0 / 64;

// Each of the 1000 entries starts, then exactly kStep seconds pass, then it ends, so the run spans
// 1000/64 = 15.625 s before RunEnded reports all entries done.
void RunThousand(CliProgress& progress, Terminal& term) {
    for (std::size_t i = 1; i <= 1000; ++i) {
        RunStep s = Step(i, 1000, "f" + std::to_string(i));
        progress.EntryStarted(s);
        term.now += kStep;
        progress.EntryDone(s);
    }
    RunOutcome o;
    o.total = o.started = o.done = 1000;
    progress.RunEnded(o);
}

TEST(CliProgress, TheLiveLineIsRedrawnAtMostTenTimesASecondAndEndsWithTheFinalOne) {
    Terminal term;
    CliProgress progress(term.out, term.Setup(true),
                         std::vector<EntryBytes>(1000, EntryBytes{1 << 20, 0}));
    RunThousand(progress, term);
    const std::string text = term.out.str();
    // 1000 × 1/64 = 15.625 seconds on the moved clock.
    const double seconds = 1000 * kStep;
    EXPECT_NEAR(progress.Seconds(), seconds, 1e-9);
    // At most ten redraws a second (the first at once), and the final line;
    // yet the line keeps moving: every seventh entry passes 0.1 s.
    EXPECT_LE(term.Draws(), static_cast<std::size_t>(seconds * 10) + 2);
    // With a redraw allowed once 0.1 s has passed and 1/64 s per entry, 6.4 steps fit in 0.1 s, so
    // a draw lands at least every seventh entry: 1000/7 gives 142 or more.
    EXPECT_GE(term.Draws(), 1000u / 7);
    // The very first draw comes before any entry is done, so there is no rate yet and the time
    // left shows as --:--.
    EXPECT_TRUE(text.starts_with(
        "\r\x1b[K[0/1000] 0 B of 1000.0 MiB, 0 B/s, --:-- left  |New File|      |/s/f1\r"))
        << text.substr(0, 200);
    // Once a second has passed, the time left is what the bytes left take
    // at the rate so far; every row fits the 70 columns but one.
    const std::regex drawn("\r\x1b\\[K\\[([0-9]+)/1000\\] ([^\r\n]*)");
    int checked = 0;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), drawn);
         it != std::sregex_iterator(); ++it) {
        // substr(4) drops the four characters of "\r\x1b[K"; a row of at most 69 leaves the cursor
        // short of column 70, so the terminal does not wrap.
        const std::string row = (*it)[0].str().substr(4);
        EXPECT_LE(row.size(), 69u) << row;
        const int done = std::stoi((*it)[1].str());
        // Rows in the first second (64 entries × 1/64 s) and the final row are skipped; the final
        // row says "took" instead of a time left. For example, at done = 640, the time left is 360
        // × 1/64 = 5.625 s, passed through ClockText.
        if (done < 64 || done == 1000) continue;
        const std::string expected = ShortBytes(done * 1048576.0) + " of 1000.0 MiB, 64.0 MiB/s, " +
                                     ClockText((1000 - done) * kStep) + " left  |New File|";
        EXPECT_TRUE((*it)[2].str().starts_with(expected)) << (*it)[2].str() << "\n" << expected;
        ++checked;
    }
    // More than 100 checked rows show that the rate and the time left were compared across most of
    // the run.
    EXPECT_GT(checked, 100);
    // The final row ends the line with a newline, and 15.625 s is shown to two decimals as 15.62.
    EXPECT_TRUE(
        text.ends_with("\r\x1b[K[1000/1000] 1000.0 MiB of 1000.0 MiB, 64.0 MiB/s, took 15.62 s\n"))
        << text.substr(text.size() - 200);
    // The copy total is the sum of the 1000 EntryBytes given to the constructor, each 1 << 20
    // bytes.
    EXPECT_EQ(progress.figures().Total().copy, 1000ll << 20);
}

// Not a terminal: no escapes or redraws, just one finished line per entry and no summary line,
// hence exactly 1000 line breaks.
TEST(CliProgress, InAPipeOneLinePerEntryAndNothingWhenQuiet) {
    Terminal pipe;
    CliProgress lines(pipe.out, pipe.Setup(false), {});
    RunThousand(lines, pipe);
    const std::string text = pipe.out.str();
    EXPECT_EQ(pipe.Draws(), 0u);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1000);
    EXPECT_TRUE(text.starts_with("[1/1000] |New File|      |/s/f1| => |/t/|\n"));

    // Quiet mode prints nothing for entries on a terminal or in a pipe, yet warnings still appear
    // and the figures still count every entry.
    for (bool terminal : {false, true}) {
        Terminal quiet;
        CliProgress none(quiet.out, quiet.Setup(terminal, Verbosity::Quiet), {});
        RunThousand(none, quiet);
        none.Warning(Status::FromErrno(EPERM, "/t/f1"));
        EXPECT_EQ(quiet.out.str(), "twinmere-cli: warning: Operation not permitted: /t/f1\n");
        EXPECT_EQ(none.figures().Total().entries, 1000u);
    }
}

TEST(CliProgress, OtherTextStartsOnACleanRowAndTheLineComesBack) {
    Terminal term;
    ProgressSetup setup = term.Setup(true, Verbosity::Verbose);
    CliProgress progress(term.out, setup, {EntryBytes{0, 7}});
    // The name holds a line break, so the test can see how names are shown both in the live line
    // and in other rows.
    RunStep s = Step(1, 1, "a\nb");
    s.entry.kind = ActionKind::DeleteFile;
    progress.EntryStarted(s);
    term.now += 0.5;
    progress.BackupMade("/t/a\nb", "/bk/a\nb");
    progress.EntryDone(s);
    const std::string text = term.out.str();
    // A line break in a name does not break the live line.
    EXPECT_NE(text.find("|/s/a?b| => |"), std::string::npos) << text;
    // The backup row clears the live line first, keeps the raw names with their line break, ends
    // with a newline, and then the live line is drawn again showing the 7 backup bytes.
    EXPECT_NE(text.find("\r\x1b[K|Backup|        |/t/a\nb| => |/bk/a\nb|\n\r\x1b[K[0/1] 7 B"),
              std::string::npos)
        << text;
    EXPECT_EQ(progress.figures().kinds[static_cast<std::size_t>(ActionKind::DeleteFile)].backup, 7);
    EXPECT_EQ(progress.figures().kinds[static_cast<std::size_t>(ActionKind::DeleteFile)].entries,
              1u);
}

// A target that keeps no permissions or times (a FAT stick) warns of every
// file: the first of each kind is told, the rest counted in one line.
TEST(CliProgress, TenThousandWarningsOfOneKindTakeTwoLines) {
    // Every file gives two warnings of different kinds; only the first of each kind is printed as
    // it comes.
    Terminal pipe;
    CliProgress progress(pipe.out, pipe.Setup(false, Verbosity::Quiet), {});
    for (int i = 0; i < 10000; ++i) {
        const std::string file = "/mnt/stick/f" + std::to_string(i);
        progress.Warning(Status::AtPath(EPERM, file, "kept its data, but not its permissions"));
        progress.Warning(Status::AtPath(ENOSYS, file, "kept its data, but not its times"));
    }
    // RunEnded, even with an empty outcome, prints one count line for each kind that held back
    // further warnings.
    progress.RunEnded(RunOutcome{});
    EXPECT_EQ(pipe.out.str(),
              "twinmere-cli: warning: Operation not permitted: /mnt/stick/f0 kept its data, but "
              "not its permissions\n"
              "twinmere-cli: warning: Function not implemented: /mnt/stick/f0 kept its data, but "
              "not its times\n"
              "twinmere-cli: warning: 9999 more items kept their data, but not their times "
              "(Function not implemented)\n"
              "twinmere-cli: warning: 9999 more items kept their data, but not their permissions "
              "(Operation not permitted)\n");
}

// The figures count what was done: a backup told just before a move that
// then failed is not counted as backed up.
TEST(CliProgress, AFailedEntrysBackupIsNotCounted) {
    // Two entries that back up 7 and 5 bytes: the first fails after its backup is reported, the
    // second completes.
    Terminal term;
    CliProgress progress(term.out, term.Setup(false), {EntryBytes{0, 7}, EntryBytes{0, 5}});
    RunStep failed = Step(1, 2, "a"), done = Step(2, 2, "b");
    failed.entry.kind = done.entry.kind = ActionKind::DeleteFile;
    progress.EntryStarted(failed);
    progress.BackupMade("/t/a", "/bk/a");
    progress.EntryFailed(failed, Status::FromErrno(EACCES, "/t/a"));
    progress.EntryStarted(done);
    progress.BackupMade("/t/b", "/bk/b");
    progress.EntryDone(done);
    // Only the completed entry's 5 bytes and its single entry are counted.
    EXPECT_EQ(progress.figures().kinds[static_cast<std::size_t>(ActionKind::DeleteFile)].backup, 5);
    EXPECT_EQ(progress.figures().kinds[static_cast<std::size_t>(ActionKind::DeleteFile)].entries,
              1u);
}

// The live line follows the terminal's width as it changes.
TEST(CliProgress, TheLiveLineFollowsAResizedTerminal) {
    Terminal term;
    std::size_t columns = 70;
    ProgressSetup setup = term.Setup(true);
    // Reads columns by reference at each draw, so changing columns below acts like resizing the
    // terminal.
    setup.currentWidth = [&columns] { return columns; };
    CliProgress progress(term.out, setup, {});
    // A 200-character name is longer than any width used here, so each row is cut to the width
    // less one.
    const RunStep s = Step(1, 1, std::string(200, 'n'));
    progress.EntryStarted(s);
    auto lastRow = [&term] {
        const std::string text = term.out.str();
        return text.substr(text.rfind("\r\x1b[K") + 4);
    };
    EXPECT_EQ(lastRow().size(), 69u);
    columns = 30;
    // One second passes so the next draw is not held back by the redraw limit.
    term.now += 1;
    progress.EntryStarted(s);
    EXPECT_EQ(lastRow().size(), 29u);
}

TEST(JsonString, EscapesWhatJsonNeedsAndEachByteThatIsNotUtf8) {
    struct Case {
        std::string text, json;
    };
    const Case cases[] = {
        {"plain |bar|", "\"plain |bar|\""},
        {"a\nb\r\tc\x01\x1f", "\"a\\nb\\r\\tc\\u0001\\u001f\""},
        {"q\"b\\", "\"q\\\"b\\\\\""},
        {"caf\xc3\xa9 \xf0\x9f\x98\x80", "\"caf\xc3\xa9 \xf0\x9f\x98\x80\""},
        {"\xff", "\"\\udcff\""},
        {"\xc3", "\"\\udcc3\""},                                   // cut short
        {"\xc0\xaf", "\"\\udcc0\\udcaf\""},                        // overlong
        {"\xed\xa0\x80", "\"\\udced\\udca0\\udc80\""},             // a surrogate's code
        {"\xf4\x90\x80\x80", "\"\\udcf4\\udc90\\udc80\\udc80\""},  // above U+10FFFF
        {"\xe2\x82"
         "A",
         "\"\\udce2\\udc82A\""},
        {"\x7f", "\"\x7f\""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(JsonString(c.text), c.json);
}

TEST(PlanOutput, EntryObjectsAndTimes) {
    // IsoTime turns seconds since 1970 into UTC text; negative values fall before 1970.
    EXPECT_EQ(IsoTime(1000000000), "2001-09-09T01:46:40Z");
    EXPECT_EQ(IsoTime(0), "1970-01-01T00:00:00Z");
    EXPECT_EQ(IsoTime(-1), "1969-12-31T23:59:59Z");         // a file stamped before 1970
    EXPECT_EQ(IsoTime(951782400), "2000-02-29T00:00:00Z");  // a leap day
    // The overwrite shows size 5 from the first field, while the folder delete, with 0 there,
    // shows 9 from the second. An empty destination and an absent time both become null.
    EXPECT_EQ(EntryObject({ActionKind::OverwriteFile, "/s/a", "/t/a", true}, {5, 3, 1000000000}),
              "{\"kind\":\"Overwrite File\",\"source\":\"/s/a\",\"destination\":\"/t/a\","
              "\"size\":5,\"mtime\":\"2001-09-09T01:46:40Z\"}");
    EXPECT_EQ(EntryObject({ActionKind::DeleteFolder, "/t/d", "", true}, {0, 9, {}}),
              "{\"kind\":\"Delete Folder\",\"source\":\"/t/d\",\"destination\":null,"
              "\"size\":9,\"mtime\":null}");
}

TEST(Figures, BytesAndTimesForPeople) {
    // Below 1024 only the exact count is given, with "byte" for one; from 1536 up, a one-decimal
    // binary unit is added.
    EXPECT_EQ(BytesText(1), "1 byte");
    EXPECT_EQ(BytesText(1023), "1023 bytes");
    EXPECT_EQ(BytesText(1536), "1536 bytes (1.5 KiB)");
    EXPECT_EQ(BytesText(5ll << 40), "5497558138880 bytes (5.0 TiB)");
    EXPECT_EQ(DurationText(0.843), "0.84 s");
    // 3723 s is 1 h 2 min 3 s; shorter durations such as 0.843 show seconds with two decimals, and
    // ClockText drops the fraction.
    EXPECT_EQ(DurationText(3723), "1:02:03");
    EXPECT_EQ(ClockText(7.4), "0:07");
    PlanFigures f;
    f.Add(ActionKind::NewFile, {10, 0, {}});
    f.Add(ActionKind::OverwriteFile, {5, 2048, {}});
    // The expected size is six lines; the Overwrite File row is at index 4 and the Total row at
    // index 5, and the labels are padded to one column.
    const std::vector<std::string> lines = FigureLines(f, kRunWords);
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[4], "Overwrite File:  1 entry, 5 bytes copied, 2048 bytes (2.0 KiB) backed up");
    EXPECT_EQ(lines[5],
              "Total:           2 entries, 15 bytes copied, 2048 bytes (2.0 KiB) "
              "backed up");
    // Lines that would not fit 80 columns give the short form alone.
    PlanFigures big;
    // Exact byte counts for 5 TiB copied and 3 GiB backed up would push the line past 80 columns.
    big.Add(ActionKind::NewFile, {5ll << 40, 3ll << 30, {}});
    for (const std::string& line : FigureLines(big, kRunWords))
        EXPECT_LE(line.size(), 80u) << line;
    EXPECT_EQ(FigureLines(big, kRunWords)[2],
              "New File:        1 entry, 5.0 TiB copied, 3.0 GiB backed up");
}

}  // namespace
}  // namespace twinmere
