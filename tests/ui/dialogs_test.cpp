// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <functional>

#include "ui/dialogs.h"

namespace twinmere {
namespace {

// Runs `inspect` on the message box that the next modal call shows, then answers it.
void AnswerNextBox(std::function<void(QMessageBox*)> inspect, QMessageBox::StandardButton answer) {
    // The zero-delay timer fires only once an event loop runs, which here is the modal loop of the
    // box the next call opens, so the lambda finds that box as the active modal widget; it must be
    // queued before that call, never after.
    QTimer::singleShot(0, [inspect, answer] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        inspect(box);
        // Clicking the standard button ends the box's modal loop, so the dialog call returns with
        // this answer.
        box->button(answer)->click();
    });
}

TEST(QtUserDialogs, MessageCarriesTitleTextIconAndOneOkButton) {
    QtUserDialogs dialogs;
    AnswerNextBox(
        [](QMessageBox* box) {
            EXPECT_EQ(box->windowTitle(), "Twinmere");
            EXPECT_EQ(box->text(), "No Source Folder!");
            EXPECT_EQ(box->icon(), QMessageBox::Information);
            EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
        },
        QMessageBox::Ok);
    // The title passed is empty, and the inspect lambda expects the box to carry "Twinmere" as its
    // title all the same.
    dialogs.Message(nullptr, "No Source Folder!", {}, BoxIcon::Information);
}

TEST(QtUserDialogs, AskHasYesAndNoAndNoIcon) {
    QtUserDialogs dialogs;
    auto inspect = [](QMessageBox* box) {
        EXPECT_EQ(box->windowTitle(), "Verify Deletion");
        EXPECT_EQ(box->icon(), QMessageBox::NoIcon);
        EXPECT_EQ(box->standardButtons(), QMessageBox::Yes | QMessageBox::No);
    };
    // Each timer answers a single box, so every Ask call needs its own AnswerNextBox queued just
    // before it.
    AnswerNextBox(inspect, QMessageBox::Yes);
    EXPECT_TRUE(
        dialogs.Ask(nullptr, "Are you sure you want to delete this profile?", "Verify Deletion"));
    AnswerNextBox(inspect, QMessageBox::No);
    EXPECT_FALSE(
        dialogs.Ask(nullptr, "Are you sure you want to delete this profile?", "Verify Deletion"));
}

// A question whose Yes destroys data: Return, the default button, says No.
TEST(QtUserDialogs, AskWithNoAsDefaultLeavesReturnOnNo) {
    QtUserDialogs dialogs;
    AnswerNextBox(
        [](QMessageBox* box) {
            EXPECT_EQ(box->windowTitle(), "Twinmere");
            EXPECT_EQ(box->standardButtons(), QMessageBox::Yes | QMessageBox::No);
            // The box only has to name No as its default button; answering Yes then checks that
            // the call still reports true.
            EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::No));
        },
        QMessageBox::Yes);
    EXPECT_TRUE(dialogs.AskWithNoAsDefault(nullptr, "Empty it?", {}));
}

TEST(MessageBoxReporter, ShowsTheReportAsACriticalStop) {
    QtUserDialogs dialogs;
    MessageBoxReporter reporter(dialogs);
    AnswerNextBox(
        [](QMessageBox* box) {
            // The title is a fixed prefix followed by the version.
            EXPECT_EQ(box->windowTitle(), QString::fromUtf8("Error Note!Version\xEF\xBC\x9A"
                                                            "1.0.0000"));
            // Each field goes out as "name:value" followed by a blank line with CRLF line ends, in
            // the order message, number, module, procedure.
            EXPECT_EQ(
                box->text(),
                "error:gone\r\n\r\nerror no:2\r\n\r\nmodule:tw\r\n\r\nprocedure:TongBu\r\n\r\n");
            EXPECT_EQ(box->icon(), QMessageBox::Critical);
        },
        QMessageBox::Ok);
    // The arguments are module, procedure, number and message, so ("tw", "TongBu", 2, "gone")
    // traces to the text expected above.
    reporter.ReportError("tw", "TongBu", 2, "gone");
}

}  // namespace
}  // namespace twinmere
