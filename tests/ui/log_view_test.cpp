// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QWidget>

#include "common/test_support.h"
#include "recording_dialogs.h"
#include "ui/dialogs.h"
#include "ui/log_view.h"

namespace twinmere {
namespace {

using testing::RecordingDialogs;

TEST(ViewLog, MissingLogSaysSoWithoutIcon) {
    testing::TempDir dir;
    RecordingDialogs dialogs;
    ViewLog(dialogs, nullptr, QString::fromStdString(dir / "Twinmere.log"));
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, QString::fromUtf8("No Log File\xEF\xBC\x81"));
    EXPECT_EQ(dialogs.messages[0].title, QString());  // the application's title
    EXPECT_EQ(dialogs.messages[0].icon, BoxIcon::None);
}

}  // namespace
}  // namespace twinmere
