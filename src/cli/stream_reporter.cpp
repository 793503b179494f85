// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/stream_reporter.h"

namespace twinmere {

void StreamReporter::Report(const ErrorReport& report) {
    reported_ = true;
    try {
        if (beforeReport_) beforeReport_();
        out_ << BuildErrorTitle() << "\n" << BuildErrorMessage(report) << std::flush;
    } catch (...) {
        // A report that cannot be written is skipped, like any failing step of ReportError.
    }
}

}  // namespace twinmere
