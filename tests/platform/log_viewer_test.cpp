// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/log_viewer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QObject>
#include <QTest>
#include <optional>

#include "common/fake_opener.h"
#include "common/test_support.h"

namespace twinmere {
namespace {

using testing::FakeOpener;
using testing::TempDir;

// Opens `path` and waits for the answer.
std::optional<bool> Open(const QString& path) {
    QObject context;
    std::optional<bool> started;
    OpenLogInViewer(path, &context, [&started](bool s) {
        EXPECT_FALSE(started.has_value()) << "answered twice";
        started = s;
    });
    (void)QTest::qWaitFor([&] { return started.has_value(); }, 10000);  // else nullopt
    return started;
}

TEST(OpenLogInViewer, HandsXdgOpenTheFullPathAsItsOnlyArgument) {
    TempDir dir;
    const std::string log = dir / "a folder/Twinmere.log";
    testing::WriteFile(log, "x");
    FakeOpener opener(0);
    EXPECT_EQ(Open(QString::fromStdString(log)), std::optional<bool>(true));
    EXPECT_EQ(opener.Arguments(), std::vector<std::string>{log});
}

// A relative name that looks like an option reaches xdg-open (which refuses
// every argument starting with '-') as an absolute path.
TEST(OpenLogInViewer, ANameLikeAnOptionIsNeverTakenForOne) {
    TempDir dir;
    testing::WriteFile(dir / "-n Twinmere.log", "x");
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(QString::fromStdString(dir.path())));
    FakeOpener opener(0);
    const std::optional<bool> started = Open(QStringLiteral("-n Twinmere.log"));
    QDir::setCurrent(before);
    EXPECT_EQ(started, std::optional<bool>(true));
    EXPECT_EQ(opener.Arguments(), std::vector<std::string>{dir / "-n Twinmere.log"});
}

// xdg-open's exit statuses: 1 a bad command line, 2 no such file, 3 no
// tool for the file, 4 the tool failed. Each means nothing was started, as
// does no xdg-open at all.
TEST(OpenLogInViewer, NothingStartedWhenXdgOpenFailsOrIsMissing) {
    TempDir dir;
    const std::string log = dir / "Twinmere.log";
    testing::WriteFile(log, "x");
    for (int status : {1, 2, 3, 4, FakeOpener::kMissing}) {
        FakeOpener opener(status);
        EXPECT_EQ(Open(QString::fromStdString(log)), std::optional<bool>(false)) << status;
        EXPECT_EQ(opener.Called(), status != FakeOpener::kMissing) << status;
    }
}

}  // namespace
}  // namespace twinmere
