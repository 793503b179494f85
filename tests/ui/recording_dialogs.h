// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A UserDialogs that answers no to every question (unless told yes) and cancels the folder
// picker unless told an answer, keeping what it was asked to show.

#include <QString>
#include <QStringList>
#include <vector>

#include "ui/dialogs.h"

namespace twinmere::testing {

class RecordingDialogs : public UserDialogs {
public:
    struct Shown {
        QString text;
        QString title;
        BoxIcon icon;
    };
    void Message(QWidget*, const QString& text, const QString& title, BoxIcon icon) override {
        messages.push_back({text, title, icon});
    }
    bool Ask(QWidget*, const QString& text, const QString&) override {
        questions.push_back(text);
        return askAnswer;
    }
    // Only the questions whose Yes destroys data may be answered Yes here.
    bool AskWithNoAsDefault(QWidget* parent, const QString& text, const QString& title) override {
        Ask(parent, text, title);
        return yesToHarm;
    }
    QString PickFolder(QWidget*, const QString& title, const QString& start) override {
        pickerTitles.push_back(title);
        pickerStarts.push_back(start);
        return pickerAnswer;
    }
    std::vector<Shown> messages;
    QStringList questions;
    QStringList pickerTitles;
    QStringList pickerStarts;  // where the picker opened, each time
    QString pickerAnswer;      // empty: the user cancels
    bool askAnswer = false;    // the answer to every question
    bool yesToHarm = false;    // the answer to AskWithNoAsDefault
};

}  // namespace twinmere::testing
