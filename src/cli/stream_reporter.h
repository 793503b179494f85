#pragma once

#include <ostream>

#include "support/error_reporter.h"

namespace twinmere {

// Writes each report (title, then the message) to a stream, and remembers
// that something was reported so the exit status can say so.
class StreamReporter : public ErrorReporter {
public:
    explicit StreamReporter(std::ostream& out) : out_(out) {}
    void Report(const ErrorReport& report) override;
    bool reported() const { return reported_; }

private:
    std::ostream& out_;
    bool reported_ = false;
};

}  // namespace twinmere
