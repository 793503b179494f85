// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The progress window "wait": the total, the count of entries started and the
// entry at hand while a run executes. It has no title bar and nothing to
// press; a run cannot be stopped from it.

#include <QPixmap>
#include <QWidget>
#include <cstddef>
#include <string>
#include <vector>

#include "engine/execute.h"
#include "engine/warning_tally.h"

class QLabel;

namespace twinmere {

class WrappedLabel;

class ProgressWindow : public QWidget, public RunObserver {
    Q_OBJECT

public:
    explicit ProgressWindow(QWidget* owner = nullptr);

    // Shows the window centred on the screen with the total and a done count of "0".
    void Start(std::size_t total);
    // Closes the window at the end of a run; no one else can.
    void Finish();

    // The entry at hand and the count of entries started.
    void EntryStarted(const RunStep& step) override;
    // The run's one yield per entry: the windows repaint and react.
    void Yield() override;
    // Kept for the end of the run: a warning must not stop the run to be read.
    void Warning(const Status& status) override;
    // What the run warned of, each naming its path.
    // What the run warned of: the first of each kind with its path, then
    // how many more there were of each.
    std::vector<std::string> warnings() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QPixmap background_;
    QLabel* total_;
    QLabel* done_;
    WrappedLabel* entry_;
    bool finishing_ = false;
    WarningTally warnings_;
};

}  // namespace twinmere
