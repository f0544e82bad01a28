// The composer's plain-text editor. Return or Enter sends (Ctrl, the Command key of this platform, may be
// held); with Shift, Alt or Meta it is an ordinary key, so Shift+Return adds a line. While an input method
// composes text, Return confirms the composition and the draft is never overwritten from outside.
// With an image receiver, pasted or dropped pictures and image files become attachments instead of text;
// without one (the answer fields) it stays a plain-text editor.
#pragma once

#include "team/model/team_image_import.h"

#include <QPlainTextEdit>

#include <functional>

namespace kelm {

class TeamMessageEditor : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TeamMessageEditor(const QString &accessibleName, QWidget *parent = nullptr);

    // Shows `text` unless it is already shown or a composition is in progress; the caret stays with the
    // text it was beside.
    void showText(const QString &text);
    // Where the caret at `caret` in `before` belongs once the text is `after`.
    static int caretAfterChange(const QString &before, const QString &after, int caret);
    void setEditable(bool editable);
    bool editable() const { return !isReadOnly(); }
    void setCanSend(bool canSend) { m_canSend = canSend; }
    bool canSend() const { return m_canSend; }
    bool composing() const { return m_composing; }

    // Every change the owner makes, with the whole text.
    std::function<void(const QString &text)> edited;
    // What Return does while sending is allowed.
    std::function<void()> send;
    // Takes the images of a paste or a drop while image input is enabled.
    std::function<void(QList<TeamImageSource>)> receiveImages;
    void setImageInputEnabled(bool enabled) { m_imageInput = enabled; }
    // Images are taken only while the editor is editable too.
    bool imageInputEnabled() const { return m_imageInput && editable(); }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    // Whether the drag offers what a receiver takes: local files, PNG or TIFF.
    bool offersImages(const QMimeData *mime) const;
    void answerDrag(QDragMoveEvent *event);

    QString m_shown; // the document's text, kept in step with every change
    bool m_imageInput = false;
    bool m_canSend = false;
    bool m_composing = false;
    bool m_showing = false;
};

} // namespace kelm
