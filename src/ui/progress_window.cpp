#include "ui/progress_window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QScreen>

#include "ui/artwork.h"
#include "ui/preview_labels.h"
#include "ui/twips.h"

namespace twinmere {

namespace {

// A number in one of the heading band's gaps.
QLabel* BandNumber(QWidget* parent, const char* name, QRect place) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setGeometry(place);
    label->setFont(ui::DesignFont("Times New Roman", 10.5));
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

}  // namespace

ProgressWindow::ProgressWindow(QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint), background_(art::ProgressBackground()) {
    setObjectName(QStringLiteral("wait"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(ui::TwipsRect(0, 0, 5595, 1815).size());
    setFont(ui::DesignFont("Times New Roman", 12));

    total_ = BandNumber(this, "Label1", ui::TwipsRect(1380, 225, 375, 225));
    done_ = BandNumber(this, "Label2", ui::TwipsRect(4320, 225, 345, 195));
    entry_ = new WrappedLabel(this);
    entry_->setObjectName(QStringLiteral("Label3"));
    entry_->setGeometry(ui::TwipsRect(315, 795, 5010, 615));
    entry_->setFont(ui::DesignFont("Times New Roman", 9));
}

void ProgressWindow::Start(std::size_t total) {
    total_->setText(QString::number(total));
    done_->setText(QStringLiteral("0"));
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
    entry_->setText(QString::fromStdString(step.text));
    done_->setText(QString::number(step.number));
}

void ProgressWindow::Yield() {
    QCoreApplication::processEvents();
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
