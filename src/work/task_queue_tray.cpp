/*
 * Lays out an icon, a count, a project name and two buttons under a sunken line, visible while the
 * model's queue has entries. The buttons write only to the model; the tray itself changes when the
 * model's signals come back and run update(), which works out visibility and both texts afresh.
 * The model is held through a QPointer, so each use of it checks for null first.
 */
#include "work/task_queue_tray.h"

#include "model/count_text.h"
#include "platform/icons.h"
#include "state/app_model.h"
#include "ui/text/ui_style.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kelm {

TaskQueueTray::TaskQueueTray(AppModel &model, QWidget *parent)
    : QWidget(parent)
    , m_model(&model)
    , m_icon(new QLabel(this))
    , m_count(new QLabel(this))
    , m_project(new QLabel(this))
    , m_clear(new QPushButton(QStringLiteral("Clear"), this))
    , m_choose(new QPushButton(QStringLiteral("Choose agent\u2026"), this)) {
    setObjectName(QStringLiteral("taskQueueTray"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    column->addWidget(line);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(8);
    const int size = m_count->fontMetrics().height();
    m_icon->setPixmap(Icons::icon(QStringLiteral("person.crop.circle.badge.plus")).pixmap(size, size));
    row->addWidget(m_icon);
    row->addWidget(m_count);
    m_project->setTextFormat(Qt::PlainText);
    ui::makeSecondary(m_project);
    row->addWidget(m_project);
    row->addStretch(1);
    row->addWidget(m_clear);
    m_choose->setDefault(true);
    row->addWidget(m_choose);
    column->addLayout(row);

    connect(m_clear, &QPushButton::clicked, this, [this] {
        if (m_model)
            m_model->setSessionQueue({}); // the queue's project stays until the next add
    });
    connect(m_choose, &QPushButton::clicked, this, [this] {
        if (m_model)
            m_model->setShowingTaskBatch(true);
    });
    connect(&model, &AppModel::sessionQueueChanged, this, &TaskQueueTray::update);
    connect(&model, &AppModel::sessionQueueProjectIDChanged, this, &TaskQueueTray::update);
    // The name is looked up in the snapshot, so a new project list can change the text while the
    // queue stays the same.
    connect(&model, &AppModel::projectsAndCollectionsChanged, this, &TaskQueueTray::update);
    update();
}

QString TaskQueueTray::countText() const {
    return kelm::countText(m_model ? m_model->sessionQueue().size() : 0, QStringLiteral("task selected"),
                           QStringLiteral("tasks selected"));
}

// Falls back to the word "Project" when the model is gone, the queue has no project id, or no
// project in the snapshot has that id.
QString TaskQueueTray::projectText() const {
    if (!m_model)
        return QStringLiteral("Project");
    const std::optional<QString> id = m_model->sessionQueueProjectID();
    if (id) {
        for (const Project &project : m_model->snapshot().projects) {
            if (project.id == *id)
                return project.name;
        }
    }
    return QStringLiteral("Project");
}

// Hides QWidget::update(): within this class the name refreshes texts and visibility and does not
// schedule a repaint. An empty queue returns early, so the hidden labels keep their old texts.
void TaskQueueTray::update() {
    const bool empty = !m_model || m_model->sessionQueue().isEmpty();
    setVisible(!empty);
    if (empty)
        return;
    m_count->setText(countText());
    m_project->setText(projectText());
}

} // namespace kelm
