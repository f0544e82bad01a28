#include "ui/keys/return_key.h"

#include "ui/focus/opening_focus.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QKeyEvent>
#include <QList>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>

namespace kelm::ui {

namespace {

bool isReturn(const QKeyEvent &event) {
    if (event.key() != Qt::Key_Return && event.key() != Qt::Key_Enter)
        return false;
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    return modifiers == Qt::NoModifier;
}

void clickIfLive(QAbstractButton *button) {
    if (button && button->isEnabled() && button->isVisible())
        button->click();
}

class ReturnKeyFilter : public QObject {
public:
    explicit ReturnKeyFilter(QDialog &dialog)
        : QObject(&dialog)
        , m_dialog(&dialog) {
        setObjectName(QStringLiteral("kelmReturnKeyFilter"));
        dialog.installEventFilter(this);
        connect(qApp, &QApplication::focusChanged, this, [this] { showBoundDefault(); });
        clearDefaults();
    }

    static ReturnKeyFilter &of(QDialog &dialog) {
        if (auto *existing = dialog.findChild<QObject *>(QStringLiteral("kelmReturnKeyFilter"),
                                                         Qt::FindDirectChildrenOnly))
            return *static_cast<ReturnKeyFilter *>(existing);
        return *new ReturnKeyFilter(dialog);
    }

    void bind(QWidget &field, QAbstractButton &button) {
        m_bindings.append({&field, &button});
        showBoundDefault();
    }

    void bindDefault(QPushButton &button) {
        if (!m_default) {
            // A shortcut is heard before the focused control, so Return reaches the button also from a
            // control that takes it for itself (a calendar); a multi-line editor claims it first.
            for (const QKeySequence &key : {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)}) {
                auto *shortcut = new QShortcut(key, m_dialog);
                connect(shortcut, &QShortcut::activated, this, [this] { pressDefault(); });
            }
        }
        if (QPushButton *replaced = defaultButton(); replaced && replaced != &button)
            replaced->setDefault(false);
        m_default = &button;
        showBoundDefault();
    }

    QPushButton *defaultButton() const { return qobject_cast<QPushButton *>(m_default.data()); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched != m_dialog)
            return false;
        switch (event->type()) {
        case QEvent::Show:
            // Sent before QDialog picks a first auto-default button, and after a button box made its
            // accept button the default.
            clearDefaults();
            return false;
        case QEvent::KeyPress: {
            auto *key = static_cast<QKeyEvent *>(event);
            if (!isReturn(*key))
                return false;
            // Reached here, Return was not taken by the focused control: QDialog would click its default.
            activateFocused();
            key->accept();
            return true;
        }
        default:
            return false;
        }
    }

private:
    // Plain QObject pointers: a widget being destroyed is no longer its subclass, and the casts above
    // then find nothing rather than a half-destroyed object.
    struct Binding {
        QPointer<QObject> field;
        QPointer<QObject> button;
    };

    // The dialog's own focus child, also while another window is active.
    QWidget *focused() const { return m_dialog->focusWidget(); }

    QAbstractButton *boundButton(QWidget *focus) const {
        if (!focus)
            return nullptr;
        for (const Binding &binding : m_bindings) {
            auto *field = qobject_cast<QWidget *>(binding.field.data());
            if (field && (field == focus || field->isAncestorOf(focus)))
                return qobject_cast<QAbstractButton *>(binding.button.data());
        }
        return nullptr;
    }

    void pressDefault() {
        if (QAbstractButton *bound = boundButton(focused()))
            clickIfLive(bound);
        else
            clickIfLive(qobject_cast<QAbstractButton *>(m_default.data()));
    }

    void activateFocused() {
        QWidget *focus = focused();
        if (m_default) {
            pressDefault();
            return;
        }
        if (auto *button = qobject_cast<QAbstractButton *>(focus)) {
            // A switch or check box changes on Space only: many apply at once, and Return would save a
            // change nobody meant. A button is the person's choice once they moved there: the one the
            // dialog opened on would have Return run whatever happens to come first.
            if (!button->isCheckable() && !holdsOpeningFocus(*button))
                clickIfLive(button);
            return;
        }
        clickIfLive(boundButton(focus));
    }

    void clearDefaults() {
        const QList<QPushButton *> buttons = m_dialog->findChildren<QPushButton *>();
        for (QPushButton *button : buttons) {
            if (button->window() != m_dialog)
                continue;
            button->setAutoDefault(false);
            button->setDefault(false);
        }
        showBoundDefault();
    }

    // Only the look: Return is handled above whatever QDialog thinks its default is.
    void showBoundDefault() {
        QAbstractButton *active = boundButton(focused());
        if (!active)
            active = qobject_cast<QAbstractButton *>(m_default.data());
        for (const Binding &binding : m_bindings) {
            if (auto *push = qobject_cast<QPushButton *>(binding.button.data())) {
                push->setAutoDefault(false);
                push->setDefault(push == active);
            }
        }
        if (auto *push = defaultButton()) {
            push->setAutoDefault(false);
            push->setDefault(push == active);
        }
    }

    // A child of the dialog, so the dialog outlives it; kept as a QWidget because events and focus changes
    // still arrive while the dialog's QWidget destructor runs.
    QWidget *m_dialog;
    QList<Binding> m_bindings;
    QPointer<QObject> m_default;
};

} // namespace

void focusReturn(QDialog &dialog) {
    ReturnKeyFilter::of(dialog);
}

void bindReturn(QDialog &dialog, QWidget &field, QAbstractButton &button) {
    ReturnKeyFilter::of(dialog).bind(field, button);
}

void returnPresses(QDialog &dialog, QPushButton &button) {
    ReturnKeyFilter::of(dialog).bindDefault(button);
}

QPushButton *returnButton(const QDialog &dialog) {
    auto *existing =
        dialog.findChild<QObject *>(QStringLiteral("kelmReturnKeyFilter"), Qt::FindDirectChildrenOnly);
    return existing ? static_cast<ReturnKeyFilter *>(existing)->defaultButton() : nullptr;
}

} // namespace kelm::ui
