// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/preview_labels.h"

#include <QPainter>
#include <QTextOption>

#include "ui/accessibility.h"

namespace twinmere {

WrappedLabel::WrappedLabel(QWidget* parent) : QWidget(parent) {
    ui::InstallAccessibleInterfaces();
}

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
