// SPDX-License-Identifier: GPL-3.0-or-later
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QScreen>
#include <QStringList>
#include <QTest>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/test_support.h"
#include "engine/workspace.h"
#include "model/profile.h"
#include "platform/posix_file_system.h"
#include "platform/settings_store.h"
#include "preview_test_support.h"
#include "support/hover.h"
#include "ui/plan_model.h"
#include "ui/preview_labels.h"
#include "ui/preview_window.h"
#include "ui/run_off_thread.h"
#include "ui_test_support.h"

namespace twinmere {
namespace {

using testing::CheckMark;
using testing::CollectingReporter;
using testing::Exists;
using testing::MakeFolder;
using testing::ReadFile;
using testing::RecordingDialogs;
using testing::StandInMain;
using testing::TempDir;
using testing::WatchingFileSystem;
using testing::WriteFile;

// A move of the pointer with no button down, as the window system sends it.
void MoveOver(QWidget* widget, QPoint at = QPoint(4, 4)) {
    QMouseEvent move(QEvent::MouseMove, at, widget->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}

class PreviewWindowTest : public ::testing::Test {
protected:
    TempDir dir;
    std::string backupFolder = dir / "bk";
    QString logPath = QString::fromStdString(dir / "Twinmere.log");
    StandInMain main;
    SettingsBackupFolderStore store;
    RecordingDialogs dialogs;
    CollectingReporter reporter;
    WatchingFileSystem fs;
    Workspace workspace{fs, reporter};
    QPointer<PreviewWindow> preview;

    void SetUp() override {
        store.Save(QString::fromStdString(backupFolder));
        button_hover::Reset();
        fs.main = &main.window;
        main.window.setGeometry(100, 50, 576, 402);
        main.window.show();
    }
    void TearDown() override {
        delete preview.data();
        Unload();
    }

    // Windows that closed are deleted the next time the event loop comes round.
    static void Unload() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // A Backup profile between two folders under the temporary folder.
    void AddProfile(const std::string& source, const std::string& target, bool ticked = true) {
        if (ticked) main.ticked.push_back(workspace.profiles().size());
        workspace.AddProfile(Profile{dir / source, dir / target, Mode::Backup, {}, {}});
    }
    void Go() {
        PreviewWindow::Go(preview,
                          PreviewServices{main, store, dialogs, reporter, logPath, workspace},
                          &main.window);
    }

    template <class W = QWidget>
    W* Find(const char* name) {
        W* found = preview->findChild<W*>(name);
        EXPECT_TRUE(found) << name;
        return found;
    }
    QListView* List() { return Find<QListView>("lb"); }

    std::vector<std::string> Entries() {
        std::vector<std::string> texts;
        for (std::size_t i = 0; i < preview->plan().size(); ++i)
            texts.push_back(EntryText(preview->plan().at(i)));
        return texts;
    }
    int RowOf(const std::string& name) {
        const std::vector<std::string> texts = Entries();
        for (std::size_t i = 0; i < texts.size(); ++i)
            if (texts[i].find(name) != std::string::npos) return static_cast<int>(i);
        ADD_FAILURE() << "no entry for " << name;
        return 0;
    }
    void ClickCheckMark(int row) {
        QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, CheckMark(List(), row));
    }
    // The pointer comes over Begin, which turns hot, and clicks it.
    void ClickBegin() {
        MoveOver(Find("kaishi1"));
        QTest::mouseClick(Find("kaishi2"), Qt::LeftButton, {}, QPoint(4, 4));
    }
    bool LogWritten() { return Exists(logPath.toStdString()); }
    std::string Log() { return ReadFile(logPath.toStdString()); }
};

TEST_F(PreviewWindowTest, LayoutAndWindowAreTheDesigns) {
    Go();
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->objectName(), "gogogo");
    EXPECT_EQ(preview->windowTitle(), "Go!Go!Go!");
    EXPECT_EQ(preview->size(), QSize(534, 473));
    EXPECT_EQ(preview->minimumSize(), preview->maximumSize());
    EXPECT_EQ(preview->windowType(), Qt::Tool);
    EXPECT_FALSE(preview->windowFlags() &
                 (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_FALSE(preview->isModal());
    EXPECT_EQ(preview->frameGeometry().center(), main.window.frameGeometry().center());

    const struct {
        const char* name;
        QRect place;
    } controls[] = {
        {"lb", {11, 7, 513, 382}},       {"Check1", {10, 400, 223, 19}},
        {"kaishi1", {175, 432, 68, 32}}, {"kaishi2", {175, 432, 68, 32}},
        {"Label1", {192, 439, 40, 17}},  {"quxiao1", {270, 432, 68, 32}},
        {"quxiao2", {270, 432, 68, 32}}, {"Label2", {286, 439, 40, 17}},
    };
    for (const auto& control : controls)
        EXPECT_EQ(Find(control.name)->geometry(), control.place) << control.name;
    EXPECT_EQ(Find("Label4")->pos(), QPoint(236, 404));
    EXPECT_EQ(Find<QLabel>("Label4")->text(), QString::fromStdString(backupFolder));
    EXPECT_EQ(Find<QLabel>("Label1")->text(), "Begin");
    EXPECT_EQ(Find<QLabel>("Label2")->text(), "Cancel");
    EXPECT_EQ(Find<QCheckBox>("Check1")->text(), "Backup deleted/overwritten file to :");
    EXPECT_TRUE(Find<QCheckBox>("Check1")->isChecked());
    EXPECT_TRUE(List()->uniformItemSizes());
    EXPECT_EQ(List()->model(), preview->planModel());
}

TEST_F(PreviewWindowTest, NothingTickedRunsEmptyWritesNoRecordAndSaysFinished) {
    WriteFile(dir / "s/a.txt", "a");
    MakeFolder(dir / "t");
    AddProfile("s", "t", false);
    Go();
    ASSERT_TRUE(preview);
    EXPECT_TRUE(preview->isVisible());
    EXPECT_EQ(List()->model()->rowCount(), 0);

    ClickBegin();
    // The one disk change is the missing backup folder, made with the progress window up.
    ASSERT_EQ(fs.seen.size(), 1u);
    EXPECT_TRUE(fs.seen[0].progressShown);
    EXPECT_EQ(fs.seen[0].total, "0");
    EXPECT_EQ(fs.seen[0].done, "0");
    EXPECT_FALSE(fs.seen[0].mainShown);
    EXPECT_FALSE(fs.seen[0].previewShown);
    EXPECT_TRUE(Exists(backupFolder));
    EXPECT_FALSE(LogWritten());
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, "Backup Finished!");
    EXPECT_EQ(dialogs.messages[0].title, "");  // the application's title
    EXPECT_EQ(dialogs.messages[0].icon, BoxIcon::None);
    EXPECT_TRUE(main.window.isVisible());
    Unload();
    EXPECT_FALSE(preview);
    EXPECT_TRUE(reporter.reports.empty());
}

TEST_F(PreviewWindowTest, ProfileWithMissingTargetIsSkippedSilently) {
    WriteFile(dir / "s1/a.txt", "a");
    WriteFile(dir / "s2/b.txt", "b");
    MakeFolder(dir / "t2");
    AddProfile("s1", "t1-missing");
    AddProfile("s2", "t2");
    Go();
    EXPECT_EQ(Entries(), std::vector<std::string>{"|New File|      |" + dir / "s2/b.txt" +
                                                  "| => |" + dir / "t2/" + "|"});
    EXPECT_TRUE(preview->plan().at(0).ticked);
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_TRUE(reporter.reports.empty());
}

// An empty source folder (a disk that is not mounted) would empty the
// target: Begin asks first; No changes nothing at all and keeps the plan on
// view, Yes carries it out. Unticked deletions, or a source with something
// in it, ask nothing.
// From Go until the preview closes, the target is held: another run (the
// command line, cron) is refused it, so what the preview shows is what Begin
// finds, whatever time the user takes.
TEST_F(PreviewWindowTest, TheFoldersAreHeldWhileThePreviewIsOpen) {
    WriteFile(dir / "s/new.txt", "n");
    MakeFolder(dir / "t");
    AddProfile("s", "t");
    auto anotherRunLocks = [&] {
        PosixFileSystem other;
        return other.OpenRoots({dir / "t"}).ok() && other.LockRoot(dir / "t", false).ok();
    };
    EXPECT_TRUE(anotherRunLocks());
    Go();
    ASSERT_EQ(preview->plan().size(), 1u);
    EXPECT_FALSE(anotherRunLocks());
    ClickBegin();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, "Backup Finished!");
    EXPECT_TRUE(anotherRunLocks());
    Go();
    EXPECT_FALSE(anotherRunLocks());
    preview->close();
    EXPECT_TRUE(anotherRunLocks());
    EXPECT_TRUE(reporter.reports.empty());
}

TEST_F(PreviewWindowTest, AnEmptySourceIsQuestionedBeforeItsTargetIsEmptied) {
    MakeFolder(dir / "s");
    WriteFile(dir / "t/precious.txt", "the only copy");
    MakeFolder(dir / "t/photos/2004");
    AddProfile("s", "t");
    Go();
    ASSERT_EQ(preview->plan().TickedCount(), 2u);
    ClickBegin();
    ASSERT_EQ(dialogs.questions.size(), 1);
    EXPECT_EQ(dialogs.questions[0].toStdString(),
              "The source folder |" + dir / "s" +
                  "| is empty, and the plan would delete 2 item(s) from the target folder |" +
                  dir / "t" +
                  "|.\nA disk that is not mounted leaves an empty folder like this. Is the target "
                  "really to be emptied? Yes carries out the plan as it is ticked; No changes "
                  "nothing, and entries can still be unticked.");
    EXPECT_EQ(ReadFile(dir / "t/precious.txt"), "the only copy");
    EXPECT_TRUE(Exists(dir / "t/photos/2004"));
    EXPECT_FALSE(Exists(backupFolder));
    EXPECT_FALSE(LogWritten());
    EXPECT_TRUE(dialogs.messages.empty());
    ASSERT_TRUE(preview);
    EXPECT_TRUE(preview->isVisible());
    EXPECT_EQ(preview->plan().TickedCount(), 2u);

    // Each deletion unticked: nothing is to be emptied, so nothing is asked.
    ClickCheckMark(RowOf("precious.txt"));
    ClickCheckMark(RowOf("photos"));
    ClickBegin();
    EXPECT_EQ(dialogs.questions.size(), 1);
    EXPECT_TRUE(Exists(dir / "t/precious.txt"));
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, "Backup Finished!");

