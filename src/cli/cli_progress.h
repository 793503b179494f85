#pragma once
// How twinmere-cli run shows its progress on standard error: one line per
// entry into a file or pipe, one live line on a terminal.

#include <cstddef>
#include <ostream>
#include <string>

#include "engine/execute.h"

namespace twinmere {

class CliProgress : public RunObserver {
public:
    CliProgress(std::ostream& progress, bool terminal) : progress_(progress), terminal_(terminal) {}

    void EntryStarted(const RunStep& step) override;
    // "twinmere-cli: warning: Operation not supported: /mnt/fat/a.txt kept its
    // data, but not its permissions", each on a line of its own.
    void Warning(const Status& status) override;
    void RunEnded(const RunOutcome& outcome) override;

private:
    std::ostream& progress_;
    bool terminal_;
    bool liveLine_ = false;
};

// What a run that did not finish did, and what stopped it:
// "Stopped after 3 of 5 entries: Permission denied: /path/to/file".
std::string StoppedLine(const RunOutcome& outcome);

}  // namespace twinmere
