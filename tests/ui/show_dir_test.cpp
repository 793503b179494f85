// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/show_dir.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QWidget>
#include <system_error>

#include "ui_test_support.h"

namespace twinmere {
namespace {

using testing::CollectingReporter;
using testing::ScriptedDialogs;

// The script gives one folder and then a cancel, an empty string. ChooseFolder hands each answer
// back unchanged. The picker's record carries the title as its text, the owner's objectName and
// the start folder, and no report is made in either case.
TEST(ChooseFolder, ReturnsThePickedFolderOrTheEmptyTextOnCancel) {
    ScriptedDialogs dialogs;
    CollectingReporter reporter;
    QWidget owner;
    owner.setObjectName("owner");
    dialogs.folders = {"/", ""};
    EXPECT_EQ(ChooseFolder(dialogs, reporter, &owner, "Please select a folder :", "/"), "/");
    EXPECT_EQ(ChooseFolder(dialogs, reporter, &owner, "Please select a folder :", "/"), "");
    ASSERT_EQ(dialogs.shown.size(), 2u);
    EXPECT_EQ(dialogs.shown[0].text, "Please select a folder :");
    EXPECT_EQ(dialogs.shown[0].owner, "owner");
    EXPECT_EQ(dialogs.shown[0].start, "/");
    EXPECT_TRUE(reporter.reports.empty());
}

// A folder browser that cannot be shown.
class BrokenPicker : public ScriptedDialogs {
public:
    // Throwing std::system_error lets the test check that ChooseFolder catches the failure and
    // reports the error's code.
    QString PickFolder(QWidget*, const QString&, const QString&) override {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                                "no folder browser");
    }
};

TEST(ChooseFolder, AFailureIsReportedAndGivesTheEmptyText) {
    BrokenPicker dialogs;
    CollectingReporter reporter;
    // A null owner and an empty start are accepted. The thrown error does not leave ChooseFolder
    // and becomes the empty text.
    EXPECT_EQ(ChooseFolder(dialogs, reporter, nullptr, "title", ""), "");
    ASSERT_EQ(reporter.reports.size(), 1u);
    EXPECT_EQ(reporter.reports[0].module, "showdir");
    EXPECT_EQ(reporter.reports[0].procedure, "GetDir");
    // The report's number is the error code's value, so the errc given by the picker can be read
    // back from it.
    EXPECT_EQ(reporter.reports[0].number, int(std::errc::resource_unavailable_try_again));
}

// A trailing slash is dropped and surrounding spaces are trimmed. A missing tail climbs to the
// nearest folder that exists, so "a/not/made/yet" opens "a". A file opens its own folder. Empty,
// blank or relative paths fall back to the home folder.
TEST(BrowseStart, TheFolderOrTheNearestFolderAboveItThatExistsOrHome) {
    testing::TempDir dir;
    testing::WriteFile(dir / "a/b/file.txt", "x");
    auto Q = [](const std::string& path) { return QString::fromStdString(path); };
    const struct {
        std::string path;
        QString opens;
    } cases[] = {
        {dir / "a/b", Q(dir / "a/b")},
        {dir / "a/b/", Q(dir / "a/b")},
        {"  " + dir / "a" + "  ", Q(dir / "a")},
        {dir / "a/not/made/yet", Q(dir / "a")},
        {dir / "a/b/file.txt", Q(dir / "a/b")},
        {"/", "/"},
        {"", QDir::homePath()},
        {"   ", QDir::homePath()},
        {"relative/folder", QDir::homePath()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BrowseStart(Q(c.path)).toStdString(), c.opens.toStdString()) << c.path;
}

}  // namespace
}  // namespace twinmere
