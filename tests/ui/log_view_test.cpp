// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>

#include "common/fake_opener.h"
#include "common/test_support.h"
#include "recording_dialogs.h"
#include "ui/dialogs.h"
#include "ui/log_view.h"

namespace twinmere {
namespace {

using testing::FakeOpener;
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

// The log where a path could trip up a shell or an option parser.
class ViewLogWithOpener : public ::testing::Test {
protected:
    testing::TempDir dir;
    std::string log = dir / "my logs/-x Twinmere.log";
    QWidget window;
    RecordingDialogs dialogs;
    void SetUp() override { testing::WriteFile(log, "record"); }
};

// xdg-open exits 3 when no application takes the file: the message names
// the log's full path.
TEST_F(ViewLogWithOpener, NoApplicationForTheFileNamesItsFullPath) {
    FakeOpener opener(3);
    ViewLog(dialogs, &window, QString::fromStdString(log));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialogs.messages.empty(); }, 10000));
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text.toStdString(), "No program could open the log file " + log);
    EXPECT_EQ(dialogs.messages[0].icon, BoxIcon::None);
    EXPECT_TRUE(opener.Called());
}

TEST_F(ViewLogWithOpener, NoOpenerAtAllNamesTheFullPathToo) {
    FakeOpener opener(FakeOpener::kMissing);
    ViewLog(dialogs, &window, QString::fromStdString(log));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialogs.messages.empty(); }, 10000));
    EXPECT_EQ(dialogs.messages[0].text.toStdString(), "No program could open the log file " + log);
}

TEST_F(ViewLogWithOpener, AnOpenerThatTookTheFileGetsItsPathAndNoMessageFollows) {
    FakeOpener opener(0);
    ViewLog(dialogs, &window, QString::fromStdString(log));
    ASSERT_TRUE(QTest::qWaitFor([&] { return opener.Called(); }, 10000));
    EXPECT_EQ(opener.Arguments(), std::vector<std::string>{log});
    // A failure would be told as soon as xdg-open exits, which it does now.
    EXPECT_FALSE(QTest::qWaitFor([&] { return !dialogs.messages.empty(); }, 500));
}

// Closing the window before xdg-open answers drops the answer: no message
// for a window that is gone, and nothing left running.
TEST_F(ViewLogWithOpener, AWindowClosedFirstGetsNoMessage) {
    FakeOpener opener(3);
    {
        QWidget shortLived;
        ViewLog(dialogs, &shortLived, QString::fromStdString(log));
    }
    QTest::qWait(300);
    EXPECT_TRUE(dialogs.messages.empty());
}

}  // namespace
}  // namespace twinmere
