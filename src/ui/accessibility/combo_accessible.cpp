#include "ui/accessibility/combo_accessible.h"

#include "ui/accessibility/widget_accessible.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QLineEdit>

namespace kelm::ui {

namespace {

QString comboLabel(const QComboBox *combo) {
    const QString name = combo->accessibleName();
    return name.isEmpty() ? buddyLabelText(combo) : name;
}

class LabelledComboAccessible : public QAccessibleWidget {
public:
    explicit LabelledComboAccessible(QComboBox *combo)
        : QAccessibleWidget(combo, QAccessible::ComboBox) {}

    QComboBox *combo() const { return static_cast<QComboBox *>(object()); }

    QString text(QAccessible::Text kind) const override {
        switch (kind) {
        case QAccessible::Name: {
            const QString label = comboLabel(combo());
            return label.isEmpty() ? combo()->currentText() : label;
        }
        case QAccessible::Value:
            return combo()->isEditable() && combo()->lineEdit() ? combo()->lineEdit()->text()
                                                                : combo()->currentText();
        default:
            return QAccessibleWidget::text(kind);
        }
    }

    // As the toolkit's own: the list of items, then the editor of an editable one.
    int childCount() const override { return combo()->isEditable() ? 2 : 1; }
    QAccessibleInterface *child(int index) const override {
        if (index == 0)
            return QAccessible::queryAccessibleInterface(combo()->view());
        if (index == 1 && combo()->isEditable())
            return QAccessible::queryAccessibleInterface(combo()->lineEdit());
        return nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override {
        if (!child)
            return -1;
        if (child->object() == combo()->view())
            return 0;
        if (combo()->isEditable() && child->object() == combo()->lineEdit())
            return 1;
        return -1;
    }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.expandable = true;
        state.expanded = combo()->view()->isVisible();
        state.editable = combo()->isEditable();
        return state;
    }

    QStringList actionNames() const override {
        return QStringList{showMenuAction(), pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString &name) override {
        if (name == showMenuAction() || name == pressAction()) {
            if (combo()->view()->isVisible())
                combo()->hidePopup();
            else
                combo()->showPopup();
            return;
        }
        QAccessibleWidget::doAction(name);
    }
};

QAccessibleInterface *labelledComboFactory(const QString &className, QObject *object) {
    // The name first: objects of every kind pass by here, some not fully made or already going.
    if (className != QLatin1String("QComboBox") || !object || !object->isWidgetType())
        return nullptr;
    // Every list, labelled or not yet: an interface is made once, maybe before the label is given.
    return new LabelledComboAccessible(static_cast<QComboBox *>(object));
}

} // namespace

void installComboAccessibility() {
    // Factories installed last are asked first: moved to the end, this one answers before the toolkit's.
    QAccessible::removeFactory(labelledComboFactory);
    QAccessible::installFactory(labelledComboFactory);
}

} // namespace kelm::ui
