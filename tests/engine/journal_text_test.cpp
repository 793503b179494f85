// SPDX-License-Identifier: GPL-3.0-or-later
// The log's records and the run journal read back as text, with no disk:
// what undo finds to put back depends on reading them as they were written,
// on every platform.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/run_journal.h"
#include "engine/run_log.h"
#include "engine/undo.h"

namespace twinmere {
namespace {

TEST(UndoJournal, APathOutsideTheRunsFoldersIsFound) {
    RunToUndo run;
    run.roots = {"/data/s", "/data/t"};
    run.backupFolder = "/data/bk/";
    JournalEntry inside;
    inside.entry = PlanEntry{ActionKind::DeleteFile, "/data/t/a.txt", {}, true};
    inside.backup = {"/data/t/a.txt", JournalItem{"/data/bk/a.txt", {}}};
    run.entries = {inside};
    EXPECT_EQ(OutsideTheRun(run), "");
    JournalEntry elsewhere = inside;
    elsewhere.entry.from = "/home/ann/thesis.odt";
    run.entries.push_back(elsewhere);
    EXPECT_EQ(OutsideTheRun(run), "/home/ann/thesis.odt");
    run.entries = {inside};
    run.entries[0].backup->second.path = "/home/ann/x";
    EXPECT_EQ(OutsideTheRun(run), "/home/ann/x");
    // An older version logged paths as typed: which folder they meant is lost.
    EXPECT_EQ(RelativePathOf(run), "");
    run.entries[0].backup->second.path = "bk/a.txt";
    EXPECT_EQ(RelativePathOf(run), "bk/a.txt");
}

TEST(LogRecords, RecordsAreReadBackWithTheirHeadersAndLines) {
    const std::string header = RunLogHeader("2004-3-9 9:05:31", "/bk");
    const std::string text =
        RecordText(header, {"|Delete File|   |/t/a|", BackupLine("/t/a", "/bk/a")}) +
        RecordText(header, {"|New File|      |/s/line\r\nbreak| => |/t/|"});
    const std::vector<LogRecord> records = ReadLogRecords(text);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].header, header);
    EXPECT_EQ(records[0].lines,
              (std::vector<std::string>{"|Delete File|   |/t/a|", BackupLine("/t/a", "/bk/a")}));
    // A line break in a path is part of its entry's line.
    EXPECT_EQ(records[1].lines,
              std::vector<std::string>{"|New File|      |/s/line\r\nbreak| => |/t/|"});
    EXPECT_EQ(BackupFolderOfHeader(header), "/bk");
}

TEST(Journal, AnyFieldSurvivesAndAJournalCutShortReadsAsFarAsItGoes) {
    for (const std::string field :
         {"", "plain", "tab\there", "line\nbreak", "back\\slash\\t", "\r\n\t\\", "ü|bar"})
        EXPECT_EQ(SplitFields(JoinFields({field, "x"})), (std::vector<std::string>{field, "x"}));
    const std::string text = "twinmere-journal\t1\nheader\th\nentry\t1\tDelete File\t/t/a\t\n" +
                             std::string("done\t1\nentry\t2\tNew File\t/s/b\t/t/\nmade\t2\t/t/b");
    std::optional<Journal> j = ReadJournal(text);
    ASSERT_TRUE(j);
    ASSERT_EQ(j->entries.size(), 2u);
    EXPECT_EQ(j->entries[0].outcome, JournalEntry::Outcome::Done);
    EXPECT_EQ(j->entries[1].outcome, JournalEntry::Outcome::Unknown);
    EXPECT_TRUE(j->entries[1].made.empty());  // its line was cut short
    EXPECT_FALSE(ReadJournal("not a journal\n"));
}

// A record and a journal read while their run still writes both: either
// may be further along. Read so, they belong together when their entries
// agree as far as both go; read once the run has ended, entry for entry
// (the record one ahead at most, for a run killed between the two writes).
TEST(Journal, ARecordAndAJournalReadWhileTheirRunGoesOnMatchAsFarAsBothGo) {
    std::string text = "twinmere-journal\t1\nheader\th\n";
    std::vector<std::string> lines;
    int number = 0;
    for (const char* name : {"a", "b", "c", "d"}) {
        text += "entry\t" + std::to_string(++number) + "\tDelete File\t/t/" + name + "\t\n";
        lines.push_back(std::string("|Delete File|   |/t/") + name + "|");
    }
    const std::optional<Journal> journal = ReadJournal(text);
    ASSERT_TRUE(journal);
    struct Case {
        std::size_t recorded;  // entries of the record read
        bool strict, lenient;
    };
    for (const Case& c : {Case{4, true, true}, Case{3, false, true}, Case{0, false, true}}) {
        const LogRecord record{"h",
                               std::vector<std::string>(lines.begin(), lines.begin() + c.recorded)};
        EXPECT_EQ(JournalMatches(*journal, record), c.strict) << c.recorded;
        EXPECT_EQ(JournalMatches(*journal, record, true), c.lenient) << c.recorded;
    }
    LogRecord ahead{"h", lines};
    ahead.lines.push_back("|Delete File|   |/t/e|");
    EXPECT_TRUE(JournalMatches(*journal, ahead));
    ahead.lines.push_back("|Delete File|   |/t/f|");
    EXPECT_FALSE(JournalMatches(*journal, ahead));
    EXPECT_TRUE(JournalMatches(*journal, ahead, true));
    LogRecord other{"h", lines};
    other.lines[1] = "|Delete File|   |/t/x|";
    EXPECT_FALSE(JournalMatches(*journal, other, true));
    EXPECT_FALSE(JournalMatches(*journal, LogRecord{"another", lines}, true));
}

}  // namespace
}  // namespace twinmere
