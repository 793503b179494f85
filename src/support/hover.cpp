// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/hover.h"

#include <QLabel>
#include <QPointer>
#include <QWidget>
#include <exception>

#include "support/error_reporter.h"

namespace twinmere::hover {
namespace {
ErrorReporter* g_reporter = nullptr;
}  // namespace

void SetReporter(ErrorReporter* reporter) {
    g_reporter = reporter;
}

// Runs one hover step; a failure is reported under the module's own names.
template <class Step>
void Trapped(const char* module, const char* procedure, Step step) {
    try {
        step();
    } catch (const std::exception& e) {
        if (g_reporter) g_reporter->ReportError(module, procedure, 0, e.what());
    } catch (...) {
        if (g_reporter) g_reporter->ReportError(module, procedure, 0, "unknown error");
    }
}

}  // namespace twinmere::hover

namespace twinmere::link_hover {
namespace {
QColor g_normal(0xFF, 0x80, 0xFF);
QColor g_hot(0xFF, 0x00, 0x00);
bool g_lit = false;
QPointer<QLabel> g_current;
}  // namespace

QColor NormalColour() {
    return g_normal;
}
QColor HotColour() {
    return g_hot;
}
bool AnyLit() {
    return g_lit;
}
bool IsLit(const QLabel* label) {
    return g_lit && label && g_current == label;
}
QLabel* LitLabel() {
    return g_lit ? g_current.data() : nullptr;
}

void Paint(QLabel* label, const QColor& colour) {
    if (!label) return;  // its window is gone; nothing left to paint
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

void Reset() {
    hover::Trapped("activelabel", "init", [] {
        g_normal = QColor(0xFF, 0x80, 0xFF);
        g_hot = QColor(0xFF, 0x00, 0x00);
        g_lit = false;
    });
}

void Light(QLabel* label) {
    hover::Trapped("activelabel", "inlb", [label] {
        if (g_lit) return;
        PutBack();
        g_current = label;
        g_lit = true;
        Paint(label, g_hot);
    });
}

void PutBack() {
    // Its failures are reported under the name "init", which the error
    // reports of the label colours use for both restoring and set-up.
    hover::Trapped("activelabel", "init", [] {
        if (!g_lit) return;
        g_lit = false;
        Paint(g_current.data(), g_normal);
    });
}

}  // namespace twinmere::link_hover

namespace twinmere::button_hover {
namespace {
bool g_swapped = false;
QPointer<QWidget> g_resting;
}  // namespace

void Reset() {
    g_swapped = false;
}

bool IsLit(const QWidget* resting) {
    return g_swapped && resting && g_resting == resting;
}

// The hot picture lies beneath the resting one, so hiding `resting` is all it takes.
void Light(QWidget* resting, QWidget* /*hot*/) {
    hover::Trapped("btn", "inbtn", [resting] {
        if (g_swapped) return;
        PutBack();
        g_resting = resting;
        g_swapped = true;
        if (resting) resting->hide();
    });
}

void PutBack() {
    hover::Trapped("btn", "outbtn", [] {
        if (!g_swapped) return;
        g_swapped = false;
        if (g_resting) g_resting->show();
    });
}

}  // namespace twinmere::button_hover
