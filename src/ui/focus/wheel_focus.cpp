#include "ui/focus/wheel_focus.h"

#include "ui/application/application_filter.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QEvent>
#include <QWidget>

namespace kelm::ui {

namespace {

class WheelFocusFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() != QEvent::Wheel)
            return false;
        auto *field = qobject_cast<QWidget *>(watched);
        if (!field || field->hasFocus())
            return false;
        // Ignored and taken: the application hands an ignored wheel on to the field's parents, so the scroll
        // area holding the field scrolls instead.
        event->ignore();
        return true;
    }
};

// A field keeps the focus after a pick, so the wheel turned next to scroll past it would change its value.
class WheelOffValues : public QObject {
public:
    using QObject::QObject;

protected:
    KELM_SEES_EVERY_OBJECT bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() != QEvent::Wheel || !watched->isWidgetType())
            return false;
        auto *widget = static_cast<QWidget *>(watched);
        // The field or its own text field (an editable combo box's, a spin box's).
        QWidget *parent = widget->parentWidget();
        const bool field =
            qobject_cast<QComboBox *>(widget) || qobject_cast<QAbstractSpinBox *>(widget) ||
            (parent && !widget->isWindow() &&
             (qobject_cast<QAbstractSpinBox *>(parent) ||
              (qobject_cast<QComboBox *>(parent) && static_cast<QComboBox *>(parent)->lineEdit() == widget)));
        if (!field)
            return false;
        // Ignored and taken: the application hands it on to what holds the field.
        event->ignore();
        return true;
    }
};

} // namespace

void keepWheelOffFieldValues() {
    installApplicationFilter<WheelOffValues>();
}

void wheelOnlyWhenFocused(QWidget &field) {
    static const char *const name = "kelmWheelFocusFilter";
    if (field.findChild<QObject *>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly))
        return;
    auto *filter = new WheelFocusFilter(&field);
    filter->setObjectName(QString::fromLatin1(name));
    field.installEventFilter(filter);
    if (field.focusPolicy() == Qt::WheelFocus)
        field.setFocusPolicy(Qt::StrongFocus);
}

void wheelOnlyWhenFocusedWithin(QWidget &container) {
    for (QComboBox *box : container.findChildren<QComboBox *>())
        wheelOnlyWhenFocused(*box);
    for (QAbstractSpinBox *box : container.findChildren<QAbstractSpinBox *>())
        wheelOnlyWhenFocused(*box);
}

} // namespace kelm::ui
