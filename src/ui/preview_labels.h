#pragma once
// The two kinds of label the preview and progress windows need beyond a
// plain QLabel: one that takes clicks and reports the mouse passing over it,
// and one that wraps any text, long paths included, and is cut at its edges.

#include <QLabel>
#include <QString>
#include <QWidget>

namespace twinmere {

// A transparent label or picture that acts on its own clicks and mouse moves,
// and keeps both from reaching the window behind it.
class ActionLabel : public QLabel {
    Q_OBJECT

public:
    explicit ActionLabel(QWidget* parent = nullptr);

signals:
    // A left button pressed and released over the label.
    void clicked();
    // The pointer moved over the label.
    void mouseMoved();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    bool pressed_ = false;
};

// A transparent fixed-size label whose text wraps at word boundaries and,
// where a word is wider than a line, anywhere. What does not fit above its
// lower edge is cut off.
class WrappedLabel : public QWidget {
    Q_OBJECT

public:
    explicit WrappedLabel(QWidget* parent = nullptr);
    QString text() const { return text_; }
    void setText(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
};

}  // namespace twinmere
