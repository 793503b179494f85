// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QScreen>

#include "ui/preview_labels.h"
#include "ui/progress_window.h"

namespace twinmere {
namespace {

TEST(ProgressWindowTest, LayoutAndWindowAreTheDesigns) {
    QPointer<ProgressWindow> wait = new ProgressWindow;
    EXPECT_EQ(wait->objectName(), "wait");
    EXPECT_EQ(wait->size(), QSize(373, 121));
    EXPECT_EQ(wait->windowType(), Qt::Tool);  // not in the task bar
    EXPECT_TRUE(wait->windowFlags() & Qt::FramelessWindowHint);
    const struct {
        const char* name;
        QRect place;
        qreal points;
    } labels[] = {
        {"Label1", {92, 15, 25, 15}, 10.5},
        {"Label2", {288, 15, 23, 13}, 10.5},
        {"Label3", {21, 53, 334, 41}, 9},
    };
    for (const auto& label : labels) {
        QWidget* widget = wait->findChild<QWidget*>(label.name);
        ASSERT_TRUE(widget) << label.name;
        EXPECT_EQ(widget->geometry(), label.place) << label.name;
        EXPECT_EQ(widget->font().family(), "Times New Roman") << label.name;
        EXPECT_EQ(widget->font().pointSizeF(), label.points) << label.name;
    }
    delete wait.data();
}

TEST(ProgressWindowTest, StartsCentredWithTheTotalAndOnlyTheRunClosesIt) {
    QPointer<ProgressWindow> wait = new ProgressWindow;
    wait->Start(0);
    EXPECT_TRUE(wait->isVisible());
    EXPECT_EQ(wait->findChild<QLabel*>("Label1")->text(), "0");
    EXPECT_EQ(wait->findChild<QLabel*>("Label2")->text(), "0");
    EXPECT_EQ(wait->geometry().center(), QGuiApplication::primaryScreen()->geometry().center());

    RunStep step;
    step.number = 1;
    step.total = 1;
    step.text = "|New File|      |/s/a| => |/t/|";
    wait->EntryStarted(step);
    EXPECT_EQ(wait->findChild<QLabel*>("Label2")->text(), "1");
    EXPECT_EQ(wait->findChild<WrappedLabel*>("Label3")->text(), "|New File|      |/s/a| => |/t/|");

    EXPECT_FALSE(wait->close());
    EXPECT_TRUE(wait->isVisible());
    wait->Finish();
    EXPECT_FALSE(wait->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(wait);
}

// The heading band leaves a gap for each number: the total between "There
// are" and "tasks", the done count between "no." and "!". A number never
// touches the words: two pixels stay free on either side, and a number too
// long for its gap is set smaller.
TEST(ProgressWindowTest, CountsShowWholeWithinTheirGapsInTheBand) {
    struct Gap {
        const char* label;
        int left, right;  // the gap's first and last free pixel column
    };
    const Gap gaps[] = {{"Label1", 80, 123}, {"Label2", 279, 320}};
    for (std::size_t count : {std::size_t{0}, std::size_t{7}, std::size_t{42}, std::size_t{1503},
                              std::size_t{99999}, std::size_t{100000}, std::size_t{4294967295}}) {
        SCOPED_TRACE(count);
        ProgressWindow wait;
        wait.Start(count);
        RunStep step;
        step.number = count;
        step.total = count;
        wait.EntryStarted(step);
        for (const Gap& gap : gaps) {
            auto* label = wait.findChild<QLabel*>(gap.label);
            ASSERT_TRUE(label);
            EXPECT_EQ(label->text(), QString::number(count));
            const QRect place = label->geometry();
            EXPECT_GE(place.width(), label->sizeHint().width()) << gap.label;
            EXPECT_GE(place.left(), gap.left + 2) << gap.label;
            EXPECT_LE(place.right(), gap.right - 2) << gap.label;
            EXPECT_LE(QFontMetrics(label->font()).horizontalAdvance(label->text()), place.width())
                << gap.label;
        }
        wait.Finish();
    }
}

// Which pixel rows of a label's rendering carry any ink.
std::vector<bool> InkedRows(QWidget* label) {
    QImage image(label->size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    label->render(&image);
    std::vector<bool> rows(image.height(), false);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128) rows[y] = true;
    return rows;
}

TEST(ProgressWindowTest, LongEntryWrapsAnywhereAndIsCutAtTheLowerEdge) {
    ProgressWindow wait;
    auto* label3 = wait.findChild<WrappedLabel*>("Label3");
    ASSERT_TRUE(label3);
    // One file name with no place to break it: the only way down is to break anywhere.
    const QString text =
        QString::fromStdString("|Delete File|   |/home/ann/" + std::string(300, 'x') + ".txt|");
    // The text needs more lines than the label holds.
    const QFontMetrics metrics(label3->font());
    ASSERT_GT(metrics.boundingRect(label3->rect(), Qt::TextWrapAnywhere, text).height(),
              label3->height() + metrics.lineSpacing());

    label3->setText(text);
    const std::vector<bool> rows = InkedRows(label3);
    const int h = static_cast<int>(rows.size());
    auto inked = [&rows](int from, int to) {
        for (int y = from; y < to; ++y)
            if (rows[y]) return true;
        return false;
    };
    EXPECT_TRUE(inked(0, h / 3));
    EXPECT_TRUE(inked(h / 3, 2 * h / 3));
    // Lines go on to the lower edge rather than stopping at the first unbroken word.
    EXPECT_TRUE(inked(2 * h / 3, h));
}

}  // namespace
}  // namespace twinmere
