/*
 * Shows a project's release tracking setting as a switch and passes a change to the host's
 * callback. A toggle sets m_saving, which keeps the switch busy, and send() clears it once the
 * callback's task ends. The shown value comes from m_project, which send() does not alter; a new
 * value arrives through setProject().
 */
#include "ui/widgets/release_tracking_toggle.h"

#include "platform/detached_task.h"
#include "ui/sheets/busy_area.h"
#include "ui/widgets/switch_button.h"

#include <QHBoxLayout>
#include <QPointer>

namespace kelm {

ReleaseTrackingToggle::ReleaseTrackingToggle(Change change, Project project, QWidget *parent)
    : QWidget(parent)
    , m_change(std::move(change))
    , m_project(std::move(project))
    , m_switch(new SwitchButton(QStringLiteral("Track releases"), this)) {
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_switch);
    m_switch->setObjectName(QStringLiteral("trackReleases"));
    // One point smaller than the switch's own font but at least 7: 13 becomes 12, and a font sized
    // in pixels, whose pointSize() is -1, becomes 7.
    m_switch->setFont(QFont(m_switch->font().family(), qMax(7, m_switch->font().pointSize() - 1)));
    m_switch->setToolTip(QStringLiteral(
        "Project setting: ask agents to record delivered software builds. Turning this off keeps history and "
        "manual editing available. Hiding Releases only changes your sidebar."));
    connect(m_switch, &SwitchButton::toggled, this, &ReleaseTrackingToggle::flip);
    redraw();
}

void ReleaseTrackingToggle::setProject(Project project) {
    m_project = std::move(project);
    redraw();
}

void ReleaseTrackingToggle::redraw() {
    // The switch keeps the keyboard, and the state the person chose, and refuses presses until the reply.
    ui::setBusy(*m_switch, m_saving);
    // A project without a stored choice counts as tracking releases.
    ui::showStored(*m_switch, m_project.trackReleases.value_or(true));
}

void ReleaseTrackingToggle::flip(bool value) {
    if (m_saving || !m_change) {
        redraw();
        return;
    }
    m_saving = true;
    redraw();
    detach(send(value), "Changing release tracking");
}

QCoro::Task<void> ReleaseTrackingToggle::send(bool value) {
    QPointer<ReleaseTrackingToggle> self(this);
    QCoro::Task<void> change = m_change(m_project, value);
    co_await std::move(change);
    // The widget may have been destroyed during the wait.
    if (!self)
        co_return;
    self->m_saving = false;
    self->redraw();
}

} // namespace kelm
