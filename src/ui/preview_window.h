// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The preview window "gogogo" ("Go!Go!Go!"): the plan of the ticked profiles
// as a checklist, the backup switch and folder, and Begin. It is not modal.
// It deletes itself when it closes, taking its plan along; the main window
// keeps a QPointer to it, brings it forward on Go while it is open, and makes
// a new one after it has closed. Return starts a run only on Begin itself;
// Escape cancels, Space ticks the current entry, Ctrl+A and Ctrl+Shift+A tick
// and untick all, Left and Right scroll sideways.

#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include "model/plan.h"
#include "ui/preview_services.h"

class QCheckBox;
class QListView;

namespace twinmere {

class PlanModel;
class ProgressWindow;
namespace ui {
class CutEntryTips;
class EventLabel;
}  // namespace ui

class PreviewWindow : public QWidget {
    Q_OBJECT

public:
    // Load: `owner` is the main window, over which the window is centred
    // when it is first shown. Reads the stored backup folder once, here.
    PreviewWindow(PreviewServices services, QWidget* owner = nullptr);

    // Go in the main window: shows `preview`, first making a new window when
    // the old one has closed, brings it forward and calls BuildPlan.
    static PreviewWindow* Go(QPointer<PreviewWindow>& preview, const PreviewServices& services,
                             QWidget* owner);

    // Builds the plan anew from the main window's ticked profiles and ticks
    // every entry; the backup switch and folder keep their state.
    void BuildPlan();

    // Begin (the button or its label): hides the main window and this one,
    // carries out the ticked entries through the progress window (the log
    // record is written as the run goes), closes this window, shows the main
    // window and says "Backup Finished!". The entries are carried out on a
    // thread of their own while the event loop turns, so the windows repaint
    // however long one entry takes; Begin returns when the run has ended.
    void Begin();

    const Plan& plan() const;
    PlanModel* planModel() const { return model_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Whether the run may go on where a source folder is empty while the
    // plan deletes from its target (a disk not mounted): the user is asked.
    bool EmptyingConfirmed();
    // Escape cancels; Ctrl+A ticks every entry, Ctrl+Shift+A unticks every entry.
    void BindKeys();
    // Scrolls the list one step to the right (1) or left (-1), as far as the
    // widest entry on view reaches.
    void ScrollSideways(int direction);
    // BackupFolderClicked: a new backup folder is saved at once and the plan built
    // again for it, keeping the ticks.
    void BackupFolderClicked();
    void ShowBackupFolder();
    void CentreOverOwner();

    PreviewServices services_;
    QPixmap background_;
    PlanModel* model_;
    QListView* planList_;
    ui::CutEntryTips* tips_;
    QCheckBox* backupSwitch_;
    ui::EventLabel* backupFolderLink_;
    QPointer<ProgressWindow> progress_;
    bool placed_ = false;
    bool closed_ = false;
    bool running_ = false;
};

}  // namespace twinmere
