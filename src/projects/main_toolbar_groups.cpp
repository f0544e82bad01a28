#include "projects/main_toolbar_groups.h"

#include "platform/icons.h"
#include "services/feedback_model.h"
#include "state/app_model.h"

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
    layout->addWidget(feedback);
}

} // namespace kelm
