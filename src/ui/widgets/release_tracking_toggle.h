// The project setting that asks agents to record the builds they deliver. Shows the project record it is
// given, never a value of its own: a change is sent, and the refreshed record brings the new value. Shared by
// the releases screen and the project list, so it takes the sending of a change from its host.
#pragma once

#include "model/project.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

namespace kelm {

class SwitchButton;

class ReleaseTrackingToggle : public QWidget {
    Q_OBJECT
public:
    // Sends the project's new value and reports its own failure; the switch waits for it.
    using Change = std::function<QCoro::Task<void>(Project project, bool trackReleases)>;

    ReleaseTrackingToggle(Change change, Project project, QWidget *parent = nullptr);

    void setProject(Project project);
    bool saving() const { return m_saving; }
    SwitchButton *switchButton() const { return m_switch; }

private:
    void redraw();
    void flip(bool value);
    QCoro::Task<void> send(bool value);

    Change m_change;
    Project m_project;
    bool m_saving = false;
    SwitchButton *m_switch;
};

} // namespace kelm