    dialogs.yesToHarm = true;
    Go();
    ClickBegin();
    EXPECT_EQ(dialogs.questions.size(), 2);
    EXPECT_FALSE(Exists(dir / "t/precious.txt"));
    EXPECT_EQ(ReadFile(backupFolder + "/precious.txt"), "the only copy");
}

TEST_F(PreviewWindowTest, EntriesUntickedInTheListAreLeftUndone) {
    for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt"})
        WriteFile(dir / "s/" + name, name);
    MakeFolder(dir / "t");
    AddProfile("s", "t");
    Go();
    ASSERT_EQ(Entries().size(), 4u);
    ClickCheckMark(RowOf("b.txt"));
    ClickCheckMark(RowOf("d.txt"));
    EXPECT_FALSE(preview->plan().at(RowOf("b.txt")).ticked);
    EXPECT_FALSE(preview->plan().at(RowOf("d.txt")).ticked);
    EXPECT_EQ(preview->plan().TickedCount(), 2u);
    const std::vector<std::string> entries = Entries();

    ClickBegin();
    EXPECT_TRUE(Exists(dir / "t/a.txt"));
    EXPECT_FALSE(Exists(dir / "t/b.txt"));
    EXPECT_TRUE(Exists(dir / "t/c.txt"));
    EXPECT_FALSE(Exists(dir / "t/d.txt"));
    ASSERT_FALSE(fs.seen.empty());
    EXPECT_EQ(fs.seen.back().total, "2");
    for (const std::string& entry : entries) {
        const bool done =
            entry.find("/a.txt") != std::string::npos || entry.find("/c.txt") != std::string::npos;
        EXPECT_EQ(Log().find("\r\n" + entry + "\r\n") != std::string::npos, done) << entry;
    }
}

