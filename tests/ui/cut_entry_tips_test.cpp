// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/cut_entry_tips.h"

#include <gtest/gtest.h>

#include <QHelpEvent>
#include <QImage>
#include <QListView>
#include <QTest>
#include <QToolTip>

#include "model/profile.h"
#include "preview_test_support.h"
#include "ui/main_window.h"
#include "ui/preview_window.h"
#include "ui_test_support.h"

namespace twinmere {
namespace {

// What the pointer resting on row `row` of `list` shows as its tooltip;
// empty when none shows.
QString TipAt(QListView* list, int row) {
    QToolTip::hideText();
    const QPoint at = list->visualRect(list->model()->index(row, 0)).center();
    QHelpEvent rest(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
    QApplication::sendEvent(list->viewport(), &rest);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
}

class CutEntryTipsTest : public ::testing::Test {
protected:
    void TearDown() override {
        QToolTip::hideText();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    testing::TempDir dir;
    testing::TestServices t;
};

// A profile's option code stands out of sight on purpose: the tooltip shows
// the folders when they are cut, and nothing when they fit.
TEST_F(CutEntryTipsTest, ProfilesCutAtTheEdgeShowTheirFolders) {
    const std::string deep = dir / std::string(60, 'd');
    testing::MakeFolder(deep);
    const std::string shortLine = ComposeProfileLine({"/", "/tmp", Mode::Backup, {}});
    const std::string longLine = ComposeProfileLine({deep, "/tmp", Mode::Synchronize, {}});
    WriteProfileLines(t.store, {shortLine, longLine});
    MainWindow main(t.services, t.workspace);
    main.show();
    auto* list = main.findChild<QListView*>("List1");
    EXPECT_EQ(TipAt(list, 0), "");
    EXPECT_EQ(TipAt(list, 1).toStdString(), "|" + deep + "| <=> |/tmp|");
}

// A plan entry cut at either edge, as the list is scrolled, shows its whole text.
TEST_F(CutEntryTipsTest, PlanEntriesCutAtEitherEdgeShowTheirWholeText) {
    testing::WriteFile(dir / "s/a", "a");
    testing::WriteFile(dir / "s/" + std::string(120, 'z'), "z");
    testing::MakeFolder(dir / "t");
    t.workspace.AddProfile(Profile{dir / "s", dir / "t", Mode::Backup, {}, {}});
    testing::StandInMain host;
    host.ticked = {0};
    SettingsBackupFolderStore folders;
    testing::RecordingDialogs quiet;
    QPointer<PreviewWindow> preview;
    PreviewWindow::Go(preview, PreviewServices{host, folders, quiet, t.reporter, {}, t.workspace},
                      &host.window);
    auto* list = preview->findChild<QListView*>("lb");
    auto* tips = qobject_cast<ui::CutEntryTips*>(list->itemDelegate());
    ASSERT_TRUE(tips);
    int shortRow = -1, longRow = -1;
    for (int row = 0; row < 2; ++row)
        (list->model()->index(row, 0).data().toString().contains("zzz") ? longRow : shortRow) = row;
    ASSERT_GE(shortRow, 0);
    ASSERT_GE(longRow, 0);
    const QString shortText = list->model()->index(shortRow, 0).data().toString();
    const QString longText = list->model()->index(longRow, 0).data().toString();

    EXPECT_EQ(TipAt(list, longRow), longText);
    if (!tips->IsCut(list, list->model()->index(shortRow, 0), shortText)) {
        EXPECT_EQ(TipAt(list, shortRow), "");
    }
    // Scrolled to the right, the start of every entry is out of sight.
    for (int i = 0; i < 10; ++i)
        QTest::keyClick(list, Qt::Key_Right);
    ASSERT_GT(tips->sideShift(), 0);
    EXPECT_EQ(TipAt(list, shortRow), shortText);
    delete preview.data();
}

// The entry with the focus is framed by a solid line in the list's text
// colour, not by the style's faint dotted one.
TEST_F(CutEntryTipsTest, TheFocusedEntryHasASolidFrame) {
    const std::string line = ComposeProfileLine({"/", "/tmp", Mode::Backup, {}});
    WriteProfileLines(t.store, {line, line});
    MainWindow main(t.services, t.workspace);
    main.show();
    main.activateWindow();
    auto* list = main.findChild<QListView*>("List1");
    list->setFocus();
    list->setCurrentIndex(list->model()->index(1, 0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->hasFocus(); }));
    const QImage shown = list->viewport()->grab().toImage();
    const QColor text = list->palette().color(QPalette::Text);
    auto framed = [&](int row) {
        const QRect place = list->visualRect(list->model()->index(row, 0));
        int inked = 0, all = 0;
        for (int x = place.left(); x <= std::min(place.right(), shown.width() - 1); ++x, ++all)
            if (shown.pixelColor(x, place.top()) == text) ++inked;
        return inked == all;
    };
    EXPECT_TRUE(framed(1));
    EXPECT_FALSE(framed(0));
}

}  // namespace
}  // namespace twinmere
