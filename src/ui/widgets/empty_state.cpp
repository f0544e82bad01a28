#include "ui/widgets/empty_state.h"

#include "platform/icons.h"
#include "ui/text/ui_style.h"
#include "ui/text/wrapping_label.h"
#include "ui/theme/kelm_theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace kelm {

EmptyState::EmptyState(const QString &symbol, const QString &title, const QString &message, QWidget *actions,
                       QWidget *parent)
    : QWidget(parent)
    , m_symbolName(symbol)
    , m_symbol(new QLabel(this))
    // A message may quote a folder or a name longer than any line: both break inside a word.
    , m_title(new ui::WrappingLabel(title, this))
    , m_message(new ui::WrappingLabel(message, this))
    , m_actions(actions) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    layout->setSpacing(kSpacing);
    layout->addStretch(1);
    layout->addWidget(m_symbol, 0, Qt::AlignHCenter);
    // Wrapped labels take the width the layout gives them: the title spans the state, and the message sits
    // centred in a row of its own so that it can wrap at its fixed width.
    layout->addWidget(m_title);
    auto *messageRow = new QHBoxLayout;
    messageRow->addStretch(1);
    messageRow->addWidget(m_message, 100);
    messageRow->addStretch(1);
    layout->addLayout(messageRow);
    if (m_actions) {
        m_actions->setParent(this);
        layout->addWidget(m_actions, 0, Qt::AlignHCenter);
    }
    layout->addStretch(1);

    m_title->setFont(ui::font(ui::TextStyle::Title2, font()));
    m_title->setTextFormat(Qt::PlainText);
    m_title->setAlignment(Qt::AlignHCenter);
    m_title->setWordWrap(true);
    m_title->setObjectName(QStringLiteral("emptyStateTitle"));
    m_message->setTextFormat(Qt::PlainText);
    m_message->setWordWrap(true);
    m_message->setAlignment(Qt::AlignHCenter);
    m_message->setMaximumWidth(kMessageWidth);
    m_message->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_message->setObjectName(QStringLiteral("emptyStateMessage"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    applyColours();
}

QString EmptyState::title() const {
    return m_title->text();
}

QString EmptyState::message() const {
    return m_message->text();
}

void EmptyState::setMessage(const QString &message) {
    m_message->setText(message);
}

void EmptyState::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyColours();
}

void EmptyState::applyColours() {
    ui::makeSecondary(m_message);
    const int size = 44;
    m_symbol->setPixmap(Icons::tinted(m_symbolName, KelmTheme::accent(palette())).pixmap(size, size));
}

} // namespace kelm
