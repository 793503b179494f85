// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/progress_window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <algorithm>

#include "model/visible_text.h"
#include "ui/artwork.h"
#include "ui/preview_labels.h"
#include "ui/twips.h"

namespace twinmere {

namespace {

const QRect kTotalPlace = ui::TwipsRect(1380, 225, 375, 225);
const QRect kDonePlace = ui::TwipsRect(4320, 225, 345, 195);

// The free pixel columns, first and last, of the heading band's two gaps:
// between "There are" and "tasks", and between "no." and "!".
struct Gap {
    int left, right;
};
constexpr Gap kTotalGap{80, 123};
constexpr Gap kDoneGap{279, 320};

// Free pixels kept between a number and the words on either side of its gap.
constexpr int kRoom = 2;
constexpr qreal kBandPoints = 10.5;

// A number in one of the heading band's gaps.
QLabel* BandNumber(QWidget* parent, const char* name, QRect place) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setGeometry(place);
    label->setFont(ui::DesignFont("Times New Roman", kBandPoints));
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

// The band's font, made smaller until `text` fits in `width` pixels.
QFont BandFontFor(const QString& text, int width) {
    QFont font = ui::DesignFont("Times New Roman", kBandPoints);
    for (qreal points = kBandPoints; points > 5;) {
        if (QFontMetrics(font).horizontalAdvance(text) <= width) break;
        points -= 0.5;
        font.setPointSizeF(points);
    }
    return font;
}

// Shows `number` whole: the label keeps its layout place while the text fits
// it, grows to the right as far as its gap allows, then moves to the left;
// a number too long for the gap is set smaller, never over the words.
void SetBandNumber(QLabel* label, QRect place, Gap gap, std::size_t number) {
    const QString text = QString::number(number);
    if (text.size() == label->text().size()) {
        label->setText(text);  // as many digits as before: the place found then holds it
        return;
    }
    const int first = gap.left + kRoom, last = gap.right - kRoom;
    label->setFont(BandFontFor(text, last - first + 1));
    label->setText(text);
    const int width = std::max(place.width(), label->sizeHint().width());
    const int left = std::max(first, std::min(place.left(), last + 1 - width));
    label->setGeometry(left, place.top(), std::min(width, last + 1 - left), place.height());
}

}  // namespace

ProgressWindow::ProgressWindow(QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint), background_(art::ProgressBackground()) {
    setObjectName(QStringLiteral("wait"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(ui::TwipsRect(0, 0, 5595, 1815).size());
    setFont(ui::DesignFont("Times New Roman", 12));

    setAccessibleName(QStringLiteral("Progress"));
    total_ = BandNumber(this, "Label1", kTotalPlace);
    done_ = BandNumber(this, "Label2", kDonePlace);
    entry_ = new WrappedLabel(this);
    entry_->setObjectName(QStringLiteral("Label3"));
    entry_->setAccessibleName(QStringLiteral("Entry at hand"));
    entry_->setGeometry(ui::TwipsRect(315, 795, 5010, 615));
    entry_->setFont(ui::DesignFont("Times New Roman", 9));
}

void ProgressWindow::Start(std::size_t total) {
    SetBandNumber(total_, kTotalPlace, kTotalGap, total);
    SetBandNumber(done_, kDonePlace, kDoneGap, 0);
    total_->setAccessibleName(QStringLiteral("There are %1 tasks in all").arg(total));
    done_->setAccessibleName(QStringLiteral("Now is no. 0"));
    entry_->setText(QString());
    QScreen* screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    if (screen) move(screen->geometry().center() - rect().center());
    show();
}

void ProgressWindow::Finish() {
    finishing_ = true;
    close();
}

void ProgressWindow::EntryStarted(const RunStep& step) {
    entry_->setText(QString::fromStdString(VisibleText(step.text)));
    SetBandNumber(done_, kDonePlace, kDoneGap, step.number);
    done_->setAccessibleName(QStringLiteral("Now is no. %1").arg(step.number));
}

void ProgressWindow::Yield() {
    QCoreApplication::processEvents();
}

void ProgressWindow::Warning(const Status& status) {
    warnings_.Add(status);
}

std::vector<std::string> ProgressWindow::warnings() const {
    std::vector<std::string> lines = warnings_.firsts();
    for (std::string& line : warnings_.MoreLines())
        lines.push_back(std::move(line));
    return lines;
}

void ProgressWindow::paintEvent(QPaintEvent*) {
    QPainter(this).drawPixmap(0, 0, background_);
}

void ProgressWindow::closeEvent(QCloseEvent* event) {
    if (finishing_)
        event->accept();
    else
        event->ignore();
}

}  // namespace twinmere
