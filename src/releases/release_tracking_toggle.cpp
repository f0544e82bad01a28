/*
 * Shows a project's release tracking setting as a switch and sends a change of it to the core. A
 * press goes through flip, which marks the toggle as saving, to send, which calls the core and
 * then refreshes the app model. The switch is drawn from m_project, so a new value arrives by
 * setProject and not from the reply. m_saving spans the call and the refresh and keeps a second
 * press from sending another change meanwhile.
 */
#include "releases/release_tracking_toggle.h"

#include "core/core_calling.h"
#include "core/core_error.h"
#include "platform/detached_task.h"
#include "state/app_model.h"
#include "ui/busy_area.h"
#include "ui/switch_button.h"

#include <QHBoxLayout>

namespace kelm {

ReleaseTrackingToggle::ReleaseTrackingToggle(AppModel &model, Project project, QWidget *parent)
    : QWidget(parent)
    , m_model(&model)
    , m_project(std::move(project))
    , m_switch(new SwitchButton(QStringLiteral("Track releases"), this)) {
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_switch);
    m_switch->setObjectName(QStringLiteral("trackReleases"));
    // One point smaller than the default but never under 7: 9 becomes 8. A font sized in pixels
    // reports a point size of -1 and so gets 7.
    m_switch->setFont(QFont(m_switch->font().family(), qMax(7, m_switch->font().pointSize() - 1)));
    m_switch->setToolTip(QStringLiteral(
        "Project setting: ask agents to record delivered software builds. Turning this off keeps history and "
        "manual editing available. Hiding Releases only changes your sidebar."));
    connect(m_switch, &SwitchButton::toggled, this, &ReleaseTrackingToggle::flip);
    redraw();
}

// The revision is that of the record the change was made from; a record without one sends 1.
QJsonObject ReleaseTrackingToggle::changeParams(const Project &project, bool trackReleases) {
    return QJsonObject{{QStringLiteral("id"), project.id},
                       {QStringLiteral("expectedRevision"), project.revision.value_or(1)},
                       {QStringLiteral("trackReleases"), trackReleases}};
}

void ReleaseTrackingToggle::setProject(Project project) {
    m_project = std::move(project);
    redraw();
}

void ReleaseTrackingToggle::redraw() {
    // The switch keeps the keyboard, and the state the person chose, and refuses presses until the reply.
    ui::setBusy(*m_switch, m_saving);
    // A record that says nothing about tracking shows as on.
    ui::showStored(*m_switch, m_project.trackReleases.value_or(true));
}

void ReleaseTrackingToggle::flip(bool value) {
    if (m_saving || !m_model) {
        redraw();
        return;
    }
    m_saving = true;
    redraw();
    detach(send(value), "Changing release tracking");
}

QCoro::Task<void> ReleaseTrackingToggle::send(bool value) {
    QPointer<ReleaseTrackingToggle> self(this);
    QPointer<AppModel> model = m_model;
    // Built before the first wait, so the request carries the record as it stood at the press even
    // if setProject replaces it meanwhile.
    const QJsonObject params = changeParams(m_project, value);
    std::optional<QString> failure;
    try {
        QCoro::Task<QByteArray> call =
            model->client().call(QStringLiteral("project.releaseTracking"), params);
        co_await std::move(call);
    } catch (const CoreError &error) {
        failure = error.message();
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    if (failure) {
        if (model)
            model->setErrorMessage(failure);
    } else if (model) {
        co_await model->refresh();
    }
    // The widget may be destroyed during either wait; from here on its members are reached only
    // through the guarded pointer.
    if (!self)
        co_return;
    // Cleared only after the refresh, so presses stay refused until the app model has had its
    // chance to bring the new record. After a failed call, redraw shows the stored value again.
    self->m_saving = false;
    self->redraw();
}

} // namespace kelm
