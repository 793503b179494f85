// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The progress window's entry line: a label that wraps any text, long paths
// included, and is cut at its edges.

#include <QLabel>
#include <QString>
#include <QWidget>

namespace twinmere {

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
