// SPDX-License-Identifier: GPL-3.0-or-later
// The preview window's part of the benchmark: how long a built plan takes to
// appear in the window's list and to scroll, and what it costs in memory.
//
//   twinmere-bench-preview layout WORK ENTRIES
//     Lays out WORK/src and WORK/tgt whose Backup (0000) plan holds exactly
//     ENTRIES entries (at least 2): one New Folder, one Delete Folder, and
//     then, in folders of a thousand entries that also hold unchanged files,
//     a New File, Delete File or Overwrite File entry for each of the rest.
//     Empty files, times in whole seconds.
//
//   twinmere-bench-preview measure WORK
//     Does what Go does for a window that is not open yet: makes the preview
//     window, shows it and builds the plan of the pair through BuildPlan; the
//     window's first paint waits for the build, as it does in the program.
//     The clock starts when the build ends and stops when the list has been
//     painted with its rows (shown), then again once it has scrolled to its
//     last entry and painted that (scrollable). Runs on the offscreen
//     platform unless QT_QPA_PLATFORM says otherwise. Prints one line:
//       entries build_s shown_s scrolled_s rss_window_kb rss_plan_kb rss_shown_kb peak_kb
//     rss_*: resident memory with the empty window, with the plan built, and
//     with the list shown and scrolled; peak_kb: the process's peak.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QListView>
#include <QPointer>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "engine/workspace.h"
#include "model/profile.h"
#include "platform/posix_file_system.h"
#include "support/hover.h"
#include "ui/dialogs.h"
#include "ui/plan_model.h"
#include "ui/preview_window.h"

namespace twinmere {
namespace {

constexpr std::int64_t kOld = 1'500'000'000;
constexpr std::int64_t kNew = 1'600'000'000;
constexpr long kPerFolder = 1000;  // entries per folder
constexpr long kUnchanged = 100;   // files per folder that give no entry

[[noreturn]] void Die(const std::string& what) {
    std::fprintf(stderr, "twinmere-bench-preview: %s: %s\n", what.c_str(), std::strerror(errno));
    std::exit(1);
}

void MakeDir(const std::string& path) {
    if (::mkdir(path.c_str(), 0755) != 0) Die("mkdir " + path);
}

void MakeFile(const std::string& path, std::int64_t mtime) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) Die("create " + path);
    const timespec times[2] = {{mtime, 0}, {mtime, 0}};
    if (::futimens(fd, times) != 0) Die("time " + path);
    ::close(fd);
}

std::string Name(long serial, const char* stem) {
    static const char* kExt[] = {".jpg", ".txt", ".pdf", ".mp3", ".cpp", ".doc", ".png", ".dat"};
    char name[96];
    std::snprintf(name, sizeof name, "%s_%06ld%s", stem, serial, kExt[serial % 8]);
    return name;
}

int Layout(const std::string& work, long entries) {
    if (entries < 2) {
        std::fprintf(stderr, "twinmere-bench-preview: ENTRIES must be at least 2\n");
        return 2;
    }
    const std::string src = work + "/src", tgt = work + "/tgt";
    MakeDir(work);
    MakeDir(src);
    MakeDir(tgt);
    MakeDir(src + "/new folder of scans");  // New Folder
    MakeFile(src + "/new folder of scans/scan_0001.png", kNew);
    MakeDir(tgt + "/old folder of drafts");  // Delete Folder
    MakeFile(tgt + "/old folder of drafts/draft_0001.doc", kOld);
    for (long i = 0; i < entries - 2; ++i) {
        const long inFolder = i % kPerFolder;
        char folder[64];
        std::snprintf(folder, sizeof folder, "/holiday photos %03ld", i / kPerFolder);
        if (inFolder == 0) {
            MakeDir(src + folder);
            MakeDir(tgt + folder);
            for (long u = 0; u < kUnchanged; ++u) {
                const std::string same = std::string(folder) + "/" + Name(u, "unchanged");
                MakeFile(src + same, kOld);
                MakeFile(tgt + same, kOld);
            }
        }
        const std::string rel = std::string(folder) + "/" + Name(i, "picture");
        switch (inFolder % 10) {
            case 0:  // Overwrite File: the source's copy is newer
                MakeFile(src + rel, kNew);
                MakeFile(tgt + rel, kOld);
                break;
            case 1:  // Delete File: only the target has it
                MakeFile(tgt + rel, kOld);
                break;
            default:  // New File: only the source has it
                MakeFile(src + rel, kNew);
        }
    }
    std::printf("entries %ld\n", entries);
    return 0;
}

long ResidentKb() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

long PeakKb() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The main window with its one profile ticked.
class Host : public PreviewHost {
public:
    std::vector<std::size_t> TickedProfiles() override { return {0}; }
    void HideMain() override {}
    void ShowMain() override {}
};