TEST_F(PreviewWindowTest, BackupsOffStillMakesTheBackupFolderAndNamesItInTheLog) {
    WriteFile(dir / "s/x.txt", "new", 2000000000);
    WriteFile(dir / "t/x.txt", "old", 1000000000);
    WriteFile(dir / "t/gone.txt", "gone");
    AddProfile("s", "t");
    Go();
    ASSERT_EQ(Entries().size(), 2u);
    QTest::mouseClick(Find("Check1"), Qt::LeftButton);
    ASSERT_FALSE(Find<QCheckBox>("Check1")->isChecked());

    QTest::mouseClick(Find("Label1"), Qt::LeftButton);  // the word on Begin takes the click too
    EXPECT_FALSE(Exists(dir / "t/gone.txt"));
    EXPECT_EQ(ReadFile(dir / "t/x.txt"), "new");
    ASSERT_TRUE(Exists(backupFolder));
    EXPECT_TRUE(std::filesystem::is_empty(backupFolder));
    EXPECT_NE(Log().find("]  Deleted File's Folder: <" + backupFolder + ">\r\n"),
              std::string::npos);
    EXPECT_EQ(Log().find("|Backup|"), std::string::npos);
}

TEST_F(PreviewWindowTest, GoAgainRebuildsTickedKeepingTheSwitchAndFolderUntilClosed) {
    WriteFile(dir / "s/a.txt", "a");
    WriteFile(dir / "s/b.txt", "b");
    MakeFolder(dir / "t");
    AddProfile("s", "t");
    Go();
    PreviewWindow* first = preview;
    QTest::mouseClick(Find("Check1"), Qt::LeftButton);
    ClickCheckMark(0);
    ASSERT_EQ(preview->plan().TickedCount(), 1u);
    const QString other = QString::fromStdString(dir / "other");
    store.Save(other);
    WriteFile(dir / "s/c.txt", "c");

    Go();
    EXPECT_EQ(preview.data(), first);
    EXPECT_EQ(Entries().size(), 3u);
    EXPECT_EQ(preview->plan().TickedCount(), 3u);
    EXPECT_FALSE(Find<QCheckBox>("Check1")->isChecked());
    EXPECT_EQ(Find<QLabel>("Label4")->text(), QString::fromStdString(backupFolder));

    QTest::mouseClick(Find("Label2"), Qt::LeftButton);  // Cancel
    Go();
    EXPECT_NE(preview.data(), first);
    EXPECT_TRUE(Find<QCheckBox>("Check1")->isChecked());
    EXPECT_EQ(Find<QLabel>("Label4")->text(), other);
    EXPECT_EQ(preview->plan().TickedCount(), 3u);
}

