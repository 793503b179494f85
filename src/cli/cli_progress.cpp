// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/cli_progress.h"

#include <chrono>

#include "cli/figures.h"
#include "engine/run_log.h"

namespace twinmere {

namespace {

double SteadySeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// The text as one terminal row of at most `width` columns: control
// characters (a line break in a name) shown as "?", and cut without
// splitting a UTF-8 character.
std::string OneRow(const std::string& text, std::size_t width) {
    std::string row;
    std::size_t columns = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        const bool continuation = (c & 0xC0) == 0x80;
        if (!continuation && ++columns > width) break;
        row.push_back(c < 0x20 || c == 0x7F ? '?' : static_cast<char>(c));
    }
    return row;
}

}  // namespace

CliProgress::CliProgress(std::ostream& out, ProgressSetup setup, std::vector<EntryBytes> sizes)
    : out_(out), setup_(std::move(setup)), sizes_(std::move(sizes)) {
    if (!setup_.clock) setup_.clock = SteadySeconds;
    start_ = setup_.clock();
    for (const EntryBytes& b : sizes_)
        totalBytes_ += b.copy + (setup_.backup ? b.backup : 0);
}

double CliProgress::Seconds() const {
    return setup_.clock() - start_;
}

EntryBytes CliProgress::BytesAt(std::size_t position) const {
    return position < sizes_.size() ? sizes_[position] : EntryBytes{};
}

void CliProgress::EntryStarted(const RunStep& step) {
    current_ = step;
    entryBackup_ = 0;
    total_ = step.total;
    if (setup_.verbosity == Verbosity::Quiet) return;
    if (setup_.terminal) {
        MaybeDraw();
        return;
    }
    out_ << "[" << step.number << "/" << step.total << "] " << step.text << '\n' << std::flush;
}

void CliProgress::BackupMade(const std::string& saved, const std::string& backupPath) {
    const std::int64_t bytes = BytesAt(current_.position).backup;
    doneBytes_ += bytes;
    entryBackup_ += bytes;
    if (setup_.verbosity != Verbosity::Verbose) return;
    ClearLine();
    out_ << BackupLine(saved, backupPath) << '\n' << std::flush;
    if (setup_.terminal) MaybeDraw();
}

void CliProgress::EntryDone(const RunStep& step) {
    const std::int64_t bytes = BytesAt(step.position).copy;
    ++finished_;
    doneBytes_ += bytes;
    done_.Add(step.entry.kind, EntrySize{bytes, entryBackup_, {}});
    entryBackup_ = 0;
    if (setup_.terminal && setup_.verbosity != Verbosity::Quiet) MaybeDraw();
}

void CliProgress::EntryFailed(const RunStep&, const Status&) {
    // The failure itself is reported by the error reporter, which clears
    // the live line first.
    ++finished_;
}

void CliProgress::Warning(const Status& status) {
    if (!warnings_.Add(status)) return;
    ClearLine();
    out_ << "twinmere-cli: warning: " << warnings_.firsts().back() << '\n' << std::flush;
}

void CliProgress::RunEnded(const RunOutcome& outcome) {
    total_ = outcome.total;
    if (setup_.terminal && setup_.verbosity != Verbosity::Quiet && total_ > 0) Draw(true);
    for (const std::string& line : warnings_.MoreLines())
        out_ << "twinmere-cli: warning: " << line << '\n';
    out_ << std::flush;
}

void CliProgress::ClearLine() {
    if (!lineShown_) return;
    out_ << "\r\x1b[K" << std::flush;
    lineShown_ = false;
}

void CliProgress::MaybeDraw() {
    const double now = setup_.clock();
    if (lastDraw_ >= 0 && now - lastDraw_ < kRedrawInterval) return;
    lastDraw_ = now;
    Draw(false);
}

void CliProgress::Draw(bool final) {
    // One column is kept free: a row filled to the last column makes some
    // terminals move to the next one.
    if (setup_.currentWidth) setup_.width = setup_.currentWidth();
    const std::size_t width = setup_.width > 1 ? setup_.width - 1 : 1;
    out_ << "\r\x1b[K" << OneRow(LiveLine(final), width) << (final ? "\n" : "") << std::flush;
    lineShown_ = !final;
}

std::string CliProgress::LiveLine(bool final) const {
    const double elapsed = Seconds();
    std::string line = "[";
    line.append(std::to_string(finished_)).append("/").append(std::to_string(total_));
    line.append("] ").append(ShortBytes(static_cast<double>(doneBytes_)));
    line.append(" of ").append(ShortBytes(static_cast<double>(totalBytes_)));
    const double rate = elapsed > 0 ? static_cast<double>(doneBytes_) / elapsed : 0;
    if (final) return line + ", " + ShortBytes(rate) + "/s, took " + DurationText(elapsed);
    // Time left from the bytes still to move, or, when the entries move no
    // bytes (deletions without backups), from the entries still to do.
    std::string left = "--:--";
    if (elapsed >= 1 && doneBytes_ > 0 && totalBytes_ > 0)
        left = ClockText(static_cast<double>(totalBytes_ - doneBytes_) / rate);
    else if (elapsed >= 1 && totalBytes_ == 0 && finished_ > 0)
        left = ClockText(elapsed * static_cast<double>(total_ - finished_) /
                         static_cast<double>(finished_));
    return line + ", " + ShortBytes(rate) + "/s, " + left + " left  " + current_.text;
}

std::string StoppedLine(const RunOutcome& outcome) {
    // Items changed by another program, or names the target refused, leave
    // their entries undone and the run goes on through the rest.
    if (!outcome.stoppedByFailure && !outcome.interrupted && !outcome.failures.empty()) {
        const std::size_t failed = outcome.failures.size();
        return "done " + std::to_string(outcome.done) + " of " + std::to_string(outcome.total) +
               " entries; " + std::to_string(failed) + (failed == 1 ? " item" : " items") +
               " could not be done: " + outcome.failures.front().status.Line() +
               (failed > 1 ? " (and the others reported above)" : "");
    }
    std::string line = "Stopped after " + std::to_string(outcome.done) + " of " +
                       std::to_string(outcome.total) + " entries";
    if (!outcome.failures.empty()) return line + ": " + outcome.failures.front().status.Line();
    if (outcome.interrupted) return line + ": interrupted";
    return line;
}

}  // namespace twinmere
