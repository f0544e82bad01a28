/*
 * Shows markdown blocks as selectable text in a child view that fills the widget. New blocks and
 * changes of palette or font lead to rebuild(), which writes the document anew and forgets the
 * measured height. The size queries go through sizeFor(), which remembers the height for one width
 * at a time. A clicked link goes to the opener, if one was given.
 */
#include "team/conversation/team_selectable_prose.h"

#include "team/conversation/team_selectable_prose_text_view.h"

#include <QEvent>
#include <QTextDocument>

namespace kelm {

TeamSelectableProse::TeamSelectableProse(QList<TeamMarkdownBlock> blocks, Opener openUrl, QWidget *parent)
    : QWidget(parent)
    , m_blocks(std::move(blocks))
    , m_open(std::move(openUrl))
    , m_view(new TeamProseTextView(this)) {
    QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    connect(m_view, &QTextBrowser::anchorClicked, this, [this](const QUrl &url) {
        if (m_open)
            m_open(url);
    });
    rebuild();
}

// Builds the same document without a widget, for callers that only need the text; the caller owns
// the result.
std::unique_ptr<QTextDocument> TeamSelectableProse::attributed(const QList<TeamMarkdownBlock> &blocks,
                                                               const TeamProseStyle &style) {
    auto document = std::make_unique<QTextDocument>();
    TeamProseDocument::build(*document, blocks, style);
    return document;
}

void TeamSelectableProse::setBlocks(QList<TeamMarkdownBlock> blocks) {
    if (blocks == m_blocks)
        return;
    m_blocks = std::move(blocks);
    rebuild();
}

void TeamSelectableProse::rebuild() {
    TeamProseDocument::build(*m_view->document(), m_blocks, TeamProseStyle{font(), palette()});
    // No accepted width is negative, so the next size query has to measure the new document.
    m_measuredWidth = -1;
    updateGeometry();
}

// Asking for 400 twice measures once; asking for 500 then measures again and replaces the
// remembered height. No width, or one of zero or less, gives no size.
std::optional<QSize> TeamSelectableProse::sizeFor(std::optional<int> width) const {
    if (!width || *width <= 0)
        return std::nullopt;
    if (*width != m_measuredWidth) {
        QTextDocument *document = m_view->document();
        const qreal shown = document->textWidth();
        m_measuredHeight = TeamProseDocument::heightForWidth(*document, *width).value_or(0);
        m_measuredWidth = *width;
        // Measuring must not disturb what is on screen.
        if (shown != *width)
            document->setTextWidth(shown);
    }
    return QSize(*width, m_measuredHeight);
}

int TeamSelectableProse::heightForWidth(int width) const {
    const std::optional<QSize> size = sizeFor(width);
    return size ? size->height() : 0;
}

QSize TeamSelectableProse::sizeHint() const {
    // Before the first layout the width can be 0, which sizeFor() refuses, so 300 stands in.
    const int width = this->width() > 0 ? this->width() : 300;
    return QSize(width, heightForWidth(width));
}

QSize TeamSelectableProse::minimumSizeHint() const {
    return QSize(0, 0);
}

void TeamSelectableProse::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    // Colours and sizes are baked into the document: light and dark, and font changes, rebuild it.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange)
        rebuild();
}

void TeamSelectableProse::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // Placed by hand: a layout would impose the text view's scroll-area minimum on short prose.
    m_view->setGeometry(rect());
}

} // namespace kelm
