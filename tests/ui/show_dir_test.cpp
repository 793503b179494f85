#include "ui/show_dir.h"

#include <gtest/gtest.h>

#include <QWidget>
#include <system_error>

#include "ui_test_support.h"

namespace twinmere {
namespace {

using testing::CollectingReporter;
using testing::ScriptedDialogs;

TEST(GetDir, ReturnsThePickedFolderOrTheEmptyTextOnCancel) {
    ScriptedDialogs dialogs;
    CollectingReporter reporter;
    QWidget owner;
    owner.setObjectName("owner");
    dialogs.folders = {"/", ""};
    EXPECT_EQ(GetDir(dialogs, reporter, &owner, "Please select a folder :"), "/");
    EXPECT_EQ(GetDir(dialogs, reporter, &owner, "Please select a folder :"), "");
    ASSERT_EQ(dialogs.shown.size(), 2u);
    EXPECT_EQ(dialogs.shown[0].text, "Please select a folder :");
    EXPECT_EQ(dialogs.shown[0].owner, "owner");
    EXPECT_TRUE(reporter.reports.empty());
}

// A folder browser that cannot be shown.
class BrokenPicker : public ScriptedDialogs {
public:
    QString PickFolder(QWidget*, const QString&) override {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                                "no folder browser");
    }
};

TEST(GetDir, AFailureIsReportedAndGivesTheEmptyText) {
    BrokenPicker dialogs;
    CollectingReporter reporter;
    EXPECT_EQ(GetDir(dialogs, reporter, nullptr, "title"), "");
    ASSERT_EQ(reporter.reports.size(), 1u);
    EXPECT_EQ(reporter.reports[0].module, "showdir");
    EXPECT_EQ(reporter.reports[0].procedure, "GetDir");
    EXPECT_EQ(reporter.reports[0].number, int(std::errc::resource_unavailable_try_again));
}

}  // namespace
}  // namespace twinmere