TEST_F(PreviewWindowTest, CancelClosesWithoutRunning) {
    WriteFile(dir / "s/a.txt", "a");
    MakeFolder(dir / "t");
    AddProfile("s", "t");
    for (const char* cancel : {"Label2", "quxiao2"}) {
        Go();
        QTest::mouseClick(Find(cancel), Qt::LeftButton, {}, QPoint(2, 2));
        Unload();
        EXPECT_FALSE(preview) << cancel;
    }
    EXPECT_FALSE(Exists(dir / "t/a.txt"));
    EXPECT_TRUE(fs.seen.empty());
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_TRUE(main.window.isVisible());
}

TEST_F(PreviewWindowTest, FailureMidRunStillWritesTheRecordAndFinishes) {
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        WriteFile(dir / "s/" + name, name);
    MakeFolder(dir / "t");
    AddProfile("s", "t");
    fs.failCopy = 2;
    Go();
    const std::vector<std::string> entries = Entries();
    ClickBegin();

    ASSERT_EQ(reporter.reports.size(), 1u);
    EXPECT_EQ(reporter.reports[0].module, "tw");
    EXPECT_EQ(reporter.reports[0].procedure, "TongBu");
    EXPECT_EQ(reporter.reports[0].number, ENOSPC);
    EXPECT_NE(Log().find("\r\n" + entries[0] + "\r\n" + entries[1] + "\r\n"), std::string::npos);
    EXPECT_EQ(Log().find(entries[2]), std::string::npos);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, "Backup Finished!");
    EXPECT_TRUE(main.window.isVisible());
    Unload();
    EXPECT_FALSE(preview);
}

