/*
 * Draws a diagram card: a web view renders the source, and a panel with the source text backs it
 * up. setSource() decides whether the web view exists, so a null m_web means that the source is
 * over the length limit. refresh() then works out what is visible from m_web, its error and the
 * user's toggle, and it runs again whenever one of these changes. The two static functions let
 * other code create and update cards through callbacks that deal only in QWidget.
 */
#include "team/conversation/team_mermaid_view.h"

#include "platform/icons.h"
#include "team/conversation/mermaid_web_view.h"
#include "ui/markdown/team_code_copy_button.h"
#include "ui/text/ui_style.h"
#include "ui/theme/kelm_theme.h"

#include <QEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace kelm {

namespace {

QLabel *secondaryLabel(const QString &text, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setFont(ui::font(ui::TextStyle::Caption, parent->font()));
    label->setForegroundRole(QPalette::PlaceholderText);
    label->setWordWrap(true);
    return label;
}

} // namespace

TeamMermaidView::TeamMermaidView(const QString &source, QWidget *parent, std::optional<QUrl> renderer)
    : QFrame(parent)
    , m_source(source)
    , m_renderer(std::move(renderer)) {
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);

    auto *title = new QHBoxLayout;
    auto *icon = new QLabel(this);
    icon->setPixmap(Icons::icon(QStringLiteral("point.3.connected.trianglepath.dotted")).pixmap(14, 14));
    title->addWidget(icon);
    title->addWidget(secondaryLabel(QStringLiteral("Diagram"), this));
    title->addStretch(1);
    m_toggle = new QPushButton(this);
    m_toggle->setFlat(true);
    m_toggle->setFont(ui::font(ui::TextStyle::Caption, font()));
    // The flag records only what the user asked for; refresh() combines it with the error and size
    // conditions.
    connect(m_toggle, &QPushButton::clicked, this, [this] {
        m_showSource = !m_showSource;
        refresh();
    });
    title->addWidget(m_toggle);
    m_copy = new TeamCodeCopyButton(this);
    title->addWidget(m_copy);
    column->addLayout(title);

    m_tooLarge = secondaryLabel(
        QStringLiteral("This diagram is too large to render. Its source is available below."), this);
    column->addWidget(m_tooLarge);
    m_error = secondaryLabel(QString(), this);
    column->addWidget(m_error);

    m_sourcePanel = new QScrollArea(this);

    m_sourcePanel->setAccessibleName(QStringLiteral("Diagram source"));
    m_sourcePanel->setFrameShape(QFrame::NoFrame);
    // The horizontal bar is always present so that refresh() can add its height to the panel's. No
    // vertical bar is needed, since the panel is made as tall as the text.
    m_sourcePanel->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_sourcePanel->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_sourcePanel->setWidgetResizable(false);
    m_sourceText = new QLabel(m_sourcePanel);
    m_sourceText->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_sourceText->setTextFormat(Qt::PlainText);
    m_sourceText->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_sourcePanel->setWidget(m_sourceText);
    column->addWidget(m_sourcePanel);

    // Comes last because setSource() and refresh() use the copy button, the labels and the source
    // panel created above.
    setSource(source);
}

void TeamMermaidView::drawDiagrams(TeamLinkActions &actions) {
    actions.drawDiagram = [](const QString &source, QWidget *parent) -> QWidget * {
        return new TeamMermaidView(source, parent);
    };
    // A widget that is not a TeamMermaidView is ignored.
    actions.redrawDiagram = [](QWidget *diagram, const QString &source) {
        if (auto *card = qobject_cast<TeamMermaidView *>(diagram))
            card->setSource(source);
    };
}

void TeamMermaidView::drawDiagramsInApplication(QObject *owner) {
    TeamLinkActions actions;
    drawDiagrams(actions);
    TeamLinkActions::setApplicationDiagrams(owner, actions);
}

// Reuses the web view while the source stays within the limit, deletes it when the source grows
// past it and creates a new one when it shrinks back.
void TeamMermaidView::setSource(const QString &source) {
    m_source = source;
    m_copy->setCopyText(source);
    m_sourceText->setText(source);
    // The scroll area does not resize its widget, so the label must take the size of the new text
    // itself.
    m_sourceText->adjustSize();
    // Counts UTF-16 units, and a source of exactly the maximum length is still drawn.
    const bool tooLarge = source.size() > maximumSourceLength;
    if (tooLarge && m_web) {
        delete m_web;
        m_web = nullptr;
    } else if (!tooLarge && !m_web) {
        m_web = new MermaidWebView(this, m_renderer);
        connect(m_web, &MermaidWebView::errorChanged, this, &TeamMermaidView::refresh);
        auto *column = static_cast<QVBoxLayout *>(layout());
        // Inserted right after the too-large note, which keeps the diagram above the error and the
        // source however often it is recreated.
        column->insertWidget(column->indexOf(m_tooLarge) + 1, m_web);
    }
    if (m_web)
        m_web->setDiagram(source, dark());
    refresh();
}

// isHidden() reads the panel's own flag, so the answer is right even before the card is on screen.
bool TeamMermaidView::sourceShown() const {
    return !m_sourcePanel->isHidden();
}

QString TeamMermaidView::errorText() const {
    return m_error->isHidden() ? QString() : m_error->text();
}

bool TeamMermaidView::dark() const {
    return KelmTheme::isDark(palette());
}

// An error or an oversized source opens the source panel whatever the toggle says, so the reader
// always has something to look at when no diagram can be drawn.
void TeamMermaidView::refresh() {
    const bool tooLarge = !m_web;
    const std::optional<QString> error = m_web ? m_web->error() : std::nullopt;
    m_toggle->setText(m_showSource ? QStringLiteral("Hide source") : QStringLiteral("Show source"));
    m_tooLarge->setVisible(tooLarge);
    m_error->setText(error.value_or(QString()));
    m_error->setVisible(error.has_value());
    const bool panel = m_showSource || error || tooLarge;
    m_sourcePanel->setVisible(panel);
    if (panel) {
        // The fixed height is text plus scroll bar, for example 200 + 14 = 214, so the bar does
        // not cover the last line.
        const int bar = m_sourcePanel->horizontalScrollBar()->sizeHint().height();
        m_sourcePanel->setFixedHeight(m_sourceText->sizeHint().height() + bar);
    }
}

void TeamMermaidView::paintEvent(QPaintEvent *event) {
    QFrame::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Using the text colour at 4% opacity gives a slightly darker card on a light theme and a
    // slightly lighter one on a dark theme.
    QColor fill = palette().color(QPalette::Text);
    fill.setAlphaF(0.04);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(rect()), 8, 8);
}

// Sends the same source again with the dark flag read from the new palette. Without a web view
// there is no diagram to redraw.
void TeamMermaidView::changeEvent(QEvent *event) {
    QFrame::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && m_web)
        m_web->setDiagram(m_source, dark()); // the appearance is part of the page
}

} // namespace kelm
