#include "ui/preview_labels.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTextOption>

namespace twinmere {

ActionLabel::ActionLabel(QWidget* parent) : QLabel(parent) {
    setMouseTracking(true);
    // A move over the label is the label's own, never the window background's.
    setAttribute(Qt::WA_NoMousePropagation);
}

void ActionLabel::mousePressEvent(QMouseEvent* event) {
    pressed_ = event->button() == Qt::LeftButton;
    event->accept();
}

void ActionLabel::mouseReleaseEvent(QMouseEvent* event) {
    const bool click = pressed_ && event->button() == Qt::LeftButton &&
                       rect().contains(event->position().toPoint());
    pressed_ = false;
    event->accept();
    if (click) emit clicked();
}

void ActionLabel::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    emit mouseMoved();
}

WrappedLabel::WrappedLabel(QWidget* parent) : QWidget(parent) {}

void WrappedLabel::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    update();
}

void WrappedLabel::paintEvent(QPaintEvent*) {
    // The painter is clipped to the label, so lines below its edge are cut.
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(foregroundRole()));
    QTextOption option(Qt::AlignLeft | Qt::AlignTop);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    painter.drawText(QRectF(rect()), text_, option);
}

}  // namespace twinmere
