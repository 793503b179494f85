// SPDX-License-Identifier: GPL-3.0-or-later
// preview_demo: the preview and progress windows on a real display, with a
// plain window standing in for the main window, for screenshots and for
// driving them with real mouse clicks (scripts/preview_screenshots.sh).
//
//   preview_demo WORK [--pause-on TEXT]   lays out two profiles' folders in
//       WORK, opens the preview and prints where its controls are; a run
//       stops before the first change to a path containing TEXT, prints
//       "progress ready" and goes on once the file WORK/continue exists.

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QScreen>
#include <QThread>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/workspace.h"
#include "model/profile.h"
#include "platform/posix_file_system.h"
#include "support/hover.h"
#include "ui/artwork.h"
#include "ui/dialogs.h"
#include "ui/plan_model.h"
#include "ui/preview_window.h"

namespace twinmere {
namespace {

namespace fs = std::filesystem;

// Flushes after each line so a script reading stdout through a pipe gets each line as soon as it
// is printed, not when a buffer fills.
void Say(const QString& line) {
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

// Backdates the file's modification time by ageDays whole days: ageDays 9 sets it 216 hours before
// now. Parent folders are made first, since most paths are nested.
void Write(const fs::path& path, const std::string& content, int ageDays) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
    fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(24 * ageDays));
}

// Two profiles whose comparison gives every kind of entry.
std::vector<Profile> LayOutFolders(const fs::path& work) {
    // The Documents pair holds files only in the source, files only in the target, notes.txt with
    // different content and ages (1 day against 9), and summary.txt alike on both sides.
    const fs::path s1 = work / "Documents", t1 = work / "Backup of Documents";
    Write(s1 / "photos/harbour.jpg", "jpg", 3);
    Write(s1 / "photos/lighthouse.jpg", "jpg", 3);
    Write(s1 / "notes.txt", "new notes", 1);
    Write(t1 / "notes.txt", "old notes", 9);
    Write(s1 / "reports/2024/quarterly-statements-for-the-harbour-board-meeting-draft-version.txt",
          "report", 2);
    Write(t1 / "reports/2024/summary.txt", "summary", 9);
    Write(s1 / "reports/2024/summary.txt", "summary", 9);
    Write(t1 / "old-drafts/draft1.txt", "draft", 9);
    Write(t1 / "obsolete.log", "log", 9);
    Write(s1 / "diary.txt", "diary", 5);  // made private in the source since the last run
    Write(t1 / "diary.txt", "diary", 5);
    // diary.txt matches in content and age; only its permissions differ: owner read/write in the
    // source, with group and others read added in the target.
    fs::permissions(s1 / "diary.txt", fs::perms::owner_read | fs::perms::owner_write);
    fs::permissions(t1 / "diary.txt", fs::perms::owner_read | fs::perms::owner_write |
                                          fs::perms::group_read | fs::perms::others_read);
    const fs::path s2 = work / "Music", t2 = work / "Music on the laptop";
    Write(s2 / "sonata.flac", "flac", 2);
    Write(t2 / "nocturne.flac", "flac", 2);
    // Documents runs as a Backup with empty options; Music runs as a Synchronize with that mode's
    // preset options.
    Profile documents{s1.string(), t1.string(), Mode::Backup, {}, {}};
    Profile music{
        s2.string(), t2.string(), Mode::Synchronize, PresetOptions(Mode::Synchronize), {}};
    return {documents, music};
}

// The main window's place, with every profile ticked.
class StandInMain : public PreviewHost {
public:
    // The window takes the exact size of the background picture; the label is parented to the
    // window, which owns and deletes it.
    explicit StandInMain(std::size_t profiles) : profiles_(profiles) {
        window.setWindowTitle("Twinmere main window (stand-in)");
        auto* picture = new QLabel(&window);
        picture->setPixmap(art::MainBackground());
        window.setFixedSize(picture->pixmap().size());
    }
    // Every profile counts as ticked: for two profiles this returns {0, 1}.
    std::vector<std::size_t> TickedProfiles() override {
        std::vector<std::size_t> all(profiles_);
        for (std::size_t i = 0; i < all.size(); ++i)
            all[i] = i;
        return all;
    }
    void HideMain() override { window.hide(); }
    void ShowMain() override { window.show(); }
    QWidget window;

private:
    std::size_t profiles_;
};

// The real disk, which can hold a run before it changes a chosen path.
class PausingFileSystem : public PosixFileSystem {
public:
    // An empty pauseOn means no run ever pauses.
    PausingFileSystem(std::string pauseOn, QString continueFile)
        : pauseOn_(std::move(pauseOn)), continueFile_(std::move(continueFile)) {}
    Status CopyFolder(const std::string& a, const std::string& b, const Replacing* replacing,
                      std::vector<Status>* skipped) override {
        // Each override holds before delegating, so the pause comes before the disk is changed.
        Hold(a);
        return PosixFileSystem::CopyFolder(a, b, replacing, skipped);
    }
    Status CopyFile(const std::string& a, const std::string& b,
                    const Replacing* replacing) override {
        Hold(a);
        return PosixFileSystem::CopyFile(a, b, replacing);
    }
    Status DeleteFolder(const std::string& a, const DeleteTerms& terms) override {
        Hold(a);
        return PosixFileSystem::DeleteFolder(a, terms);
    }
    Status DeleteFile(const std::string& a) override {
        Hold(a);
        return PosixFileSystem::DeleteFile(a);
    }

private:
    // The run pauses at most once: pauseOn_ is cleared at the first path that contains it, so
    // later paths pass straight through. While waiting, it polls for the continue file every 20 ms
    // and processes the calling thread's pending events between polls.
    void Hold(const std::string& path) {
        if (pauseOn_.empty() || path.find(pauseOn_) == std::string::npos) return;
        pauseOn_.clear();
        Say("progress ready");
        while (!QFile::exists(continueFile_)) {
            QCoreApplication::processEvents();
            QThread::msleep(20);
        }
    }
    std::string pauseOn_;
    QString continueFile_;
};

// Prints a control's middle in screen coordinates.
void SayWhere(const QString& what, QWidget* widget, QPoint at) {
    // mapToGlobal turns the widget-local point into screen coordinates, printed as "what x y".
    const QPoint p = widget->mapToGlobal(at);
    Say(QString("%1 %2 %3").arg(what).arg(p.x()).arg(p.y()));
}

void SayControls(PreviewWindow* preview) {
    // doItemsLayout forces the list to lay out its rows now, so visualRect gives real places even
    // before the view has painted.
    auto* lb = preview->findChild<QListView*>("lb");
    lb->doItemsLayout();
    for (int row = 0; row < lb->model()->rowCount(); ++row) {
        const QRect item = lb->visualRect(lb->model()->index(row, 0));
        const int indicator = lb->style()->pixelMetric(QStyle::PM_IndicatorWidth);
        // The check box is taken to sit 3 pixels in from the row's left edge: with an indicator
        // width of 13 and a row starting at x 0, the printed point is x 9, halfway down the row.
        SayWhere(QString("row %1 check").arg(row), lb->viewport(),
                 QPoint(item.left() + 3 + indicator / 2, item.center().y()));
        Say(QString("row %1 text %2").arg(row).arg(lb->model()->index(row, 0).data().toString()));
    }
    for (const char* name : {"kaishi1", "Check1", "Label4"}) {
        QWidget* control = preview->findChild<QWidget*>(name);
        // Each named control is pointed at 6 pixels in from its left edge, halfway down.
        SayWhere(name, control, QPoint(6, control->height() / 2));
    }
}

}  // namespace
}  // namespace twinmere

