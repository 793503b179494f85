// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string_view>

#include "engine/file_system.h"
#include "support/error_reporter.h"

namespace twinmere {

// Reports a failed operation: the message box shows what Describe() says,
// a terminal the one line of Line().
inline void ReportFailure(ErrorReporter& reporter, std::string_view module,
                          std::string_view procedure, const Status& failure) {
    reporter.Report(ErrorReport{std::string(module), std::string(procedure), failure.number,
                                failure.Describe(), failure.Line()});
}

}  // namespace twinmere