// A target that cannot keep times (a FAT disk through FUSE): the data is
// copied, and the warnings are told once at the end of the run, before
// "Backup Finished!": the first with its path, the others of that kind
// counted, since they all have the one reason.
TEST_F(PreviewWindowTest, WarningsOfARunAreToldOnceAtItsEnd) {
    for (int i = 10; i < 22; ++i)
        WriteFile(dir / ("s/f" + std::to_string(i) + ".txt"), "data");
    MakeFolder(dir / "t");
    AddProfile("s", "t");
    fs.keepsNoTimes = true;
    Go();
    ClickBegin();

    EXPECT_TRUE(reporter.reports.empty());
    EXPECT_EQ(testing::ReadFile(dir / "t/f21.txt"), "data");
    ASSERT_EQ(dialogs.messages.size(), 2u);
    const QStringList told = dialogs.messages[0].text.split('\n');
    ASSERT_EQ(told.size(), 3) << dialogs.messages[0].text.toStdString();
    EXPECT_EQ(told[0], "The run kept all data, with warnings:");
    EXPECT_TRUE(
        told[1].startsWith("Function not implemented: " + QString::fromStdString(dir / "t/f")));
    EXPECT_TRUE(told[1].endsWith(".txt kept its data, but not its times")) << told[1].toStdString();
    EXPECT_EQ(told[2],
              "11 more items kept their data, but not their times (Function not implemented)");
    EXPECT_EQ(dialogs.messages[1].text, "Backup Finished!");
}

// A target that cannot take some of the source's names (a FAT stick): they
// are named once, over the preview, before anything runs; the plan leaves
// them out and the run carries out the rest.
TEST_F(PreviewWindowTest, NamesTheTargetCannotTakeAreToldBeforeTheRun) {
    WriteFile(dir / "s/ok.txt", "fine");
    WriteFile(dir / "s/a:b", "colon");
    WriteFile(dir / "s/con.txt", "device");
    MakeFolder(dir / "t");
    AddProfile("s", "t");
    fs.caseBlind = true;
    Go();

    ASSERT_EQ(dialogs.messages.size(), 1u);
    const QStringList told = dialogs.messages[0].text.split('\n');
    ASSERT_EQ(told.size(), 3) << dialogs.messages[0].text.toStdString();
    EXPECT_EQ(told[0],
              "These items of the source are left alone, as the target cannot take "
              "their names:");
    EXPECT_EQ(told[1], QString::fromStdString(dir / "s/a:b") +
                           ": the target's file system cannot hold this name: it holds \":\"");
    EXPECT_TRUE(told[2].startsWith(QString::fromStdString(dir / "s/con.txt") + ": "));
    EXPECT_EQ(
        Entries(),
        (std::vector<std::string>{EntryText(ActionKind::NewFile, dir / "s/ok.txt", dir / "t/")}));
    ClickBegin();
    EXPECT_EQ(ReadFile(dir / "t/ok.txt"), "fine");
    EXPECT_FALSE(Exists(dir / "t/a:b"));
    EXPECT_FALSE(Exists(dir / "t/con.txt"));
    ASSERT_EQ(dialogs.messages.size(), 2u);
    EXPECT_EQ(dialogs.messages[1].text, "Backup Finished!");
}

TEST_F(PreviewWindowTest, ProgressWindowShowsEachEntryBeforeItIsCarriedOut) {
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        WriteFile(dir / "s/" + name, name);
    MakeFolder(dir / "t");
    AddProfile("s", "t");
    Go();
    const std::vector<std::string> entries = Entries();
    ClickBegin();

    // The backup folder is made first, then one copy per entry.
    ASSERT_EQ(fs.seen.size(), 4u);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    for (std::size_t i = 0; i < fs.seen.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(fs.seen[i].progressShown);
        EXPECT_FALSE(fs.seen[i].previewShown);
        EXPECT_FALSE(fs.seen[i].mainShown);
        EXPECT_EQ(fs.seen[i].total, "3");
        EXPECT_EQ(fs.seen[i].done, QString::number(i));
        EXPECT_EQ(fs.seen[i].entry, i == 0 ? QString() : QString::fromStdString(entries[i - 1]));
        EXPECT_EQ(fs.seen[i].progressPlace.center(), screen.center());
    }
    Unload();
    for (QWidget* window : QApplication::topLevelWidgets())
        EXPECT_NE(window->objectName(), "wait");
}

