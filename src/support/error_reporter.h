// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one way the system reports an unexpected failure (the "er" module).
// Building the text is pure; showing it is left to an ErrorReporter that the
// caller passes in: a message box in the windows, standard error on the
// command line, a list in the tests.

#include <cstdint>
#include <string>
#include <string_view>

namespace twinmere {

struct ErrorReport {
    std::string module;
    std::string procedure;
    std::int32_t number = 0;
    std::string description;
    // The same failure in one line for a terminal, what was being done and
    // the path before the reason; empty where the description says it all.
    std::string line;
};

struct AppVersion {
    int major = TWINMERE_VERSION_MAJOR;
    int minor = TWINMERE_VERSION_MINOR;
    int revision = TWINMERE_VERSION_REVISION;
};

// "error:<description>\r\n\r\nerror no:<n>\r\n\r\nmodule:<m>\r\n\r\nprocedure:<p>\r\n\r\n"
std::string BuildErrorMessage(const ErrorReport& report);

// "Error Note!Version：<major>.<minor>.<revision, at least four digits>"
std::string BuildErrorTitle(const AppVersion& version = AppVersion{});

class ErrorReporter {
public:
    virtual ~ErrorReporter() = default;
    // Shows the report. Never throws: a failure while showing is ignored.
    virtual void Report(const ErrorReport& report) = 0;

    // ReportError: the procedure name every caller uses.
    void ReportError(std::string_view module, std::string_view procedure, std::int32_t number,
                     std::string_view description) {
        Report(ErrorReport{std::string(module), std::string(procedure), number,
                           std::string(description), std::string()});
    }
};

}  // namespace twinmere
