/*
 * Builds the toolbar row and keeps its velocity card in step with the snapshot: snapshotChanged
 * runs showVelocity(), which hides the card or hands the figures on. The feedback button begins a
 * presentation on the feedback model, then sets the showing flag on the app model; no form is made
 * here.
 */
#include "projects/main_toolbar_groups.h"

#include "dashboards/velocity_indicator.h"
#include "platform/icons.h"
#include "services/feedback/feedback_model.h"
#include "state/app_model.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QToolButton>

namespace kelm {

MainToolbarGroups::MainToolbarGroups(AppModel &model, TeamModel &team, QWidget *parent)
    : QWidget(parent)
    , m_model(&model) {
    Q_UNUSED(team);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *feedback = new QToolButton(this);
    feedback->setIcon(Icons::icon(QStringLiteral("bubble.left")));
    feedback->setText(QStringLiteral("Feedback"));
    feedback->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    feedback->setAutoRaise(true);
    feedback->setToolTip(QStringLiteral("Send feedback"));
    feedback->setObjectName(QStringLiteral("toolbarFeedback"));
    connect(feedback, &QToolButton::clicked, this, [this] {
        if (!m_model)
            return;
        m_model->feedback().beginPresentation();
        m_model->setShowingFeedback(true);
    });
    // The velocity card shows only while the work summary has brought figures.
    m_velocityCard = new QFrame(this);
    m_velocityCard->setObjectName(QStringLiteral("velocityCard"));
    m_velocityCard->setFrameShape(QFrame::StyledPanel);
    auto *card = new QHBoxLayout(m_velocityCard);
    card->setContentsMargins(4, 0, 4, 0);
    m_velocity = new VelocityIndicator(model.defaults(), m_velocityCard);
    card->addWidget(m_velocity);
    layout->insertWidget(0, m_velocityCard);
    connect(&model, &AppModel::snapshotChanged, this, &MainToolbarGroups::showVelocity);
    // Called once by hand, as figures already in the snapshot would otherwise wait for its next
    // change.
    showVelocity();
    layout->addWidget(feedback);
}

void MainToolbarGroups::showVelocity() {
    // The conditional yields a temporary whose life the reference extends; a lost model reads as
    // no figures.
    const std::optional<VelocitySnapshot> &figures = m_model ? m_model->snapshot().velocity : std::nullopt;
    m_velocityCard->setVisible(figures.has_value());
    // Closed along with the card, so that no popup stays up without figures behind it.
    if (!figures)
        m_velocity->closePopup();
    if (figures)
        m_velocity->setFigures(*figures, m_model->snapshot().projectId);
}

} // namespace kelm