// Notes the paints of one window and wakes whoever waits for the next one.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(QWidget* window) : window_(window) { window->installEventFilter(this); }
    // Asks for a repaint of the window and waits, on another thread, until it
    // has painted: at most a minute, which only a window that never paints needs.
    bool RepaintSeenFromAnotherThread() {
        std::unique_lock lock(mutex_);
        asked_ = true;
        QMetaObject::invokeMethod(
            window_, [this] { window_->update(); }, Qt::QueuedConnection);
        return woken_.wait_for(lock, std::chrono::minutes(1), [this] { return painted_; });
    }
    QString entryPainted;  // the progress window's entry line at that paint

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ && event->type() == QEvent::Paint) {
            std::lock_guard lock(mutex_);
            if (asked_ && !painted_) {
                painted_ = true;
                entryPainted = window_->findChild<WrappedLabel*>("Label3")->text();
                woken_.notify_all();
            }
        }
        return false;
    }

private:
    QWidget* window_;
    std::mutex mutex_;
    std::condition_variable woken_;
    bool asked_ = false, painted_ = false;
};

// One entry can take as long as its tree (a New Folder of a whole disk is one
// entry): while it is carried out the event loop turns, and the progress
// window, showing that entry, repaints when asked to.
TEST_F(PreviewWindowTest, TheWindowsRepaintWhileOneEntryIsCarriedOut) {
    WriteFile(dir / "s/tree/deep/a.txt", "a");
    MakeFolder(dir / "t");
    AddProfile("s", "t");
    Go();
    ASSERT_EQ(Entries().size(), 1u);
    const std::string entry = Entries()[0];
    std::unique_ptr<PaintWatch> watch;
    bool repainted = false;
    fs.insideFolderCopy = [&] {
        ui::CallOnThreadOf(QCoreApplication::instance(), [&] {
            for (QWidget* window : QApplication::topLevelWidgets())
                if (window->objectName() == "wait" && window->isVisible())
                    watch = std::make_unique<PaintWatch>(window);
        });
        ASSERT_TRUE(watch);
        repainted = watch->RepaintSeenFromAnotherThread();
    };
    ClickBegin();
    EXPECT_TRUE(repainted) << "the windows froze for the whole entry";
    ASSERT_TRUE(watch);
    EXPECT_EQ(watch->entryPainted.toStdString(), entry);
    EXPECT_EQ(ReadFile(dir / "t/tree/deep/a.txt"), "a");
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, "Backup Finished!");
}

TEST_F(PreviewWindowTest, BackupFolderLinkPicksAndSavesAtOnceAndCancelKeepsTheOld) {
    const QString chosen = QString::fromStdString(dir / "chosen");
    const struct {
        QString answer;
        QString shown;
    } cases[] = {{"", QString::fromStdString(backupFolder)}, {chosen, chosen}};
    for (const auto& c : cases) {
        store.Save(QString::fromStdString(backupFolder));
        dialogs.pickerAnswer = c.answer;
        dialogs.pickerTitles.clear();
        Go();
        QTest::mouseClick(Find("Label4"), Qt::LeftButton);
        EXPECT_EQ(dialogs.pickerTitles, QStringList{"Please select a folder :"});
        EXPECT_EQ(Find<QLabel>("Label4")->text(), c.shown);
        EXPECT_EQ(store.Load(), c.shown);
        QTest::mouseClick(Find("Label2"), Qt::LeftButton);
    }
}

// A folder only the target has is planned for deletion; made the backup
// folder afterwards, it must drop out of the plan as it would have had it
// been the backup folder at Go, and the ticks the user changed stay.
TEST_F(PreviewWindowTest, ANewBackupFolderRebuildsThePlanKeepingTheUsersTicks) {
    WriteFile(dir / "s/a.txt", "a");
    WriteFile(dir / "s/b.txt", "b");
    WriteFile(dir / "t/old/o.txt", "o");
    WriteFile(dir / "t/gone.txt", "g");
    AddProfile("s", "t");
    Go();
    const std::string deleteOld = "|Delete Folder| |" + dir / "t/old" + "|";
    ASSERT_NE(std::find(Entries().begin(), Entries().end(), deleteOld), Entries().end());
    ClickCheckMark(RowOf("gone.txt"));
    ClickCheckMark(RowOf("b.txt"));
    ClickCheckMark(RowOf("b.txt"));  // ticked again: no change of the user's

    dialogs.pickerAnswer = QString::fromStdString(dir / "t/old");
    QTest::mouseClick(Find("Label4"), Qt::LeftButton);
    const std::vector<std::string> entries = Entries();
    EXPECT_EQ(std::find(entries.begin(), entries.end(), deleteOld), entries.end());
    EXPECT_EQ(entries.size(), 3u);
    EXPECT_FALSE(preview->plan().at(RowOf("gone.txt")).ticked);
    EXPECT_TRUE(preview->plan().at(RowOf("a.txt")).ticked);
    EXPECT_TRUE(preview->plan().at(RowOf("b.txt")).ticked);
    EXPECT_EQ(List()->model()->rowCount(), 3);

    ClickBegin();
    EXPECT_TRUE(reporter.reports.empty());
    EXPECT_EQ(ReadFile(dir / "t/old/o.txt"), "o");
    EXPECT_TRUE(Exists(dir / "t/a.txt"));
    EXPECT_TRUE(Exists(dir / "t/gone.txt"));
    EXPECT_NE(Log().find("Deleted File's Folder: <" + dir / "t/old" + ">"), std::string::npos);
}

