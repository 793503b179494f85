#include <gtest/gtest.h>

#include <QCheckBox>
#include <QListWidget>
#include <QTest>

#include "model/profile.h"
#include "ui/application.h"
#include "ui/main_window.h"
#include "ui/plan_model.h"
#include "ui/ui_test_support.h"

namespace twinmere {
namespace {

using testing::Exists;
using testing::MakeFolder;
using testing::ReadFile;
using testing::TempDir;
using testing::TestServices;
using testing::WriteFile;

// The whole program's windows with a stored profile list, driven by clicks.
class ApplicationTest : public ::testing::Test {
protected:
    TempDir dir;
    std::string S = dir / "s", T = dir / "t", B = dir / "bk";
    QString log = QString::fromStdString(dir / "Twinmere.log");
    TestServices t;
    std::unique_ptr<Application> app;

    void SetUp() override {
        MakeFolder(S);
        MakeFolder(T);
        Profile p{S, T, Mode::Backup, PresetOptions(Mode::Backup)};
        Profile missing{S, dir / "nowhere", Mode::Backup, PresetOptions(Mode::Backup)};
        WriteProfiles(t.store, {ComposeProfileLine(missing), ComposeProfileLine(p)});
        SaveBackupFolder(t.store, B);
    }
    void Start() {
        app = std::make_unique<Application>(t.services, log);
        app->main().show();
        t.dialogs.shown.clear();  // checkini's message about the missing target
    }
    QListWidget* List() { return app->main().findChild<QListWidget*>("List1"); }
    void Tick(int row) { List()->item(row)->setCheckState(Qt::Checked); }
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
    ASSERT_EQ(preview->plan().size(), 3u);
    EXPECT_EQ(preview->plan().TickedCount(), 3u);
    // Untick keep.txt's entry (the first: New File entries stand newest first).
    ASSERT_EQ(preview->plan().at(1).from, S + "/keep.txt");
    preview->planModel()->setData(preview->planModel()->index(1), Qt::Unchecked,
                                  Qt::CheckStateRole);
    Click(preview, "kaishi2");
    EXPECT_TRUE(Exists(T + "/new.txt"));
    EXPECT_FALSE(Exists(T + "/keep.txt"));
    EXPECT_FALSE(Exists(T + "/old.txt"));
    EXPECT_EQ(ReadFile(B + "/old.txt"), "o");
    std::string record = ReadFile(log.toStdString());
    EXPECT_NE(record.find("|New File|      |" + S + "/new.txt|"), std::string::npos);
    EXPECT_EQ(record.find("keep.txt"), std::string::npos);
    EXPECT_EQ(t.dialogs.shown.back().text, "Backup Finished!");
    EXPECT_TRUE(t.reporter.reports.empty());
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
    EXPECT_TRUE(preview.isNull());
}

TEST_F(ApplicationTest, LogButtonSaysNoLogFileBeforeAnyRun) {
    Start();
    Click(&app->main(), "log2");
    ASSERT_EQ(t.dialogs.shown.size(), 1u);
    EXPECT_EQ(t.dialogs.shown[0].text, QString::fromUtf8("No Log File\xEF\xBC\x81"));
}

}  // namespace
}  // namespace twinmere
