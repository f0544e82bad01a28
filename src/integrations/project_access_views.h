// The project scope and allowed actions of an agent connection: a compact summary for a list row, and the
// two editors of the connection editor. The editors hold a copy of the editor's selection, show it, and
// hand every change back through their signal; they never call the core.
#pragma once

#include "model/agent_connection.h"
#include "model/project.h"

#include <QColor>
#include <QList>
#include <QMap>
#include <QWidget>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QRadioButton;
class QScrollArea;
class QVBoxLayout;

namespace kelm {

// The colour that marks a project in these screens: blue, purple, orange, teal or pink by its id.
QColor projectColor(const QString &projectID);

class ProjectAccessSummary : public QWidget {
    Q_OBJECT
public:
    ProjectAccessSummary(ProjectAccessMode mode, const QList<QString> &projectIDs,
                         const QList<Project> &projects, QWidget *parent = nullptr);

    // The listed projects named by `projectIDs`, in the list's order, each once.
    static QList<Project> selectedProjects(const QList<QString> &projectIDs, const QList<Project> &projects);
};

class ProjectAccessPicker : public QWidget {
    Q_OBJECT
public:
    explicit ProjectAccessPicker(QWidget *parent = nullptr);

    void setProjects(const QList<Project> &projects);
    void setSelection(const ProjectAccessSelection &selection);
    const ProjectAccessSelection &selection() const { return m_selection; }

    // The height the project list takes: 34 points a project, at most 200.
    static int listHeight(qsizetype projectCount);

signals:
    void selectionChanged(const ProjectAccessSelection &selection);

private:
    void choose(ProjectAccessMode mode);
    void render();
    void rebuildProjects();

    QList<Project> m_projects;
    ProjectAccessSelection m_selection;
    QRadioButton *m_all;
    QRadioButton *m_selected;
    QLabel *m_allNote;
    QWidget *m_selectedBlock;
    QLabel *m_noProjects;
    QScrollArea *m_scroll;
    QVBoxLayout *m_projectsLayout;
    QMap<QString, QCheckBox *> m_boxes;
    QLabel *m_count;
};

class CapabilitiesPicker : public QWidget {
    Q_OBJECT
public:
    explicit CapabilitiesPicker(QWidget *parent = nullptr);

    void setDefinitions(const QList<CapabilityDefinition> &definitions);
    void setSelection(const CapabilitySelection &selection);
    const CapabilitySelection &selection() const { return m_selection; }

signals:
    void selectionChanged(const CapabilitySelection &selection);

private:
    void render();

    CapabilitySelection m_selection;
    QVBoxLayout *m_boxesLayout;
    QMap<QString, QCheckBox *> m_boxes;
    QLabel *m_nothing;
};

} // namespace kelm
