#include "dashboards/velocity_indicator.h"

#include "dashboards/velocity_details.h"
#include "platform/defaults.h"

#include <QFrame>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

namespace kelm {

VelocityIndicator::VelocityIndicator(Defaults &defaults, QWidget *parent)
    : QToolButton(parent)
    , m_defaults(defaults) {
    setObjectName(QStringLiteral("velocityIndicator"));
    setAutoRaise(true);
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    QFont small = font();
    small.setPointSizeF(small.pointSizeF() * 0.9);
    setFont(small);
    connect(this, &QToolButton::clicked, this, &VelocityIndicator::toggle);
}

VelocityIndicator::~VelocityIndicator() {
    if (m_popup)
        delete m_popup.data();
}

QString VelocityIndicator::scope() const {
    return m_defaults.string(QString::fromLatin1(scopeKey)).value_or(QStringLiteral("project"));
}

void VelocityIndicator::setScope(const QString &scope) {
    m_defaults.setValue(QString::fromLatin1(scopeKey), scope);
    refreshTitle();
}

void VelocityIndicator::setFigures(const VelocitySnapshot &snapshot,
                                   const std::optional<QString> &projectID) {
    m_snapshot = snapshot;
    m_projectID = projectID;
    refreshTitle();
}

void VelocityIndicator::refreshTitle() {
    if (!m_snapshot)
        return;
    const VelocitySummary &summary = m_snapshot->summary(scope(), m_projectID);
    setText(velocity_text::indicatorTitle(summary));
    setToolTip(summary.accessibilityLabel());
    setAccessibleName(summary.accessibilityLabel());
    // An open popup follows new figures and a new scope at once.
    if (m_details)
        m_details->show(*m_snapshot, m_projectID, scope());
}

void VelocityIndicator::closePopup() {
    if (m_popup)
        m_popup->close();
}

bool VelocityIndicator::popupShown() const {
    return m_popup && m_popup->isVisible();
}

void VelocityIndicator::toggle() {
    if (popupShown()) {
        m_popup->close();
        return;
    }
    if (!m_snapshot)
        return;
    if (!m_popup) {
        m_popup = new QFrame(nullptr, Qt::Popup);
        m_popup->setObjectName(QStringLiteral("velocityPopup"));
        m_popup->setAccessibleName(QStringLiteral("Agent velocity"));
        m_popup->setFrameShape(QFrame::StyledPanel);
        // The press on this button that closes the popup must not reach the button again and reopen it.
        m_popup->setAttribute(Qt::WA_NoMouseReplay);
        auto *layout = new QVBoxLayout(m_popup);
        layout->setContentsMargins(0, 0, 0, 0);
        m_details = new VelocityDetails(m_popup);
        layout->addWidget(m_details);
        connect(m_details, &VelocityDetails::scopeChosen, this, &VelocityIndicator::setScope);
    }
    m_details->show(*m_snapshot, m_projectID, scope());
    m_popup->adjustSize();
    QPoint at = mapToGlobal(QPoint(0, height()));
    if (const QScreen *screen = this->screen()) {
        const QRect area = screen->availableGeometry();
        at.setX(qBound(area.left(), at.x(), qMax(area.left(), area.right() - m_popup->width())));
    }
    m_popup->move(at);
    m_popup->show();
    // A pop-up opens with the keyboard on a control: otherwise a screen reader says nothing of it, and the
    // keyboard, taken by the pop-up, would rest on no control at all.
    m_details->focusScope();
}

} // namespace kelm
