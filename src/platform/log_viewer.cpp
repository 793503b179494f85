// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/log_viewer.h"

#include <QFileInfo>
#include <QObject>
#include <QProcess>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <QDir>
#elif defined(__APPLE__)
#include <QDesktopServices>
#include <QUrl>
#endif

namespace twinmere {

namespace {

#ifdef _WIN32
// "notepad twinmere.log" in a maximised window.
bool StartNotepad(const QString& path) {
    QProcess notepad;
    notepad.setProgram(QStringLiteral("notepad"));
    notepad.setArguments({QDir::toNativeSeparators(path)});
    notepad.setCreateProcessArgumentsModifier([](QProcess::CreateProcessArguments* args) {
        args->startupInfo->dwFlags |= STARTF_USESHOWWINDOW;
        args->startupInfo->wShowWindow = SW_SHOWMAXIMIZED;
    });
    return notepad.startDetached();
}
#elif !defined(__APPLE__)
// xdg-open run for one answer. Destroyed with its context before it has
// answered, it stops waiting without a word: no answer reaches a context
// being torn down (a QWidget deletes its children while still connected).
class XdgOpen final : public QProcess {
public:
    using QProcess::QProcess;
    ~XdgOpen() override {
        blockSignals(true);
        if (state() == NotRunning) return;
        kill();  // xdg-open only; a viewer it ran in the foreground runs on
        waitForFinished();
    }
};

// QDesktopServices starts xdg-open detached and calls that success even when
// xdg-open then finds nothing for the file, so we run it and read its exit
// status: 0 once a viewer took the file, 1 to 4 when none could (4 also when
// the viewer it ran in the foreground failed). Without a desktop xdg-open
// waits for the viewer it ran, so the wait must not block: the answer comes
// from the finished signal.
void StartXdgOpen(const QString& path, QObject* context, std::function<void(bool)> done) {
    auto* opener = new XdgOpen(context);
    // Our own channels, as QDesktopServices gave them: a viewer for terminals
    // that xdg-open runs in ours works, and its complaints reach a terminal.
    opener->setInputChannelMode(QProcess::ForwardedInputChannel);
    opener->setProcessChannelMode(QProcess::ForwardedChannels);
    QObject::connect(opener, &QProcess::errorOccurred, context,
                     [opener, done](QProcess::ProcessError error) {
                         if (error != QProcess::FailedToStart) return;  // the rest end in finished
                         opener->deleteLater();
                         done(false);
                     });
    QObject::connect(opener, &QProcess::finished, context,
                     [opener, done](int code, QProcess::ExitStatus status) {
                         opener->deleteLater();
                         done(status == QProcess::NormalExit && code == 0);
                     });
    // One argument that starts with '/': xdg-open cannot take it for an option.
    opener->start(QStringLiteral("xdg-open"), {path});
}
#endif

}  // namespace

void OpenLogInViewer(const QString& path, QObject* context,
                     std::function<void(bool started)> done) {
    const QString file = QFileInfo(path).absoluteFilePath();
#ifdef _WIN32
    (void)context;
    done(StartNotepad(file));
#elif defined(__APPLE__)
    (void)context;
    done(QDesktopServices::openUrl(QUrl::fromLocalFile(file)));  // Launch Services answers at once
#else
    StartXdgOpen(file, context, std::move(done));
#endif
}

}  // namespace twinmere
