// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How twinmere-cli run shows its progress on standard error: one line per
// entry into a file or pipe; on a terminal one live line with the entries and
// bytes done of the total, the rate and the time left, redrawn at most ten
// times a second; nothing but warnings when quiet. It also keeps the figures
// of what the run did.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "engine/entry_sizes.h"
#include "engine/execute.h"
#include "engine/warning_tally.h"

namespace twinmere {

enum class Verbosity { Quiet, Normal, Verbose };

struct ProgressSetup {
    bool terminal = false;   // a live line instead of one line per entry
    std::size_t width = 80;  // the terminal's columns
    // The terminal's columns now, asked before each redraw so that the line
    // follows a resized window; `width` when empty.
    std::function<std::size_t()> currentWidth;
    Verbosity verbosity = Verbosity::Normal;
    bool backup = true;  // backups are made, so their bytes count as work
    // Seconds on a steady clock; the real one when empty.
    std::function<double()> clock;
};

// The bytes of one plan entry, as EntrySizes gives them.
struct EntryBytes {
    std::int64_t copy = 0;
    std::int64_t backup = 0;
};

class CliProgress : public RunObserver {
public:
    static constexpr double kRedrawInterval = 0.1;  // seconds

    // `sizes`: the bytes of each plan entry, by plan position; may be empty
    // (a quiet run looks none up), and then every entry weighs nothing.
    CliProgress(std::ostream& out, ProgressSetup setup, std::vector<EntryBytes> sizes);

    void EntryStarted(const RunStep& step) override;
    void BackupMade(const std::string& saved, const std::string& backupPath) override;
    void EntryDone(const RunStep& step) override;
    void EntryFailed(const RunStep& step, const Status& status) override;
    // "twinmere-cli: warning: Operation not supported: /mnt/fat/a.txt kept its
    // data, but not its permissions" on a line of its own, for the first
    // item of each kind of warning; the others of that kind are counted and
    // told in one line when the run ends, so a stick that keeps no
    // permissions costs a handful of lines, not one per file.
    void Warning(const Status& status) override;
    void RunEnded(const RunOutcome& outcome) override;

    // Takes the live line away, so that text others write to the same
    // stream starts on a clean row; it comes back at the next redraw.
    void ClearLine();

    // What the run did: entries carried out, bytes copied and backed up.
    const PlanFigures& figures() const { return done_; }
    // Seconds since the progress was set up.
    double Seconds() const;

private:
    EntryBytes BytesAt(std::size_t position) const;
    void MaybeDraw();
    void Draw(bool final);
    std::string LiveLine(bool final) const;

    std::ostream& out_;
    ProgressSetup setup_;
    std::vector<EntryBytes> sizes_;
    double start_ = 0;
    std::int64_t totalBytes_ = 0;
    std::int64_t doneBytes_ = 0;
    std::size_t total_ = 0;
    std::size_t finished_ = 0;  // done or failed
    // What the entry at hand backed up: counted in the figures once the
    // entry is done, since a backup told just before its move may fail.
    std::int64_t entryBackup_ = 0;
    // Warnings past the first of their kind, by reason and what was not kept.
    WarningTally warnings_;
    RunStep current_;
    double lastDraw_ = -1;
    bool lineShown_ = false;
    PlanFigures done_;
};

// What a run that did not finish did, and what stopped it:
// "Stopped after 3 of 5 entries: Permission denied: /path/to/file".
std::string StoppedLine(const RunOutcome& outcome);

}  // namespace twinmere
