/*
 * Lays out a row of four cards once, then keeps the velocity card in step with the model. Each
 * snapshot change runs showVelocity, which shows or hides that card and hands on its figures. A
 * click on feedback goes the other way, into the model.
 */
#include "shell/main_toolbar_groups.h"

#include "dashboards/velocity_indicator.h"
#include "platform/icons.h"
#include "projects/chief_access_view.h"
#include "projects/team_status_indicator.h"
#include "projects/toolbar_card.h"
#include "services/feedback/feedback_model.h"
#include "state/app_model.h"

#include <QHBoxLayout>
#include <QToolButton>

namespace kelm {

MainToolbarGroups::MainToolbarGroups(AppModel &model, TeamModel &team, QWidget *parent)
    : QWidget(parent)
    , m_model(&model) {
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    m_chief = new ChiefAccessView(model, team, true);
    layout->addWidget(new ToolbarCard(m_chief, this), 0, Qt::AlignVCenter);
    m_status = new TeamStatusIndicator(model, team);
    layout->addWidget(new ToolbarCard(m_status, this), 0, Qt::AlignVCenter);

    // The velocity card shows only while the work summary has brought figures.
    m_velocity = new VelocityIndicator(model.defaults());
    m_velocityCard = new ToolbarCard(m_velocity, this);
    m_velocityCard->setObjectName(QStringLiteral("velocityCard"));
    layout->addWidget(m_velocityCard, 0, Qt::AlignVCenter);

    m_feedback = new QToolButton;
    m_feedback->setIcon(Icons::icon(QStringLiteral("bubble.left")));
    m_feedback->setAutoRaise(true);
    m_feedback->setToolTip(QStringLiteral("Send feedback"));
    m_feedback->setAccessibleName(QStringLiteral("Send feedback"));
    m_feedback->setObjectName(QStringLiteral("toolbarFeedback"));
    connect(m_feedback, &QToolButton::clicked, this, [this] {
        if (!m_model)
            return;
        m_model->feedback().beginPresentation();
        m_model->setShowingFeedback(true);
    });
    layout->addWidget(new ToolbarCard(m_feedback, this), 0, Qt::AlignVCenter);

    connect(&model, &AppModel::snapshotChanged, this, &MainToolbarGroups::showVelocity);
    // The signal tells only of later changes, so the snapshot already there is read here; without
    // figures the card starts hidden.
    showVelocity();
}

void MainToolbarGroups::showVelocity() {
    // The two arms differ in type, so this makes a temporary copy, which the reference keeps alive
    // until the function returns.
    const std::optional<VelocitySnapshot> &figures = m_model ? m_model->snapshot().velocity : std::nullopt;
    m_velocityCard->setVisible(figures.has_value());
    if (!figures)
        m_velocity->closePopup();
    // Figures exist only if the model did above, so it needs no second null check here.
    if (figures)
        m_velocity->setFigures(*figures, m_model->snapshot().projectId);
}

} // namespace kelm