// The layout gives the backup switch the system's window colour, which is
// white, not the grey of dialogs.
TEST_F(PreviewWindowTest, BackupSwitchStandsOnTheWindowColour) {
    Go();
    const QImage shot = preview->grab().toImage();
    const QRect box = Find("Check1")->geometry();
    std::map<QRgb, int> colours;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            ++colours[shot.pixel(x, y)];
    const auto most = std::max_element(colours.begin(), colours.end(),
                                       [](auto& a, auto& b) { return a.second < b.second; });
    EXPECT_EQ(QColor(most->first).name().toStdString(), "#ffffff");
    // Above and below the text and the box, nothing but the ground.
    for (int x = box.left(); x <= box.right(); ++x) {
        EXPECT_EQ(QColor(shot.pixel(x, box.top())), QColor(Qt::white)) << x;
        EXPECT_EQ(QColor(shot.pixel(x, box.bottom())), QColor(Qt::white)) << x;
    }
}

// The real folder browser opens at the backup folder, or the nearest folder
// above it that exists, never in the program's folder.
TEST_F(PreviewWindowTest, FolderBrowserOpensAtTheBackupFolder) {
    QtUserDialogs real;
    const struct {
        std::string stored;
        std::string opensAt;
    } cases[] = {{dir / "kept", dir / "kept"}, {dir / "kept/not/made", dir / "kept"}};
    MakeFolder(dir / "kept");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        store.Save(QString::fromStdString(c.stored));
        PreviewWindow::Go(preview, PreviewServices{main, store, real, reporter, logPath, workspace},
                          &main.window);
        testing::ModalDriver modal;
        QString opened;
        modal.Arm([&opened](QDialog& browser) {
            if (auto* files = qobject_cast<QFileDialog*>(&browser))
                opened = files->directory().absolutePath();
            browser.reject();
        });
        QTest::mouseClick(Find("Label4"), Qt::LeftButton);
        modal.Finish();
        EXPECT_EQ(opened.toStdString(),
                  QDir(QString::fromStdString(c.opensAt)).absolutePath().toStdString());
        QTest::mouseClick(Find("Label2"), Qt::LeftButton);
        Unload();
    }
}

TEST_F(PreviewWindowTest, HoverLightsOneItemUntilThePointerCrossesTheBackground) {
    Go();
    QWidget* kaishi1 = Find("kaishi1");
    MoveOver(kaishi1);
    EXPECT_TRUE(kaishi1->isHidden());
    EXPECT_TRUE(Find("kaishi2")->isVisible());
    MoveOver(Find("Check1"));  // not the background
    EXPECT_TRUE(kaishi1->isHidden());
    MoveOver(preview, QPoint(520, 460));
    EXPECT_FALSE(kaishi1->isHidden());

    QLabel* label4 = Find<QLabel>("Label4");
    EXPECT_EQ(label4->palette().color(QPalette::WindowText), QColor(0xFF, 0x80, 0xFF));
    MoveOver(label4);
    EXPECT_EQ(label4->palette().color(QPalette::WindowText), QColor(0xFF, 0x00, 0x00));
    MoveOver(preview, QPoint(520, 460));
    EXPECT_EQ(label4->palette().color(QPalette::WindowText), QColor(0xFF, 0x80, 0xFF));
}

