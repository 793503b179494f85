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

// Starts the system information tool named in the registry: first the
// command line in value "PATH" of "SOFTWARE\Microsoft\Shared Tools\MSINFO",
// otherwise MSINFO32.EXE in the folder that value "MSINFO" of
// "SOFTWARE\Microsoft\Shared Tools Location" names. When neither gives a
// program, or anything fails on the way (the first step's program not
// starting included, which then skips the second), it says so in a message.
void StartSystemInformation(registry::Registry& registry, UserDialogs& dialogs, QWidget* parent,
                            const ProgramStarter& start = StartDetached);

class AboutDialog : public QDialog {
    Q_OBJECT
public:
    // Without a registry, System info looks in this machine's; without a
    // starter, it uses StartDetached.
    explicit AboutDialog(UserDialogs& dialogs, QWidget* parent = nullptr,
                         registry::Registry* registry = nullptr, ProgramStarter start = {});
    ~AboutDialog() override;

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void MailClicked();
    void WebClicked();
    void SystemInformationClicked();

    UserDialogs& dialogs_;
    registry::Registry* registry_;
    ProgramStarter start_;
    ui::EventLabel* label6_;
    ui::EventLabel* label7_;
    QPushButton* cmdOK_;
};

}  // namespace twinmere
