// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "support/error_reporter.h"

namespace twinmere {
namespace {

// Only the fourth field follows error:; the longer fifth text never appears. Each of the four
// labelled lines ends with two CRLF pairs, and no space follows any colon.
TEST(ErrorReporter, MessageHasFourLabelledLinesWithoutSpaces) {
    ErrorReport r{"tw", "BiJiao", 13, "Permission denied",
                  "reading a source file: /s/a: Permission denied"};
    EXPECT_EQ(BuildErrorMessage(r),
              "error:Permission denied\r\n\r\nerror no:13\r\n\r\nmodule:tw\r\n\r\n"
              "procedure:BiJiao\r\n\r\n");
}

TEST(ErrorReporter, EmptyDescriptionAndNegativeNumber) {
    // -2147483647 - 1 gives the lowest int without an overflowing literal, and it prints as
    // -2147483648. Empty texts still keep their labels.
    ErrorReport r{"str", "getword", -2147483647 - 1, "", ""};
    EXPECT_EQ(
        BuildErrorMessage(r),
        "error:\r\n\r\nerror no:-2147483648\r\n\r\nmodule:str\r\n\r\nprocedure:getword\r\n\r\n");
}

TEST(ErrorReporter, TitleCarriesFullWidthColonAndFourDigitRevision) {
    // The revision is zero-padded to four digits, so 0 gives 0000 and 12 gives 0012. A call with
    // no version gives the same title as 1.0.0.
    EXPECT_EQ(BuildErrorTitle(AppVersion{1, 0, 0}),
              "Error Note!Version\xEF\xBC\x9A"
              "1.0.0000");
    EXPECT_EQ(BuildErrorTitle(AppVersion{1, 0, 12}),
              "Error Note!Version\xEF\xBC\x9A"
              "1.0.0012");
    EXPECT_EQ(BuildErrorTitle(),
              "Error Note!Version\xEF\xBC\x9A"
              "1.0.0000");
}

}  // namespace
}  // namespace twinmere
