// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// frmAbout: the product's name and version, the contact links, and a way
// into the system information tool.

#include <QDialog>
#include <QString>
#include <QStringList>
#include <functional>

class QLabel;
class QPushButton;

namespace twinmere {

class UserDialogs;
namespace registry {
class Registry;
}
namespace ui {
class EventLabel;
}

// Starts a program directly, never through a shell; true when it started.
using ProgramStarter = std::function<bool(const QString& program, const QStringList& arguments)>;
bool StartDetached(const QString& program, const QStringList& arguments);

// The text shown when no system information tool can be started.
QString SysInfoUnavailableText();

// Starts a system information tool through `start`; true when one started.
using SysInfoLookUp = std::function<bool(const ProgramStarter& start)>;

// The tool the registry names: first the command line in value "PATH" of
// "SOFTWARE\Microsoft\Shared Tools\MSINFO", otherwise MSINFO32.EXE in the
// folder that value "MSINFO" of "SOFTWARE\Microsoft\Shared Tools Location"
// names. A first step whose program does not start skips the second.
bool StartSysInfoFromRegistry(registry::Registry& registry, const ProgramStarter& start);
// The first of hardinfo2, hardinfo and kinfocenter in `searchPaths` (the PATH
// when empty).
bool StartSysInfoOnPath(const QStringList& searchPaths, const ProgramStarter& start);
// This machine's: from the registry on Windows; elsewhere there is no
// registry, and the tool is looked for on the PATH.
bool StartMachineSysInfo(const ProgramStarter& start);

// Runs the look-up; when it starts nothing, or anything fails on the way, it
// says so in a message.
void StartSystemInformation(const SysInfoLookUp& lookUp, UserDialogs& dialogs, QWidget* parent,
                            const ProgramStarter& start = StartDetached);

class AboutDialog : public QDialog {
    Q_OBJECT
public:
    // Without a look-up, System info looks for this machine's tool; without
    // a starter, it uses StartDetached.
    explicit AboutDialog(UserDialogs& dialogs, QWidget* parent = nullptr, SysInfoLookUp lookUp = {},
                         ProgramStarter start = {});
    ~AboutDialog() override;

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void MailClicked();
    void WebClicked();
    void SystemInformationClicked();

    UserDialogs& dialogs_;
    SysInfoLookUp lookUp_;
    ProgramStarter start_;
    ui::EventLabel* mailLink_;
    ui::EventLabel* webLink_;
    QPushButton* okButton_;
};

}  // namespace twinmere
