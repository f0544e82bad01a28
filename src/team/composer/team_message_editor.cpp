#include "team/composer/team_message_editor.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QTextCursor>

#include <algorithm>

namespace kelm {

TeamMessageEditor::TeamMessageEditor(const QString &accessibleName, QWidget *parent)
    : QPlainTextEdit(parent) {
    setAccessibleName(accessibleName);
    setTabChangesFocus(true);
    setFrameShape(QFrame::NoFrame);
    document()->setDocumentMargin(5);
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_showing && edited)
            edited(toPlainText());
    });
}

void TeamMessageEditor::showText(const QString &text) {
    if (m_composing || toPlainText() == text)
        return;
    const int position = textCursor().position();
    m_showing = true;
    setPlainText(text);
    m_showing = false;
    QTextCursor cursor = textCursor();
    cursor.setPosition(std::min<int>(position, int(text.size())));
    setTextCursor(cursor);
}

void TeamMessageEditor::setEditable(bool editable) {
    setReadOnly(!editable);
}

void TeamMessageEditor::keyPressEvent(QKeyEvent *event) {
    const bool returnKey = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const Qt::KeyboardModifiers plain = Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier;
    if (returnKey && !(event->modifiers() & plain) && !m_composing) {
        event->accept();
        // Without sending there is nothing to do: no line break either.
        if (m_canSend && !isReadOnly() && send)
            send();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void TeamMessageEditor::inputMethodEvent(QInputMethodEvent *event) {
    m_composing = !event->preeditString().isEmpty();
    QPlainTextEdit::inputMethodEvent(event);
}

} // namespace kelm