int main(int argc, char** argv) {
    using namespace twinmere;
    QApplication app(argc, argv);
    QApplication::setApplicationName("Twinmere");
    QApplication::setOrganizationName("Twinmere");
    const QStringList args = app.arguments();
    // Without a WORK argument, it prints the usage and exits with status 2.
    if (args.size() < 2) {
        Say("usage: preview_demo WORK [--pause-on TEXT]");
        return 2;
    }
    const fs::path work = args[1].toStdString();
    // indexOf gives -1 when the flag is absent, and the flag can never be at index 0 (the program
    // name), so pauseAt > 0 means it was given.
    const int pauseAt = args.indexOf("--pause-on");

    const std::vector<Profile> profiles = LayOutFolders(work);
    StandInMain main(profiles.size());
    QtUserDialogs dialogs;
    MessageBoxReporter reporter(dialogs);
    hover::SetReporter(&reporter);
    button_hover::Reset();
    SettingsBackupFolderStore store;
    store.Save(QString::fromStdString((work / "TwinmereBkDir").string()));
    // If --pause-on is the last argument, value() returns an empty string, which disables pausing.
    PausingFileSystem disk(pauseAt > 0 ? args.value(pauseAt + 1).toStdString() : std::string(),
                           QString::fromStdString((work / "continue").string()));
    Workspace workspace(disk, reporter);
    workspace.SetProfiles(profiles);
    const PreviewServices services{main,
                                   store,
                                   dialogs,
                                   reporter,
                                   QString::fromStdString((work / "Twinmere.log").string()),
                                   workspace};

    QScreen* screen = QGuiApplication::primaryScreen();
    main.window.move(screen->geometry().center() - main.window.rect().center());
    main.window.show();
    QPointer<PreviewWindow> preview;
    // Go stores the window it opens in the QPointer.
    PreviewWindow::Go(preview, services, &main.window);
    // Lets pending show and layout events run so the positions printed next are the ones on
    // screen.
    QCoreApplication::processEvents();
    SayControls(preview);
    Say("preview ready");
    // From here the event loop runs until the application quits.
    return app.exec();
}
