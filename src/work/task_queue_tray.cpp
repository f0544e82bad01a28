#include "work/task_queue_tray.h"

#include "state/app_model.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace kelm {

TaskQueueTray::TaskQueueTray(AppModel &model, QWidget *parent)
    : QWidget(parent)
    , m_model(&model)
    , m_label(new QLabel(this)) {
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 8, 16, 8);
    layout->addWidget(m_label, 1);
    auto *start = new QPushButton(QStringLiteral("Start\u2026"), this);
    connect(start, &QPushButton::clicked, this, [this] {
        if (m_model)
            m_model->setShowingTaskBatch(true);
    });
    layout->addWidget(start);
    connect(&model, &AppModel::sessionQueueChanged, this, &TaskQueueTray::update);
    update();
}

void TaskQueueTray::update() {
    const qsizetype count = m_model ? m_model->sessionQueue().size() : 0;
    m_label->setText(count == 1 ? QStringLiteral("1 task queued for a session")
                                : QStringLiteral("%1 tasks queued for a session").arg(count));
    setVisible(count > 0);
}

} // namespace kelm
