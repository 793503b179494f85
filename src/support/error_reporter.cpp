// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/error_reporter.h"

#include <cstdio>

namespace twinmere {

// Each field follows its label and ends in a blank-line break, so description, number, module and
// procedure read as four separate paragraphs; ErrorReport::line is not part of this text.
std::string BuildErrorMessage(const ErrorReport& r) {
    static constexpr std::string_view kBreak = "\r\n\r\n";
    std::string text;
    text.append("error:").append(r.description).append(kBreak);
    text.append("error no:").append(std::to_string(r.number)).append(kBreak);
    text.append("module:").append(r.module).append(kBreak);
    text.append("procedure:").append(r.procedure).append(kBreak);
    return text;
}

std::string BuildErrorTitle(const AppVersion& v) {
    char revision[16];
    // The revision is zero-padded to at least four digits, so revision 7 gives "0007"; a wider
    // value keeps all its digits.
    std::snprintf(revision, sizeof revision, "%04d", v.revision);
    return "Error Note!Version\xEF\xBC\x9A" + std::to_string(v.major) + "." +
           std::to_string(v.minor) + "." + revision;
}

}  // namespace twinmere
