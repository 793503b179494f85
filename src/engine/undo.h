// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Undoing a run: everything the run deleted or overwrote is put back from the
// backup folder, and everything it made is taken away again — saved into the
// backup folder, never lost, so that the undo is a run of its own that can be
// undone in turn. What undo needs comes from the run's record in the log and
// its journal (engine/run_journal.h); with the record alone, the items the
// run made cannot be checked, only saved.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "engine/execute.h"
#include "engine/file_system.h"
#include "engine/run_journal.h"
#include "engine/run_log.h"
#include "model/exclude_patterns.h"
#include "support/error_reporter.h"

namespace twinmere {

// One record of the log: its header and its lines (entries and backup lines).
struct LogRecord {
    std::string header;
    std::vector<std::string> lines;
};

// The records of a log's text, oldest first.
std::vector<LogRecord> ReadLogRecords(const std::string& logText);

// The backup folder a record's header names ("... Deleted File's Folder: <B>").
std::string BackupFolderOfHeader(const std::string& header);

// A run as undo knows it: the record's entries, each with what the journal
// adds where there is one.
struct RunToUndo {
    std::string header;
    std::string backupFolder;
    std::vector<JournalEntry> entries;  // in the order the run met them
    std::map<std::string, ItemState> folderTimes;
    std::vector<std::string> roots;  // the folders the run locked, when known
    bool fromJournal = false;
};

// The folders an undo works in and locks, as a run does: the run's locked
// folders when its journal names them, else the folders holding each item;
// and the backup folder.
std::vector<std::string> UndoRoots(const RunToUndo& run);

// The run of a record, from its journal when one matches (same header and
// entries); without one it has no entries and fromJournal is false: undo
// never acts on paths read from the record's text.
// `stillWriting`: see JournalMatches.
RunToUndo RunOfRecord(const LogRecord& record, const std::optional<Journal>& journal,
                      bool stillWriting = false);

// The first path undo would act on (an item an entry made or deleted) that
// lies outside the folders the run locked, or a backup copy outside the
// backup folder; empty when there is none. A journal edited by hand must not make
// an undo act elsewhere.
std::string OutsideTheRun(const RunToUndo& run);

// The first path of the run that is relative (older versions logged paths as
// they were typed); empty when there is none. Such a path names a different
// item from every other folder, so undo cannot tell which one the run meant.
std::string RelativePathOf(const RunToUndo& run);

// True when the journal is the companion of the record. While its run may
// still be writing both (`stillWriting`), either may be read further along
// than the other: their entries need only agree as far as both go.
bool JournalMatches(const Journal& journal, const LogRecord& record, bool stillWriting = false);

// One step of an undo. Its entry is what the undo's own record shows:
// Delete File / Delete Folder for an item the run made (saved into the
// backup folder), Overwrite File / New Folder "copy => place" for an item put
// back from its backup copy.
// SetAttributes: an item whose attributes the run changed gets back those it
// had, as "Update Attributes <item> => <item>".
struct UndoStep {
    // Rename: gives the item at entry.from the spelling entry.to again.
    enum class Kind { TakeAway, PutBack, SetAttributes, Rename };
    Kind kind = Kind::TakeAway;
    PlanEntry entry;
    // TakeAway: the state the run left the item (and, for a folder, all below
    // it) in; empty when it cannot be known. PutBack: the backup copy's state.
    std::vector<JournalItem> expected;
    // TakeAway: the backup copy that is put back in its place next, which
    // must be there as the run left it before anything is moved.
    std::optional<JournalItem> needs;
    // SetAttributes: the bits and owner the item had before the run, and its
    // extended attributes where the journal kept them.
    Attributes attributes = {};
    std::optional<ExtendedAttributes> extended;
};

struct UndoPlan {
    std::string backupFolder;
    std::vector<UndoStep> steps;
    // What cannot be put back whatever is done now: an item deleted or
    // overwritten without a backup copy. By path, each with its reason.
    std::vector<std::string> gone;
    // True when the run was made without backups: its items are gone, and
    // taking away what it made needs the user's word (--force).
    bool withoutBackups = false;
    // What undo leaves as it is, by path and reason: nothing is lost, but
    // the tree cannot be made as it was there.
    std::vector<std::string> cannot;
};

// Plans the undo of a run, looking at the disk as it is now.
UndoPlan PlanUndo(FileSystem& fs, const RunToUndo& run);

// Leaves out of a plan the steps whose item the patterns exclude, matched
// against its path relative to the run's folder that holds it (a profile's
// source or target). Returns how many were left out.
// A folder to take away that holds an excluded item stays whole, named in
// plan.cannot.
std::size_t LeaveOut(FileSystem& fs, UndoPlan& plan, const RunToUndo& run,
                     const ExcludePatterns& patterns);

struct UndoOutcome {
    RunOutcome run;
    std::vector<std::string> notes;   // items saved that had changed since the run, by path
    std::vector<std::string> cannot;  // items that could not be put back, by path and reason
};

// Carries out an undo plan with the safety of a run: every item taken away is
// saved into the backup folder first (moved there in one rename where it can
// be), nothing stands where an item is put back, and each step is told to the
// observer as a run's entries are, so the undo gets a record and a journal of
// its own. A step that cannot be done is reported and the rest still done.
UndoOutcome CarryOutUndo(FileSystem& fs, ErrorReporter& reporter, const UndoPlan& plan,
                         const RunToUndo& run, RunObserver& observer);

// Opens the undo's folders and locks them; the refusal (another run holds
// one), or Ok. The caller closes the roots when the undo is done.
Status OpenAndLockForUndo(FileSystem& fs, const RunToUndo& run, bool wait);

}  // namespace twinmere
