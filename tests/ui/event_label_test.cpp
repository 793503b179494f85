// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/event_label.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QWidget>

#include "keyboard_support.h"
#include "support/hover.h"

namespace twinmere {
namespace {

// Whether QLabel has given `label` a text document of its own to lay the
// text out with, as it does for a label that takes the focus; on X11 that
// layout puts some texts a pixel away from the plain one.
bool LaidOutAsDocument(const QLabel* label) {
    for (const QObject* child : label->children())
        if (qstrcmp(child->metaObject()->className(), "QWidgetTextControl") == 0) return true;
    return false;
}

QImage Drawn(QWidget* label) {
    QImage image(label->size(), QImage::Format_RGB32);
    image.fill(Qt::darkBlue);
    label->render(&image, {}, {}, QWidget::DrawChildren);
    return image;
}

// A link takes the focus, yet its text stands exactly where a plain label
// puts it, whatever text it is given and after it has had the focus: the
// windows were drawn with plain labels.
TEST(EventLabelTest, ALinkDrawsItsTextAsAPlainLabelDoes) {
    QWidget window;
    const QFont font("Times New Roman", 10);
    const QRect place(10, 10, 58, 17);
    auto* plain = new QLabel(&window);
    plain->setFont(font);
    plain->setGeometry(place);
    ui::EventLabel* link =
        ui::MakeLinkLabel(&window, "Label10", QString::fromUtf8("↓Show"), place, font);
    ASSERT_EQ(link->focusPolicy(), Qt::TabFocus);
    plain->setPalette(link->palette());
    testing::ShowActive(&window);
    link->clearFocus();  // the window gave it the focus, as its only control that takes it
    ASSERT_EQ(link->palette().color(QPalette::WindowText), link_hover::NormalColour());

    for (const char* text : {"↑Hide", "↓Show"}) {
        SCOPED_TRACE(text);
        link->setText(QString::fromUtf8(text));
        plain->setText(QString::fromUtf8(text));
        EXPECT_FALSE(LaidOutAsDocument(link));
        EXPECT_EQ(Drawn(link), Drawn(plain));
        link->setFocus(Qt::TabFocusReason);
        link->clearFocus();
        ASSERT_EQ(link->palette().color(QPalette::WindowText), link_hover::NormalColour());
        EXPECT_FALSE(LaidOutAsDocument(link)) << "after the focus has come and gone";
        EXPECT_EQ(Drawn(link), Drawn(plain)) << "after the focus has come and gone";
    }
}

}  // namespace
}  // namespace twinmere
