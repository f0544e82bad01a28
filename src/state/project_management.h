// The project list's arrangement requests, a project's release tracking and the deletion of a project.
#pragma once

#include "model/project.h"

#include <QJsonObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace kelm {

class AppModel;

// A project without a revision is sent as revision 1.
qint64 projectRevision(const Project &project);

QJsonObject projectReorderParams(const Project &project, const std::optional<QString> &beforeID);
QJsonObject projectGroupMoveParams(const Project &project, const std::optional<QString> &groupID);
QJsonObject projectGroupReorderParams(const ProjectGroup &group, const std::optional<QString> &beforeID);
QJsonObject projectRemoveParams(const Project &project, const QString &confirmation,
                                const QStringList &draftEntryIDs);

QJsonObject projectReleaseTrackingParams(const Project &project, bool trackReleases);

// Sends "project.releaseTracking" and refreshes; a refusal becomes the model's error message.
QCoro::Task<void> changeReleaseTracking(QPointer<AppModel> model, Project project, bool trackReleases);

// Sends "project.reorder" through the model's shared action; returns at once.
void reorderProject(AppModel &model, const Project &project, const std::optional<QString> &beforeID);

// Refuses (throws CoreError) while outline changes stay queued or a recording for the project runs;
// otherwise removes it, forgets its members and drafts, clears the selection when it was selected and
// refreshes. Errors of the call and its reply pass through.
QCoro::Task<void> deleteProject(AppModel &model, Project project, QString confirmation);

} // namespace kelm
