// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A run's journal: the companion of its record in the log, kept in a file of
// its own beside the log. The record says what was done, for people; the
// journal adds what undoing it needs and the record does not hold: which
// entries were finished, the state each item the run made was left in, the
// state of each backup copy, and the times of the folders the run changed.
//
// One line per fact, fields separated by tabs, each field escaped so that
// any name survives (\\ \t \n \r):
//   twinmere-journal 1
//   header <the record's header as the log holds it>
//   backup-folder <the backup folder as shown>
//   root <a folder the run locked>        (one line each)
//   entry <n> <kind name> <from> <to>
//   before <n> <path> <kind> <size> <mtime> <nanos> <bits> <uid> <gid>
//        (what stood where the entry makes or changes its item)
//   folder <path> <mtime> <nanos>        (a folder's time before the run first changed it)
//   backup <n> <saved> <backup path> <kind> <size> <mtime> <nanos>
//   made <n> <path> <kind> <size> <mtime> <nanos> [<items> <digest>]
//        (for a folder, the number of items below it and a digest of their
//        names, kinds, sizes and times, so a journal stays small)
//   done <n>
//   failed <n> <description>
//   end <finished|stopped|interrupted>

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/execute.h"
#include "engine/file_system.h"
#include "model/plan.h"

namespace twinmere {

std::string EscapeField(std::string_view field);
std::string UnescapeField(std::string_view field);
std::string JoinFields(const std::vector<std::string>& fields);
std::vector<std::string> SplitFields(std::string_view line);

// Where a journal's lines go: a file beside the log, a string in the tests.
class JournalSink {
public:
    virtual ~JournalSink() = default;
    // Begins the journal of one run; false when it could not be made.
    virtual Status Start() = 0;
    // Appends one line; written at once.
    virtual Status Append(const std::string& line) = 0;
    virtual Status Finish() = 0;
};

// One item the run made or saved, as it was left.
struct JournalItem {
    std::string path;
    ItemState state;
    // For a folder: how many items lie below it, and a digest of them.
    std::int64_t treeItems = 0;
    std::uint64_t treeDigest = 0;
};

// The items below a folder and a digest of their relative names, kinds,
// sizes and times, walked without recursion.
struct TreeSummary {
    std::int64_t items = 0;
    std::uint64_t digest = 0;
};
TreeSummary SummarizeTree(FileSystem& fs, const std::string& folder);

struct JournalEntry {
    std::size_t number = 0;
    PlanEntry entry;
    enum class Outcome { Unknown, Done, Failed } outcome = Outcome::Unknown;
    std::optional<ItemState> before;  // what stood at its item's place before
    // Its permission bits and owner then (not in journals of older versions).
    std::optional<Attributes> beforeAttributes;
    // Its extended attributes then, for an attribute update.
    std::optional<ExtendedAttributes> beforeExtended;
    std::vector<JournalItem> made;  // what the entry made, as it left it
    std::optional<std::pair<std::string, JournalItem>> backup;  // saved item -> its copy
};

// A journal read back.
struct Journal {
    std::string header;
    std::string backupFolder;
    std::vector<std::string> roots;                // the folders the run locked
    std::vector<JournalEntry> entries;             // in the order the run met them
    std::map<std::string, ItemState> folderTimes;  // folders' states before the run changed them
    std::string end;                               // empty when the run never ended (killed)
};

// Reads a journal's text; lines it does not know are skipped, so a journal
// cut short by a kill reads as far as it goes.
std::optional<Journal> ReadJournal(const std::string& text);

// Writes the journal of a run as it goes, as one of the run's observers.
// The first failure to write stops the journal (see failure()), and the run
// with it before its next step: what follows could not be undone.
class JournalRecorder : public RunObserver {
public:
    JournalRecorder(JournalSink& sink, FileSystem& fs, std::string backupFolderShown,
                    std::vector<std::string> roots = {})
        : sink_(sink),
          fs_(fs),
          backupFolder_(std::move(backupFolderShown)),
          roots_(std::move(roots)) {}

    // The record's header, known when its first entry starts.
    void Begin(const std::string& header);
    void EntryStarted(const RunStep& step) override;
    void BackupMade(const std::string& saved, const std::string& backupPath) override;
    void EntryDone(const RunStep& step) override;
    void EntryFailed(const RunStep& step, const Status& status) override;
    void FolderTimeChanging(const std::string& folder) override { NoteFolder(folder); }
    void RunEnded(const RunOutcome& outcome) override;

    // The first failure to write, if any.
    const Status& failure() const { return failure_; }
    Status MustStop() const override { return failure_; }

private:
    void Write(const std::vector<std::string>& fields);
    // Several lines in one write, so that a kill leaves all of them or none.
    void WriteTogether(const std::vector<std::vector<std::string>>& lines);
    void Made(std::size_t number, const std::string& path, bool withTree);
    void WriteBackups();
    void NoteFolder(const std::string& folder);

    JournalSink& sink_;
    FileSystem& fs_;
    std::string backupFolder_;
    std::vector<std::string> roots_;
    bool started_ = false;
    std::size_t current_ = 0;
    std::map<std::string, bool> foldersNoted_;
    // Backups told during the entry at hand: each is written at once,
    // before its item is moved, and again with its copy's state once the
    // entry has ended (a copy may be made by a move that comes after the
    // backup line).
    std::vector<std::pair<std::string, std::string>> backups_;
    Status failure_;
};

// The item paths an entry makes: New File's file, New Folder's folder,
// Overwrite File's target; Update Attributes' changed item.
std::string ItemMadeBy(const PlanEntry& entry);
// The folders an entry changes the contents of.
std::vector<std::string> FoldersChangedBy(const PlanEntry& entry);

}  // namespace twinmere
