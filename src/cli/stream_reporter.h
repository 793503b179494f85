// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <ostream>
#include <utility>

#include "support/error_reporter.h"

namespace twinmere {

// Writes each report (title, then the message) to a stream, and remembers
// that something was reported so the exit status can say so.
class StreamReporter : public ErrorReporter {
public:
    explicit StreamReporter(std::ostream& out) : out_(out) {}
    void Report(const ErrorReport& report) override;
    bool reported() const { return reported_; }
    // Called before each report is written (the run's progress line clears itself).
    void SetBeforeReport(std::function<void()> hook) { beforeReport_ = std::move(hook); }

private:
    std::ostream& out_;
    std::function<void()> beforeReport_;
    bool reported_ = false;
};

}  // namespace twinmere
