/*
 * Puts a checkable tool button above an indented content widget, with the button's checked state
 * as the only record of whether the section is open. A click and setExpanded() both end in the
 * button's toggled signal, whose handler turns the arrow, shows or hides the content and emits
 * expandedChanged.
 */
#include "work/disclosure_section.h"

#include <QToolButton>
#include <QVBoxLayout>

namespace kelm {

DisclosureSection::DisclosureSection(const QString &title, bool expanded, QWidget *parent)
    : QWidget(parent)
    , m_toggle(new QToolButton(this))
    , m_content(new QWidget(this))
    , m_contentLayout(new QVBoxLayout(m_content)) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_toggle->setText(title);
    m_toggle->setCheckable(true);
    m_toggle->setChecked(expanded);
    m_toggle->setAutoRaise(true);
    m_toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_toggle->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
    m_toggle->setAccessibleName(title);
    layout->addWidget(m_toggle, 0, Qt::AlignLeft);
    m_contentLayout->setContentsMargins(16, 0, 0, 0);
    layout->addWidget(m_content);
    m_content->setVisible(expanded);
    // Connected after the initial setChecked(), so building an open section emits no
    // expandedChanged.
    connect(m_toggle, &QToolButton::toggled, this, [this](bool on) {
        m_toggle->setArrowType(on ? Qt::DownArrow : Qt::RightArrow);
        m_content->setVisible(on);
        emit expandedChanged(on);
    });
}

bool DisclosureSection::expanded() const {
    return m_toggle->isChecked();
}

void DisclosureSection::setExpanded(bool expanded) {
    // The button emits toggled only on a change, so setting the state it already has emits
    // nothing.
    m_toggle->setChecked(expanded);
}

} // namespace kelm
