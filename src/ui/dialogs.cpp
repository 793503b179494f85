// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/dialogs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QThread>

namespace twinmere {

// The title every box falls back to when it is given an empty one; TitleOrApp relies on it.
QString AppTitle() {
    return QStringLiteral("Twinmere");
}

namespace {

// BoxIcon::None, and any value outside the switch, fall through to QMessageBox::NoIcon.
QMessageBox::Icon ToQt(BoxIcon icon) {
    switch (icon) {
        case BoxIcon::Information:
            return QMessageBox::Information;
        case BoxIcon::Critical:
            return QMessageBox::Critical;
        case BoxIcon::None:
            break;
    }
    return QMessageBox::NoIcon;
}

// Keeps the UserDialogs rule that an empty title means the application's title.
QString TitleOrApp(const QString& title) {
    return title.isEmpty() ? AppTitle() : title;
}

}  // namespace

void QtUserDialogs::Message(QWidget* parent, const QString& text, const QString& title,
                            BoxIcon icon) {
    QMessageBox box(ToQt(icon), TitleOrApp(title), text, QMessageBox::Ok, parent);
    // exec() is modal and returns only once the box has been closed.
    box.exec();
}

bool QtUserDialogs::Ask(QWidget* parent, const QString& text, const QString& title) {
    QMessageBox box(QMessageBox::NoIcon, TitleOrApp(title), text,
                    QMessageBox::Yes | QMessageBox::No, parent);
    // True only for Yes; closing the box any other way counts as No.
    return box.exec() == QMessageBox::Yes;
}

bool QtUserDialogs::AskWithNoAsDefault(QWidget* parent, const QString& text, const QString& title) {
    QMessageBox box(QMessageBox::NoIcon, TitleOrApp(title), text,
                    QMessageBox::Yes | QMessageBox::No, parent);
    // With No as the default, a stray Return answers No.
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

QString QtUserDialogs::PickFolder(QWidget* parent, const QString& title,
                                  const QString& startFolder) {
    QString chosen =
        QFileDialog::getExistingDirectory(parent, title, startFolder, QFileDialog::ShowDirsOnly);
    // On cancel the dialog gives an empty string, which stays empty here, as the UserDialogs
    // contract for cancel requires.
    return QDir::toNativeSeparators(chosen);
}

void MessageBoxReporter::Report(const ErrorReport& report) {
    // A run reports from its own thread; the box opens on the windows' thread
    // and the run waits until it has been read, as it always has.
    if (QCoreApplication* app = QCoreApplication::instance();
        app && QThread::currentThread() != app->thread()) {
        // The blocking connection keeps the run waiting until the box has been read, so capturing
        // `report` by reference is sound. The repeated call then runs on the application thread
        // and takes the direct path below.
        QMetaObject::invokeMethod(
            app, [&] { Report(report); }, Qt::BlockingQueuedConnection);
        return;
    }
    // Any step that fails is skipped; a text whose building failed stays empty.
    QString text, title;
    // Each step has its own try, so a failed text still leaves the title and the box.
    try {
        text = QString::fromStdString(BuildErrorMessage(report));
    } catch (...) {
    }
    try {
        title = QString::fromStdString(BuildErrorTitle());
    } catch (...) {
    }
    try {
        // No parent window: the box belongs to no window of the application.
        dialogs_.Message(nullptr, text, title, BoxIcon::Critical);
    } catch (...) {
    }
}

}  // namespace twinmere
