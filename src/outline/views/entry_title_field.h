// The editor of one entry title in an outline row. Its editing keys become outline commands (Return adds
// the next entry, Tab indents, Delete in an empty title trashes it, Escape cancels), and a paste that
// replaces the whole title with a Markdown-style list (Ctrl+V, the context menu's Paste or the X11
// middle click) is offered to the list import first, so the list becomes entries of its own.
#pragma once

#include <QClipboard>
#include <QLineEdit>
#include <QString>

#include <functional>
#include <limits>

class QMenu;

namespace kelm {

class EntryTitleField : public QLineEdit {
    Q_OBJECT
public:
    explicit EntryTitleField(QString entryID, QWidget *parent = nullptr);

    QString entryID() const { return m_entryID; }
    // An input method is composing text that is not part of the title yet.
    bool composing() const { return m_composing; }
    // Set once the row's title has been put in; later refreshes of the row leave the typed text alone.
    bool filled = false;

    // Offered a pasted list that would replace the whole title; true when it took it.
    std::function<bool(const QString &text)> importList;

    // Pastes from the clipboard (or the X11 selection) through the list import.
    void pasteFrom(QClipboard::Mode mode);
    // The field's context menu, whose Paste goes through the list import too.
    QMenu *createTitleContextMenu();

signals:
    // An editing key that the outline takes over.
    void commandRequested(const QString &command);
    void cancelRequested();
    // The keyboard left the field for good (not for a menu or another window).
    void editingEnded();

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString m_entryID;
    bool m_composing = false;
};

} // namespace kelm
