// Every project of the workspace in its groups: create, rename, reorder and remove groups, move projects
// between them, reorder projects, switch release tracking, and open a project's rename or delete dialog.
// It keeps no copy of the projects: each change is a request, and the refreshed snapshot redraws it.
#pragma once

#include "model/project_bucket.h"

#include <QDialog>
#include <QPointer>

class QMimeData;
class QVBoxLayout;

class QPushButton;

namespace kelm {

class AppModel;

class ManageProjectsSheet : public QDialog {
    Q_OBJECT
public:
    ManageProjectsSheet(AppModel &model, QWidget *parent = nullptr);

    // The drag rules of a bucket's header and of a project row, over the current snapshot.
    bool headerAccepts(const ProjectBucket &bucket, const QMimeData *mime) const;
    bool headerDrop(const ProjectBucket &bucket, const QMimeData *mime, bool after);
    bool projectAccepts(const ProjectBucket &bucket, const Project &row, const QMimeData *mime) const;
    bool projectDrop(const ProjectBucket &bucket, const Project &row, const QMimeData *mime, bool after);

    void move(const Project &project, const std::optional<QString> &groupID);
    void reorder(const ProjectGroup &group, const std::optional<QString> &beforeID);

private:
    void rebuild();
    QWidget *header(const ProjectBucket &bucket, QWidget *parent);
    QWidget *projectBlock(const ProjectBucket &bucket, const Project &project, qsizetype index,
                          QWidget *parent);
    QList<ProjectGroup> groups() const;

    QPointer<AppModel> m_model;
    QPushButton *m_newGroup = nullptr;
    QWidget *m_content = nullptr;
    QVBoxLayout *m_contentLayout = nullptr;
    QPushButton *m_close = nullptr;
    QString m_arrangement;
};

// Reads a project's row in Manage projects as a group; once for the application.
void installManageProjectsRowAccessibility();

} // namespace kelm
