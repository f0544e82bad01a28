/*
 * Puts the code on the clipboard, reads it back to learn whether it arrived, and shows the outcome
 * as the button's title until a single-shot timer restores it.
 */
#include "ui/markdown/team_code_copy_button.h"

#include "ui/text/ui_style.h"

#include <QGuiApplication>

namespace kelm {

namespace {
const QString copyTitle = QStringLiteral("Copy");
}

TeamCodeCopyButton::TeamCodeCopyButton(QWidget *parent)
    : QPushButton(copyTitle, parent) {
    setAccessibleName(QStringLiteral("Copy code"));
    setFlat(true);
    setFont(ui::font(ui::TextStyle::Caption, font()));
    setFixedSize(68, 22);
    setFocusPolicy(Qt::NoFocus);
    m_reset.setSingleShot(true);
    m_reset.setInterval(std::chrono::milliseconds(1500));
    connect(&m_reset, &QTimer::timeout, this, [this] { QPushButton::setText(copyTitle); });
    connect(this, &QPushButton::clicked, this, &TeamCodeCopyButton::copy);
}

void TeamCodeCopyButton::setCopyText(const QString &text) {
    // Setting the same text again leaves a "Copied" in place until its time is up.
    if (text != m_text) {
        m_reset.stop();
        QPushButton::setText(copyTitle);
    }
    m_text = text;
}

void TeamCodeCopyButton::copy() {
    QClipboard *clipboard = m_clipboard ? m_clipboard : QGuiApplication::clipboard();
    // Emptied first, so that the same text left by an earlier copy cannot pass for success.
    clipboard->clear();
    clipboard->setText(m_text);
    const bool written = clipboard->text() == m_text;
    QPushButton::setText(written ? QStringLiteral("Copied") : QStringLiteral("Try again"));
    m_reset.start();
}

} // namespace kelm
