/*
 * Puts a label line above content that a stored builder creates on demand. The arrow and a press
 * on the label line both go through toggle(), which calls setExpanded() and then emits the signal.
 * setExpanded() is the only place that builds content.
 */
#include "team/conversation/team_disclosure.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace kelm {

TeamDisclosure::TeamDisclosure(QWidget *parent)
    : QWidget(parent)
    , m_arrow(new QToolButton(this))
    , m_line(new QHBoxLayout)
    , m_column(new QVBoxLayout(this)) {
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    auto *header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(4);
    m_arrow->setArrowType(Qt::RightArrow);
    m_arrow->setAutoRaise(true);
    m_arrow->setFixedSize(16, 16);
    m_arrow->setAccessibleName(QStringLiteral("Show details"));
    header->addWidget(m_arrow, 0, Qt::AlignTop);
    m_line->setContentsMargins(0, 0, 0, 0);
    m_line->setSpacing(8);
    header->addLayout(m_line, 1);
    m_column->addLayout(header);
    connect(m_arrow, &QToolButton::clicked, this, &TeamDisclosure::toggle);
}

// Drops content already built and rebuilds it at once only if the group is open. The spacing is
// likewise used only when content is built.
void TeamDisclosure::setContent(Builder build, int spacingAbove) {
    m_build = std::move(build);
    m_spacing = spacingAbove;
    if (m_content) {
        delete m_content;
        m_content = nullptr;
        if (m_expanded)
            setExpanded(true);
    }
}

void TeamDisclosure::setExpanded(bool expanded) {
    m_expanded = expanded;
    m_arrow->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
    // Collapsing hides the content without deleting it, so reopening skips the builder.
    if (expanded && !m_content && m_build) {
        m_content = new QWidget(this);
        auto *box = new QVBoxLayout(m_content);
        // The left inset of 20 is the arrow's width of 16 plus the header spacing of 4, which
        // lines the content up with the label.
        box->setContentsMargins(20, m_spacing, 0, 0);
        box->addWidget(m_build(m_content));
        m_column->addWidget(m_content);
    }
    if (m_content)
        m_content->setVisible(expanded);
    updateGeometry();
}

void TeamDisclosure::toggle() {
    setExpanded(!m_expanded);
    emit toggled(m_expanded);
}

// With content starting at y = 24, a press at y = 10 toggles and one at y = 30 goes to QWidget.
void TeamDisclosure::mousePressEvent(QMouseEvent *event) {
    // The whole label line toggles, as the arrow does.
    if (event->button() == Qt::LeftButton && (!m_content || event->position().y() < m_content->y())) {
        toggle();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

} // namespace kelm
