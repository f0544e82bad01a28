#include "ui/markdown/team_selectable_prose.h"

#include "ui/markdown/team_selectable_prose_text_view.h"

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
            m_open(m_view->writtenAnchor(url));
    });
    rebuild();
}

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
    QTextDocument *document = m_view->document();
    // Laid out at no width while it is built: the next measure or resize lays it out once, for real.
    const qreal shown = document->textWidth();
    document->setPageSize(QSizeF(0, 0));
    TeamProseDocument::build(*document, m_blocks, TeamProseStyle{font(), palette()});
    m_measured.clear();
    if (m_view->isVisible() && shown > 0)
        document->setTextWidth(shown);
    updateGeometry();
}

std::optional<QSize> TeamSelectableProse::sizeFor(std::optional<int> width) const {
    if (!width || *width <= 0)
        return std::nullopt;
    // Layouts ask at more than one width on each pass (their own guess, then the real one): every
    // width asked keeps its answer until the text changes, so none is laid out twice.
    for (const QSize &measured : std::as_const(m_measured))
        if (measured.width() == *width)
            return measured;
    QTextDocument *document = m_view->document();
    const qreal shown = document->textWidth();
    const QSize size(*width, TeamProseDocument::heightForWidth(*document, *width).value_or(0));
    // Measuring must not disturb what is on screen; text not shown yet keeps the measured layout,
    // which is the width it is about to get.
    if (shown != *width && m_view->isVisible() && !m_keepsMeasuredLayout)
        document->setTextWidth(shown);
    if (m_measured.size() == measuredWidths)
        m_measured.remove(0);
    m_measured.append(size);
    return size;
}

int TeamSelectableProse::heightForWidth(int width) const {
    const std::optional<QSize> size = sizeFor(width);
    return size ? size->height() : 0;
}

QSize TeamSelectableProse::sizeHint() const {
    // Layouts ask for this before they know the width; laying the text out for a guessed one would be
    // thrown away. The height that counts comes from heightForWidth.
    // A widget never given a size has Qt's default width, which is nobody's.
    if (testAttribute(Qt::WA_Resized) && width() > 0)
        return QSize(width(), heightForWidth(width()));
    if (!m_measured.isEmpty())
        return m_measured.last();
    return QSize(300, fontMetrics().height());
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
