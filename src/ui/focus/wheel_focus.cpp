#include "ui/focus/wheel_focus.h"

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

} // namespace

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
