// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A run carried out off the user-interface thread. One entry can take as long
// as its tree (a New Folder of a whole disk is one entry), and every window
// must repaint and react all that time; the user still sees what the run's
// one yield per entry showed: each entry in the progress window before it is
// carried out.

#include <QPointer>
#include <functional>

#include "engine/execute.h"

class QObject;

namespace twinmere::ui {

// Calls `work` on a thread of its own while this thread turns its event loop,
// and returns work's result once it has ended. What `work` throws is thrown
// here. Everything `work` tells the windows must reach them through
// ObserverOnUiThread or through a reporter that does as MessageBoxReporter does.
RunOutcome CarryOutOffThread(const std::function<RunOutcome()>& work);

// Runs `call` on `context`'s thread and waits until it has returned; from
// that thread itself it is a plain call.
void CallOnThreadOf(QObject* context, const std::function<void()>& call);

// A run's observer on the run's thread that hands each event on to `shown`
// (a window) on the window's thread. For an entry started, a warning and the
// run's end it waits until the window has handled it, so that the entry is on
// view before its work begins, as the run's one yield per entry always had it;
// the rest are posted, in order, and the run goes on. The yield itself is
// left out: the event loop turns anyway. Events after `shown` is gone are
// dropped.
class ObserverOnUiThread : public RunObserver {
public:
    ObserverOnUiThread(RunObserver& shown, QObject* window) : shown_(shown), window_(window) {}

    void EntryStarted(const RunStep& step) override;
    void BackupMade(const std::string& saved, const std::string& backupPath) override;
    void EntryDone(const RunStep& step) override;
    void EntryFailed(const RunStep& step, const Status& status) override;
    void Warning(const Status& status) override;
    void FolderTimeChanging(const std::string& folder) override;
    void RunEnded(const RunOutcome& outcome) override;

private:
    // Handled on the window's thread, waiting until it has been.
    void Hand(const std::function<void(RunObserver&)>& event);
    // Handled on the window's thread, not waiting.
    void Post(std::function<void(RunObserver&)> event);
    RunObserver& shown_;
    QPointer<QObject> window_;
};

}  // namespace twinmere::ui
