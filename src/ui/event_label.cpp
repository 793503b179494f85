#include "ui/event_label.h"

#include <QMouseEvent>
#include <algorithm>
#include <tuple>

#include "support/hover.h"
#include "ui/artwork.h"

namespace twinmere::ui {

EventLabel::EventLabel(QWidget* parent) : QLabel(parent) {
    StopMovesAt(this);
}

void EventLabel::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) pressed_ = true;
}

void EventLabel::mouseReleaseEvent(QMouseEvent* event) {
    // A click is a press and a release of the left button over the same control.
    bool click = pressed_ && event->button() == Qt::LeftButton &&
                 rect().contains(event->position().toPoint());
    pressed_ = false;
    if (click) emit clicked();
}

void EventLabel::mouseDoubleClickEvent(QMouseEvent*) {
    // The second click of a double click is no click of its own.
    pressed_ = false;
}

void EventLabel::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    emit mouseMoved();
}

void StopMovesAt(QWidget* widget) {
    widget->setAttribute(Qt::WA_NoMousePropagation);
}

PicturePair MakePicturePair(QWidget* parent, const QString& name, const QRect& place,
                            const QPixmap& resting, const QPixmap& hot) {
    PicturePair pair;
    pair.hot = new EventLabel(parent);
    pair.resting = new EventLabel(parent);
    const QCursor hand = art::HandCursor();
    for (auto [label, picture, suffix] :
         {std::tuple{pair.resting, &resting, "1"}, std::tuple{pair.hot, &hot, "2"}}) {
        label->setObjectName(name + suffix);
        label->setPixmap(*picture);
        label->setGeometry(place);
        label->setCursor(hand);
    }
    pair.resting->raise();
    pair.resting->setMouseTracking(true);
    return pair;
}

void SwapOnHover(const PicturePair& pair) {
    QObject::connect(pair.resting, &EventLabel::mouseMoved,
                     [pair] { btn::inbtn(pair.resting, pair.hot); });
}

EventLabel* MakeLinkLabel(QWidget* parent, const QString& name, const QString& text,
                          const QRect& place, const QFont& font) {
    auto* label = new EventLabel(parent);
    label->setObjectName(name);
    label->setText(text);
    label->setFont(font);
    label->setCursor(art::HandCursor());
    label->setMouseTracking(true);
    activelabel::Paint(label, activelabel::NormalColour());
    PlaceLabel(label, place);
    QObject::connect(label, &EventLabel::mouseMoved, [label] { activelabel::inlb(label); });
    return label;
}

void PlaceLabel(QLabel* label, const QRect& place) {
    QSize hint = label->sizeHint();
    label->setGeometry(place.x(), place.y(), std::max(place.width(), hint.width()),
                       std::max(place.height(), hint.height()));
}

}  // namespace twinmere::ui
