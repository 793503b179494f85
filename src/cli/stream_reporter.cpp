// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/stream_reporter.h"

namespace twinmere {

namespace {

// A description may hold line breaks (a message box's text); a terminal
// gets it as one line.
std::string OnOneLine(std::string text) {
    for (char& c : text)
        if (c == '\r' || c == '\n') c = ' ';
    return text;
}

}  // namespace

void StreamReporter::Report(const ErrorReport& report) {
    reported_ = true;
    try {
        if (beforeReport_) beforeReport_();
        out_ << "twinmere-cli: "
             << OnOneLine(report.line.empty() ? report.description : report.line) << std::endl;
    } catch (...) {
        // A report that cannot be written is skipped, like any failing step of ReportError.
    }
}

}  // namespace twinmere
