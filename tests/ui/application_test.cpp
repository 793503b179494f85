// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <QCheckBox>
#include <QFile>
#include <QListView>
#include <QTest>
#include <cstdlib>

#include "common/fake_opener.h"
#include "model/profile.h"
#include "platform/program_paths.h"
#include "ui/application.h"
#include "ui/main_window.h"
#include "ui/plan_model.h"
#include "ui/ui_test_support.h"

namespace twinmere {
namespace {

using testing::Exists;
using testing::FakeOpener;
using testing::MakeFolder;
using testing::ReadFile;
using testing::TempDir;
using testing::TestServices;
using testing::WriteFile;

// The whole program's windows with a stored profile list, driven by clicks.
class ApplicationTest : public ::testing::Test {
protected:
    TempDir dir;
    // Source, target and backup folders; SetUp makes only S and T, while B is only stored as the
    // backup setting.
    std::string S = dir / "s", T = dir / "t", B = dir / "bk";
    // Passed to Application by Start; the command-line test repoints it before Start so the window
    // reads the installed log.
    QString log = QString::fromStdString(dir / "Twinmere.log");
    TestServices t;
    std::unique_ptr<Application> app;

    void SetUp() override {
        MakeFolder(S);
        MakeFolder(T);
        // Row 0 holds the profile whose target is missing and row 1 the working S to T backup;
        // Tick uses these row numbers, so the order of the two lines matters.
        Profile p{S, T, Mode::Backup, PresetOptions(Mode::Backup)};
        Profile missing{S, dir / "nowhere", Mode::Backup, PresetOptions(Mode::Backup)};
        WriteProfileLines(t.store, {ComposeProfileLine(missing), ComposeProfileLine(p)});
        SaveBackupFolder(t.store, B);
    }
    void Start() {
        app = std::make_unique<Application>(t.services, t.workspace, log);
        app->main().show();
        // Clearing here lets every test assert on exactly the dialogs its own clicks raise, such
        // as the single message expected in the Log test.
        t.dialogs.shown.clear();  // ReportMissingFolders's message about the missing target
    }
    QListView* List() { return app->main().findChild<QListView*>("List1"); }
    void Tick(int row) {
        // Ticks through the model's CheckStateRole rather than a mouse click, so no row geometry
        // is needed.
        List()->model()->setData(List()->model()->index(row, 0), Qt::Checked, Qt::CheckStateRole);
    }
    void Click(QWidget* window, const char* name) {
        QWidget* w = window->findChild<QWidget*>(name);
        ASSERT_NE(w, nullptr) << name;
        QTest::mouseClick(w, Qt::LeftButton);
    }
};

TEST_F(ApplicationTest, GoWithNothingTickedOpensAnEmptyPreviewAndBeginFinishes) {
    WriteFile(S + "/a.txt", "a");
    Start();
    Click(&app->main(), "go2");
    ASSERT_NE(app->preview(), nullptr);
    EXPECT_TRUE(app->preview()->isVisible());
    EXPECT_EQ(app->preview()->plan().size(), 0u);
    Click(app->preview(), "kaishi2");
    ASSERT_FALSE(t.dialogs.shown.empty());
    EXPECT_EQ(t.dialogs.shown.back().text, "Backup Finished!");
    // A run with nothing to do writes no log file, and the main window is shown again afterwards.
    EXPECT_FALSE(Exists(log.toStdString()));
    EXPECT_TRUE(app->main().isVisible());
}

TEST_F(ApplicationTest, TickedProfileRunsFromGoToBeginAsThePreviewSaid) {
    WriteFile(S + "/new.txt", "n");
    WriteFile(S + "/keep.txt", "k");
    WriteFile(T + "/old.txt", "o");
    Start();
    Tick(0);  // its target is missing: skipped silently
    Tick(1);
    Click(&app->main(), "go2");
    PreviewWindow* preview = app->preview();
    ASSERT_NE(preview, nullptr);
    // Three entries: new.txt and keep.txt to copy, and old.txt, which exists only in the target.
    ASSERT_EQ(preview->plan().size(), 3u);
    EXPECT_EQ(preview->plan().TickedCount(), 3u);
    // Untick keep.txt's entry (the first: New File entries stand newest first).
    ASSERT_EQ(preview->plan().at(1).from, S + "/keep.txt");
    preview->planModel()->setData(preview->planModel()->index(1), Qt::Unchecked,
                                  Qt::CheckStateRole);
    Click(preview, "kaishi2");
    // Only ticked entries are carried out: new.txt is copied, the unticked keep.txt is not, and
    // old.txt leaves the target but survives in the backup folder.
    EXPECT_TRUE(Exists(T + "/new.txt"));
    EXPECT_FALSE(Exists(T + "/keep.txt"));
    EXPECT_FALSE(Exists(T + "/old.txt"));
    EXPECT_EQ(ReadFile(B + "/old.txt"), "o");
    std::string record = ReadFile(log.toStdString());
    // The log line sets the entry kind and the source path between bars, with a blank column
    // between them.
    EXPECT_NE(record.find("|New File|      |" + S + "/new.txt|"), std::string::npos);
    EXPECT_EQ(record.find("keep.txt"), std::string::npos);
    EXPECT_EQ(t.dialogs.shown.back().text, "Backup Finished!");
    EXPECT_TRUE(t.reporter.reports.empty());
}

// The run hides the main window and closes the preview while Begin is lit;
// the pointer then rests on Go without crossing a background.
TEST_F(ApplicationTest, TheFirstGoAfterBeginIsNotLost) {
    WriteFile(S + "/a.txt", "a");
    Start();
    Tick(1);
    testing::MoveMouseOver(app->main().findChild<QWidget*>("go1"));
    Click(&app->main(), "go2");
    ASSERT_NE(app->preview(), nullptr);
    testing::MoveMouseOver(app->preview()->findChild<QWidget*>("kaishi1"));
    Click(app->preview(), "kaishi2");
    ASSERT_EQ(t.dialogs.shown.back().text, "Backup Finished!");
    // Runs the deferred deletions so the preview closed by the run is really destroyed and
    // app->preview() reads null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(app->preview(), nullptr);

    QWidget* go1 = app->main().findChild<QWidget*>("go1");
    testing::MoveMouseOver(go1);
    QTest::mouseClick(go1, Qt::LeftButton);
    ASSERT_NE(app->preview(), nullptr);
    EXPECT_TRUE(app->preview()->isVisible());
}

TEST_F(ApplicationTest, GoTwiceRebuildsAndKeepsTheBackupSwitch) {
    WriteFile(S + "/a.txt", "a");
    Start();
    Tick(1);
    Click(&app->main(), "go2");
    PreviewWindow* first = app->preview();
    ASSERT_NE(first, nullptr);
    first->findChild<QCheckBox*>("Check1")->setChecked(false);
    first->planModel()->setData(first->planModel()->index(0), Qt::Unchecked, Qt::CheckStateRole);
    Click(&app->main(), "go2");
    // The open preview is reused rather than replaced; its plan is rebuilt, so the untick is gone
    // and one entry is ticked again, while the switch keeps its off state.
    EXPECT_EQ(app->preview(), first);
    EXPECT_EQ(first->plan().TickedCount(), 1u);
    EXPECT_FALSE(first->findChild<QCheckBox*>("Check1")->isChecked());
}

TEST_F(ApplicationTest, ClosingTheMainWindowUnloadsThePreview) {
    Start();
    Click(&app->main(), "go2");
    QPointer<PreviewWindow> preview = app->preview();
    ASSERT_FALSE(preview.isNull());
    app->main().close();
    // No deferred deletions are flushed, so the preview must already be gone by the time close
    // returns.
    EXPECT_TRUE(preview.isNull());
}

TEST_F(ApplicationTest, LogButtonSaysNoLogFileBeforeAnyRun) {
    Start();
    Click(&app->main(), "log2");
    ASSERT_EQ(t.dialogs.shown.size(), 1u);
    EXPECT_EQ(t.dialogs.shown[0].text, QString::fromUtf8("No Log File\xEF\xBC\x81"));
}

TEST_F(ApplicationTest, LogShowsTheRecordOfARunFromTheCommandLine) {
    TempDir state;
    ::setenv("XDG_STATE_HOME", state.path().c_str(), 1);
    WriteFile(S + "/from-cron.txt", "c");
    const std::string command = std::string("'") + TWINMERE_CLI + "' run --pair '" + S + "' '" + T +
                                "' 0000 --backup-dir '" + B + "' >/dev/null 2>&1";
    // WEXITSTATUS takes the program's exit code out of the wait status that std::system returns.
    ASSERT_EQ(WEXITSTATUS(std::system(command.c_str())), 0);

    // The program as installed: the log where PrepareLogFile puts it.
    log = QFile::decodeName(PrepareLogFile().c_str());
    Start();
    FakeOpener opener(0);
    Click(&app->main(), "log2");
    ::unsetenv("XDG_STATE_HOME");
    // The opener is reached asynchronously, so the test waits up to ten seconds for it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return opener.Called(); }, 10000));
    // Meanwhile no dialog may appear within 300 ms, so an existing log is opened without any
    // message.
    EXPECT_FALSE(QTest::qWaitFor([&] { return !t.dialogs.shown.empty(); }, 300));
    const std::vector<std::string> opened = opener.Arguments();
    // The log opened is the one under XDG_STATE_HOME where the command-line run wrote, holding
    // that run's line.
    ASSERT_EQ(opened, std::vector<std::string>{state / "Twinmere/Twinmere.log"});
    EXPECT_NE(ReadFile(opened[0]).find("|New File|      |" + S + "/from-cron.txt|"),
              std::string::npos);
}

}  // namespace
}  // namespace twinmere
