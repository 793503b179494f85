// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/run_off_thread.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <exception>
#include <thread>

namespace twinmere::ui {

RunOutcome CarryOutOffThread(const std::function<RunOutcome()>& work) {
    QEventLoop loop;
    RunOutcome outcome;
    std::exception_ptr failure;
    std::thread worker([&] {
        try {
            outcome = work();
        } catch (...) {
            failure = std::current_exception();
        }
        // Posted, so it is seen even when the loop has not started yet.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();
    if (failure) std::rethrow_exception(failure);
    return outcome;
}

void CallOnThreadOf(QObject* context, const std::function<void()>& call) {
    if (!context || QThread::currentThread() == context->thread()) {
        call();
        return;
    }
    QMetaObject::invokeMethod(context, call, Qt::BlockingQueuedConnection);
}

void ObserverOnUiThread::Hand(const std::function<void(RunObserver&)>& event) {
    // The application outlives the run, so the call cannot be lost on its
    // way; whether the window is still there is asked on its own thread.
    CallOnThreadOf(QCoreApplication::instance(), [&] {
        if (window_) event(shown_);
    });
}

void ObserverOnUiThread::Post(std::function<void(RunObserver&)> event) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) {
        if (window_) event(shown_);
        return;
    }
    // Posted events reach the window in the order told, before whatever the
    // run tells after them.
    QMetaObject::invokeMethod(
        app,
        [window = window_, shown = &shown_, event = std::move(event)] {
            if (window) event(*shown);
        },
        Qt::QueuedConnection);
}

void ObserverOnUiThread::EntryStarted(const RunStep& step) {
    Hand([&](RunObserver& o) { o.EntryStarted(step); });
}
void ObserverOnUiThread::BackupMade(const std::string& saved, const std::string& backupPath) {
    Post([saved, backupPath](RunObserver& o) { o.BackupMade(saved, backupPath); });
}
void ObserverOnUiThread::EntryDone(const RunStep& step) {
    Post([step](RunObserver& o) { o.EntryDone(step); });
}
void ObserverOnUiThread::EntryFailed(const RunStep& step, const Status& status) {
    Post([step, status](RunObserver& o) { o.EntryFailed(step, status); });
}
void ObserverOnUiThread::Warning(const Status& status) {
    Hand([&](RunObserver& o) { o.Warning(status); });
}
void ObserverOnUiThread::FolderTimeChanging(const std::string& folder) {
    Post([folder](RunObserver& o) { o.FolderTimeChanging(folder); });
}
void ObserverOnUiThread::RunEnded(const RunOutcome& outcome) {
    Hand([&](RunObserver& o) { o.RunEnded(outcome); });
}

}  // namespace twinmere::ui
