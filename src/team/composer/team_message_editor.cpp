#include "team/composer/team_message_editor.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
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
        if (m_showing)
            return;
        m_shown = toPlainText();
        if (edited)
            edited(m_shown);
    });
}

void TeamMessageEditor::showText(const QString &text) {
    // m_shown follows every change, so the draft that comes back from a keystroke (the very string the
    // editor handed out) is recognised without reading the document again.
    const bool same =
        (text.constData() == m_shown.constData() && text.size() == m_shown.size()) || text == m_shown;
    if (m_composing || same)
        return;
    const int position = caretAfterChange(m_shown, text, textCursor().position());
    m_showing = true;
    setPlainText(text);
    m_shown = text;
    m_showing = false;
    QTextCursor cursor = textCursor();
    cursor.setPosition(position);
    setTextCursor(cursor);
}

int TeamMessageEditor::caretAfterChange(const QString &before, const QString &after, int caret) {
    // The caret keeps to the text around it: what changed ahead of it (a message put back at the head)
    // moves it along, and into a field that was empty the new text goes ahead of it.
    qsizetype head = 0;
    const qsizetype shorter = std::min(before.size(), after.size());
    while (head < shorter && before.at(head) == after.at(head))
        ++head;
    qsizetype tail = 0;
    while (tail < shorter - head && before.at(before.size() - 1 - tail) == after.at(after.size() - 1 - tail))
        ++tail;
    if (before.isEmpty())
        return int(after.size());
    if (caret >= before.size() - tail)
        return int(std::clamp<qsizetype>(caret + after.size() - before.size(), 0, after.size()));
    return int(std::min<qsizetype>(caret, std::min(head, after.size())));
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

bool TeamMessageEditor::offersImages(const QMimeData *mime) const {
    if (!receiveImages || !mime)
        return false;
    return !TeamImageImport::sources(*mime).isEmpty();
}

bool TeamMessageEditor::canInsertFromMimeData(const QMimeData *source) const {
    return offersImages(source) || QPlainTextEdit::canInsertFromMimeData(source);
}

// Ctrl+V, the middle-button paste and a drop all come here: images are consumed, whether taken or not,
// so a refused picture never turns into its file name.
void TeamMessageEditor::insertFromMimeData(const QMimeData *source) {
    if (offersImages(source)) {
        if (imageInputEnabled())
            receiveImages(TeamImageImport::sources(*source));
        return;
    }
    QPlainTextEdit::insertFromMimeData(source);
}

void TeamMessageEditor::answerDrag(QDragMoveEvent *event) {
    if (imageInputEnabled()) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->setDropAction(Qt::IgnoreAction);
        event->ignore();
    }
}

void TeamMessageEditor::dragEnterEvent(QDragEnterEvent *event) {
    if (offersImages(event->mimeData()))
        answerDrag(event);
    else
        QPlainTextEdit::dragEnterEvent(event);
}

void TeamMessageEditor::dragMoveEvent(QDragMoveEvent *event) {
    if (offersImages(event->mimeData()))
        answerDrag(event);
    else
        QPlainTextEdit::dragMoveEvent(event);
}

void TeamMessageEditor::dropEvent(QDropEvent *event) {
    if (!offersImages(event->mimeData())) {
        QPlainTextEdit::dropEvent(event);
        return;
    }
    if (!imageInputEnabled()) {
        event->setDropAction(Qt::IgnoreAction);
        event->ignore();
        return;
    }
    receiveImages(TeamImageImport::sources(*event->mimeData()));
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

} // namespace kelm