class FixedBackupFolder : public BackupFolderStore {
public:
    explicit FixedBackupFolder(QString folder) : folder_(std::move(folder)) {}
    QString Load() override { return folder_; }
    void Save(const QString& folder) override { folder_ = folder; }

private:
    QString folder_;
};

class CountingReporter : public ErrorReporter {
public:
    void Report(const ErrorReport& report) override {
        std::fprintf(stderr, "twinmere-bench-preview: reported %s.%s %d %s\n",
                     report.module.c_str(), report.procedure.c_str(), report.number,
                     report.description.c_str());
        ++count;
    }
    int count = 0;
};

// Counts the paint events a widget receives. Each is handled in full before
// processEvents returns, so a count seen after it is a finished paint.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget) : widget_(widget) { widget->installEventFilter(this); }
    int painted = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == widget_ && event->type() == QEvent::Paint) ++painted;
        return false;
    }

private:
    QWidget* widget_;
};

// Runs the event loop until the widget has painted once more.
bool WaitForPaint(PaintCounter& counter) {
    const int before = counter.painted;
    QElapsedTimer limit;
    limit.start();
    while (counter.painted == before && limit.elapsed() < 10000)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    return counter.painted > before;
}

int Measure(const std::string& work) {
    const Profile pair{work + "/src", work + "/tgt", Mode::Backup, {}, {}};
    Host host;
    FixedBackupFolder backupFolder(QString::fromStdString(work + "/bk"));
    QtUserDialogs dialogs;
    CountingReporter reporter;
    hover::SetReporter(&reporter);
    button_hover::Reset();
    PosixFileSystem disk;
    Workspace workspace(disk, reporter);
    workspace.SetProfiles({pair});
    const PreviewServices services{
        host,     backupFolder, dialogs, reporter, QString::fromStdString(work + "/Twinmere.log"),
        workspace};

    // Go, with BuildPlan split where the build ends.
    QPointer<PreviewWindow> preview = new PreviewWindow(services);
    preview->show();
    preview->raise();
    preview->activateWindow();
    auto* lb = preview->findChild<QListView*>(QStringLiteral("lb"));
    PaintCounter painted(lb->viewport());
    const long rssWindow = ResidentKb();

    QElapsedTimer clock;
    clock.start();
    Workspace building(disk, reporter);
    building.SetProfiles({pair});
    building.SetBackupFolder(work + "/bk");
    building.BuildPlan(host.TickedProfiles());
    const double build = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    const long rssPlan = ResidentKb();

    clock.restart();
    preview->planModel()->Rebuild([&] { std::swap(workspace.plan(), building.plan()); });
    if (!WaitForPaint(painted)) {
        std::fprintf(stderr, "twinmere-bench-preview: the list was never painted\n");
        return 1;
    }
    const double shown = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    const QModelIndex first = lb->indexAt(QPoint(4, 4));

    clock.restart();
    lb->scrollToBottom();
    if (!WaitForPaint(painted)) {
        std::fprintf(stderr, "twinmere-bench-preview: the list never painted its end\n");
        return 1;
    }
    const double scrolled = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    const QModelIndex last = lb->indexAt(QPoint(4, lb->viewport()->height() - 4));
    const long rssShown = ResidentKb();

    const int entries = lb->model()->rowCount();
    if (reporter.count > 0 || entries < 2 || first.row() != 0 || last.row() != entries - 1 ||
        preview->plan().TickedCount() != static_cast<std::size_t>(entries)) {
        std::fprintf(stderr,
                     "twinmere-bench-preview: the list is not as built: %d entries, first row "
                     "%d, last row %d, %zu ticked, %d reports\n",
                     entries, first.row(), last.row(), preview->plan().TickedCount(),
                     reporter.count);
        return 1;
    }
    std::printf("%d %.4f %.4f %.4f %ld %ld %ld %ld\n", entries, build, shown, scrolled, rssWindow,
                rssPlan, rssShown, PeakKb());
    return 0;
}

}  // namespace
}  // namespace twinmere

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "layout") == 0)
        return twinmere::Layout(argv[2], std::strtol(argv[3], nullptr, 10));
    if (argc == 3 && std::strcmp(argv[1], "measure") == 0) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        // Whatever the window reads from the settings comes from a store of its own.
        qputenv("XDG_CONFIG_HOME", QByteArray(argv[2]) + "/config");
        QApplication app(argc, argv);
        QApplication::setApplicationName("Twinmere");
        QApplication::setOrganizationName("Twinmere");
        return twinmere::Measure(argv[2]);
    }
    std::fprintf(stderr,
                 "usage: twinmere-bench-preview layout WORK ENTRIES\n"
                 "       twinmere-bench-preview measure WORK\n");
    return 2;
}
