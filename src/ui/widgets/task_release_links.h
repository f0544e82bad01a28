// The builds that include one task, as a row of links after "Builds:"; a link opens the build's details
// in a sheet. Takes no room while no build includes the task. Hosted by the entry inspector and a task
// run's detail.
#pragma once

#include "model/release_build.h"
#include "ui/widgets/release_details.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QDialog;
class QHBoxLayout;

namespace kelm {

class TaskReleaseLinks : public QWidget {
    Q_OBJECT
public:
    TaskReleaseLinks(ReleaseServices services, QString projectID, QString entryID, QWidget *parent = nullptr);

    // Shows another task: its builds load, and the previous task's builds are gone at once.
    void setTask(const QString &projectID, const QString &entryID);
    const QList<ReleaseBuild> &builds() const { return m_builds; }
    const std::optional<ReleaseBuild> &selected() const { return m_selected; }
    QDialog *detailsSheet() const { return m_sheet; }

    // Opens the details of one of the listed builds.
    void select(const ReleaseBuild &build);

signals:
    void buildsChanged();

private:
    void load();
    QCoro::Task<void> runLoad(quint64 generation);
    void showBuilds();

    ReleaseServices m_services;
    QString m_projectID;
    QString m_entryID;
    quint64 m_generation = 0;
    QList<ReleaseBuild> m_builds;
    std::optional<ReleaseBuild> m_selected;
    QWidget *m_row;
    QHBoxLayout *m_rowLayout;
    QPointer<QDialog> m_sheet;
};

} // namespace kelm
