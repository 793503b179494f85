// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The window "main": the profile list with a check box per profile, the New,
// Delete, Go, Log and About picture buttons and the "Visit web" link.
// Closing it ends the program. Keys stand for the buttons: Ctrl+N New, Delete
// Delete, Return on the list changes the highlighted profile, Ctrl+G or F5
// Go, Ctrl+L Log, F1 About; they act only while the focus is in this window.

#include <QPixmap>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/workspace.h"
#include "ui/event_label.h"
#include "ui/window_services.h"

class QListView;

namespace twinmere {

class MainWindow;
class ProfileListModel;

// What the main window hands on to windows and services built elsewhere.
// Any of them may be left empty: the event then does nothing more.
struct MainWindowHooks {
    // About clicked: show the About dialog modally. The About button keeps
    // its hot picture until the pointer next crosses the background.
    std::function<void(MainWindow&)> showAbout;
    // Go clicked: show the preview window (not modal), then build its plan
    // from TickedProfiles(). Go keeps its hot picture as About does.
    std::function<void(MainWindow&)> go;
    // Log clicked (after the button has been restored): view the log.
    std::function<void(MainWindow&)> viewLog;
    // The window is closing: unload the preview window, then the progress window.
    std::function<void(MainWindow&)> unloadOthers;
    // "Visit web" clicked: open this address. Empty means OpenAddress.
    std::function<void(const QString&)> openAddress;
};

class MainWindow : public QWidget {
    Q_OBJECT
public:
    // Loads at once: resets the hover state, makes the program's folder
    // current, loads the stored profiles into the workspace and reports
    // missing folders. The list shows the workspace's profiles.
    MainWindow(WindowServices services, Workspace& workspace, MainWindowHooks hooks = {},
               QWidget* parent = nullptr);
    ~MainWindow() override;

    // The ticked profiles (indices into the workspace's), in list order: what Go compares.
    std::vector<std::size_t> TickedProfiles() const;
    bool IsTicked(int row) const;
    // The profile lines as the list shows them, in list order.
    std::vector<std::string> ProfileLines() const;

    // LoadStoredProfiles: the stored profiles become the workspace's, unticked.
    void LoadStoredProfiles();
    // StoreProfiles: stores the workspace's profiles, replacing what was stored.
    void StoreProfiles();
    // ReportMissingFolders: one message per missing folder, source before target. A
    // failure is reported and the next profile checked.
    void ReportMissingFolders();

signals:
    // The window has closed; the program ends.
    void closed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    // The keys that stand for the buttons (Ctrl+N, Delete, Ctrl+G or F5, Ctrl+L, F1).
    void BindKeys();
    void Load();
    void NewClicked();
    void DeleteClicked();
    void GoClicked();
    void LogClicked();
    void AboutClicked();
    void AboutHovered();
    void VisitWebClicked();
    void ProfileDoubleClicked();
    // After a modal dialog of this window has closed.
    void TakeBackFocus();

    // The highlighted profile's row, or -1.
    int Highlighted() const;

    WindowServices services_;
    Workspace& workspace_;
    MainWindowHooks hooks_;
    QPixmap background_;
    ProfileListModel* profiles_ = nullptr;
    QListView* list_ = nullptr;
    ui::PicturePair new_, delete_, go_, log_, about_;
};

}  // namespace twinmere
