#include "ui/accessibility.h"

#include <QAccessibleWidget>
#include <QPointer>

#include "ui/event_label.h"
#include "ui/preview_labels.h"

namespace twinmere::ui {
namespace {

// A picture button or a link label: pressing it is what a click does.
class AccessiblePressable : public QAccessibleWidget {
public:
    explicit AccessiblePressable(EventLabel* label)
        : QAccessibleWidget(label, label->accessibleRole()), label_(label) {}

    QString text(QAccessible::Text t) const override {
        QString text = QAccessibleWidget::text(t);
        if (t == QAccessible::Name && text.isEmpty() && label_) text = label_->text();
        return text;
    }
    QStringList actionNames() const override {
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override {
        if (action == pressAction()) {
            if (label_ && label_->isEnabled()) label_->Press();
            return;
        }
        QAccessibleWidget::doAction(action);
    }

private:
    QPointer<EventLabel> label_;
};

// The progress window's line for the entry at hand: text that changes.
class AccessibleWrappedLabel : public QAccessibleWidget {
public:
    explicit AccessibleWrappedLabel(WrappedLabel* label)
        : QAccessibleWidget(label, QAccessible::StaticText), label_(label) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name && label_ && !label_->text().isEmpty()) return label_->text();
        return QAccessibleWidget::text(t);
    }

private:
    QPointer<WrappedLabel> label_;
};

QAccessibleInterface* Interface(const QString& className, QObject* object) {
    if (className == QLatin1String(EventLabel::staticMetaObject.className())) {
        auto* label = qobject_cast<EventLabel*>(object);
        const QAccessible::Role role = label ? label->accessibleRole() : QAccessible::NoRole;
        if (role == QAccessible::Button || role == QAccessible::Link)
            return new AccessiblePressable(label);
        return nullptr;  // a part of a button: a plain label or picture
    }
    if (className == QLatin1String(WrappedLabel::staticMetaObject.className())) {
        if (auto* label = qobject_cast<WrappedLabel*>(object))
            return new AccessibleWrappedLabel(label);
    }
    return nullptr;
}

}  // namespace

void InstallAccessibleInterfaces() {
    static const bool installed = [] {
        QAccessible::installFactory(Interface);
        return true;
    }();
    (void)installed;
}

}  // namespace twinmere::ui
