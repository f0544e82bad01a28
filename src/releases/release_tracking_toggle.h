// The project setting that asks agents to record the builds they deliver. Shows the project record it is
// given, never a value of its own: a change is sent, and the refreshed record brings the new value.
#pragma once

#include "model/project.h"

#include <QJsonObject>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

namespace kelm {

class AppModel;
class SwitchButton;

class ReleaseTrackingToggle : public QWidget {
    Q_OBJECT
public:
    ReleaseTrackingToggle(AppModel &model, Project project, QWidget *parent = nullptr);

    void setProject(Project project);
    bool saving() const { return m_saving; }
    SwitchButton *switchButton() const { return m_switch; }

    static QJsonObject changeParams(const Project &project, bool trackReleases);

private:
    void redraw();
    void flip(bool value);
    QCoro::Task<void> send(bool value);

    QPointer<AppModel> m_model;
    Project m_project;
    bool m_saving = false;
    SwitchButton *m_switch;
};

} // namespace kelm