// Another run (a cron job, say) holds the target: Begin is refused at once
// through the usual report, changes nothing, writes no record, says nothing
// of a finished run, and the main window comes back.
// Another run holding the target when Go is pressed: the plan is shown all
// the same, with the refusal reported, and Begin is refused, changing nothing.
TEST_F(PreviewWindowTest, BeginRefusedWhileAnotherRunHoldsTheTarget) {
    WriteFile(dir / "s/a.txt", "a");
    MakeFolder(dir / "t");
    AddProfile("s", "t");
    int locked[2];
    ASSERT_EQ(::pipe(locked), 0);
    const pid_t other = ::fork();
    if (other == 0) {  // the other run: holds the target until it is ended
        const int fd = ::open((dir / "t").c_str(), O_RDONLY | O_DIRECTORY);
        ::flock(fd, LOCK_EX);
        char go = 1;
        (void)::write(locked[1], &go, 1);
        ::pause();
        ::_exit(0);
    }
    char ready;
    ASSERT_EQ(::read(locked[0], &ready, 1), 1);
    Go();
    ASSERT_EQ(preview->plan().size(), 1u);
    ClickBegin();
    ::kill(other, SIGKILL);
    ::waitpid(other, nullptr, 0);
    ::close(locked[0]);
    ::close(locked[1]);

    ASSERT_EQ(reporter.reports.size(), 2u);
    const char* procedures[] = {"addtolist", "Begin"};
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(reporter.reports[i].module, "gogogo");
        EXPECT_EQ(reporter.reports[i].procedure, procedures[i]);
        EXPECT_NE(reporter.reports[i].description.find(dir / "t"), std::string::npos);
        EXPECT_NE(reporter.reports[i].description.find("in use by another run"), std::string::npos);
    }
    EXPECT_FALSE(Exists(dir / "t/a.txt"));
    EXPECT_FALSE(Exists(backupFolder));  // not even the backup folder was made
    EXPECT_FALSE(LogWritten());
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_TRUE(main.window.isVisible());
}

// Begin asks first when a profile's plan deletes more than the stored limit
// (maxdelete in [limits]), or more than 100 items without one, naming the
// count; No leaves everything as it was.
TEST_F(PreviewWindowTest, BeginAsksBeforeDeletingMoreThanTheLimit) {
    struct Case {
        int files;           // files only the target has, in a folder it alone has
        std::string stored;  // the stored limit, or none
        bool asked;
    };
    // files + 1 items to delete, the folder included: N-1, N and N+1.
    const Case cases[] = {{98, "", false}, {99, "", false}, {100, "", true},
                          {4, "5", false}, {5, "5", true},  {100, "200", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.files) + " to delete, stored limit '" + c.stored + "'");
        std::filesystem::remove_all(dir / "t");
        std::filesystem::remove(logPath.toStdString());
        MakeFolder(dir / "s");
        WriteFile(dir / "s/kept.txt", "k");
        for (int i = 0; i < c.files; ++i)
            WriteFile(dir / ("t/extra/" + std::to_string(i)), "x");
        SettingsStore settings;
        if (c.stored.empty())
            settings.DeleteSection(kLimitsSection);
        else
            settings.Save(kLimitsSection, kMaxDeleteKey, c.stored);
        workspace.SetProfiles({});
        main.ticked.clear();
        AddProfile("s", "t");
        dialogs.questions.clear();
        Go();
        ClickBegin();
        const int items = c.files + 1;  // the folder extra as well
        if (c.asked) {
            ASSERT_EQ(dialogs.questions.size(), 1);
            EXPECT_TRUE(dialogs.questions[0].contains(QString::fromStdString(
                "|" + dir / "t| would delete " + std::to_string(items) + " items")))
                << dialogs.questions[0].toStdString();
            EXPECT_TRUE(Exists(dir / "t/extra/0"));  // answered No: nothing was done
            EXPECT_FALSE(Exists(dir / "t/kept.txt"));
            EXPECT_FALSE(LogWritten());
            // Yes runs it.
            dialogs.askAnswer = true;
            ClickBegin();
            dialogs.askAnswer = false;
        } else {
            EXPECT_TRUE(dialogs.questions.isEmpty());
        }
        EXPECT_FALSE(Exists(dir / "t/extra"));
        EXPECT_TRUE(Exists(dir / "t/kept.txt"));
        delete preview.data();
        Unload();
    }
    SettingsStore().DeleteSection(kLimitsSection);
}

}  // namespace
}  // namespace twinmere
