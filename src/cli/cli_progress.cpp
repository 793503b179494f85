#include "cli/cli_progress.h"

namespace twinmere {

void CliProgress::EntryStarted(const RunStep& step) {
    std::string line =
        "[" + std::to_string(step.number) + "/" + std::to_string(step.total) + "] " + step.text;
    if (!terminal_) {
        progress_ << line << '\n' << std::flush;
        return;
    }
    constexpr std::size_t kWidth = 100;  // keeps the live line on one terminal row
    if (line.size() > kWidth) line = line.substr(0, kWidth - 3) + "...";
    progress_ << "\r\x1b[K" << line << std::flush;
    liveLine_ = true;
}

void CliProgress::Warning(const Status& status) {
    if (liveLine_) progress_ << "\r\x1b[K";
    liveLine_ = false;
    progress_ << "twinmere-cli: warning: " << status.Describe() << '\n' << std::flush;
}

void CliProgress::RunEnded(const RunOutcome&) {
    if (liveLine_) progress_ << "\r\x1b[K" << std::flush;
    liveLine_ = false;
}

std::string StoppedLine(const RunOutcome& outcome) {
    std::string line = "Stopped after " + std::to_string(outcome.done) + " of " +
                       std::to_string(outcome.total) + " entries";
    if (!outcome.failures.empty()) return line + ": " + outcome.failures.front().status.Describe();
    if (outcome.interrupted) return line + ": interrupted";
    return line;
}

}  // namespace twinmere
