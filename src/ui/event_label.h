#pragma once
// The labels and pictures of the windows that answer the mouse: a link label,
// one picture of a picture button, or the word lying on a dialog button.

#include <QLabel>
#include <QPixmap>

namespace twinmere::ui {

// A label that reports clicks (press and release inside it) and, when it
// tracks the mouse, every mouse move over it. Moves never pass through it to
// the window behind, as a control's own events never reach the form.
class EventLabel : public QLabel {
    Q_OBJECT
public:
    explicit EventLabel(QWidget* parent = nullptr);

signals:
    void clicked();
    void mouseMoved();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    bool pressed_ = false;
};

// A picture button: two pictures of one size at one place. The resting
// picture (name ending in 1) lies on top and receives mouse moves; the hot
// picture (name ending in 2) lies beneath and receives the click.
struct PicturePair {
    EventLabel* resting = nullptr;
    EventLabel* hot = nullptr;
};

// Makes the pair `name`1 / `name`2 at `place` (pixels), both with the hand
// pointer, the resting picture tracking the mouse.
PicturePair MakePicturePair(QWidget* parent, const QString& name, const QRect& place,
                            const QPixmap& resting, const QPixmap& hot);

// Moving over the resting picture swaps the pair to its hot picture (inbtn).
void SwapOnHover(const PicturePair& pair);

// Makes a transparent link label in `font` and the link colour with the hand pointer;
// moving over it lights it (inlb).
EventLabel* MakeLinkLabel(QWidget* parent, const QString& name, const QString& text,
                          const QRect& place, const QFont& font);

// Places a label at its layout rectangle, widened to its text where the
// font that stands in for the one asked for runs wider.
void PlaceLabel(QLabel* label, const QRect& place);

// Keeps mouse moves over `widget` from reaching the window behind it.
void StopMovesAt(QWidget* widget);

}  // namespace twinmere::ui
