// "Copy" on a code box: copies its text as plain text, reads "Copied" (or "Try again" when the
// clipboard refused it) for a moment, then "Copy" again.
#pragma once

#include <QClipboard>
#include <QPushButton>
#include <QTimer>

#include <chrono>

namespace kelm {

class TeamCodeCopyButton : public QPushButton {
    Q_OBJECT
public:
    explicit TeamCodeCopyButton(QWidget *parent = nullptr);

    // New text puts the title back to "Copy" at once.
    void setCopyText(const QString &text);
    QString copyText() const { return m_text; }

    void setClipboard(QClipboard *clipboard) { m_clipboard = clipboard; }
    void setResetDelay(std::chrono::milliseconds delay) { m_reset.setInterval(delay); }
    // How long "Copied" still shows; negative while it does not.
    std::chrono::milliseconds resetLeft() const { return m_reset.remainingTimeAsDuration(); }

    void copy();

private:
    QString m_text;
    QClipboard *m_clipboard = nullptr;
    QTimer m_reset;
};

} // namespace kelm
