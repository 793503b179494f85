// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one seam through which windows show message boxes and the folder
// picker, so that tests can read and answer them without a person.

#include <QString>

#include "support/error_reporter.h"

class QWidget;

namespace twinmere {

enum class BoxIcon { None, Information, Critical };

class UserDialogs {
public:
    virtual ~UserDialogs() = default;
    // A message with an OK button. An empty title means the application's title.
    virtual void Message(QWidget* parent, const QString& text, const QString& title = {},
                         BoxIcon icon = BoxIcon::None) = 0;
    // A question with Yes and No and no icon; true for Yes.
    virtual bool Ask(QWidget* parent, const QString& text, const QString& title = {}) = 0;
    // The same question where Yes would destroy what cannot be had back
    // otherwise: a stray Return answers No. Stand-ins may leave it to Ask.
    virtual bool AskWithNoAsDefault(QWidget* parent, const QString& text,
                                    const QString& title = {}) {
        return Ask(parent, text, title);
    }
    // The folder browser, opening at `startFolder`: the chosen folder in
    // native form, or empty on cancel.
    virtual QString PickFolder(QWidget* parent, const QString& title,
                               const QString& startFolder) = 0;
};

// The real thing: QMessageBox and QFileDialog.
class QtUserDialogs : public UserDialogs {
public:
    void Message(QWidget* parent, const QString& text, const QString& title, BoxIcon icon) override;
    bool Ask(QWidget* parent, const QString& text, const QString& title) override;
    bool AskWithNoAsDefault(QWidget* parent, const QString& text, const QString& title) override;
    QString PickFolder(QWidget* parent, const QString& title, const QString& startFolder) override;
};

// ReportError in the windows: a critical-stop box with the report's text.
class MessageBoxReporter : public ErrorReporter {
public:
    explicit MessageBoxReporter(UserDialogs& dialogs) : dialogs_(dialogs) {}
    void Report(const ErrorReport& report) override;

private:
    UserDialogs& dialogs_;
};

// The application's title, "Twinmere".
QString AppTitle();

}  // namespace twinmere
