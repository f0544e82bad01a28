// The composer's plain-text editor. Return or Enter sends (Ctrl, the Command key of this platform, may be
// held); with Shift, Alt or Meta it is an ordinary key, so Shift+Return adds a line. While an input method
// composes text, Return confirms the composition and the draft is never overwritten from outside.
#pragma once

#include <QPlainTextEdit>

#include <functional>

namespace kelm {

class TeamMessageEditor : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TeamMessageEditor(const QString &accessibleName, QWidget *parent = nullptr);

    // Shows `text` unless it is already shown or a composition is in progress; the caret stays where it
    // was, or at the end when the text got shorter.
    void showText(const QString &text);
    void setEditable(bool editable);
    bool editable() const { return !isReadOnly(); }
    void setCanSend(bool canSend) { m_canSend = canSend; }
    bool canSend() const { return m_canSend; }
    bool composing() const { return m_composing; }

    // Every change the owner makes, with the whole text.
    std::function<void(const QString &text)> edited;
    // What Return does while sending is allowed.
    std::function<void()> send;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;

private:
    bool m_canSend = false;
    bool m_composing = false;
    bool m_showing = false;
};

} // namespace kelm
