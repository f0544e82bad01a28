/*
 * Builds the JSON parameters of project and group requests, and runs a release tracking change, a
 * reorder and a deletion. Each parameter object carries the record's id and the revision the
 * caller holds. Deletion has a strict order: settle local edits, check that nothing pending stands
 * in the way, send the call, then bring the local model in line with the reply and refresh. The
 * model can go away during a wait, so coroutine code checks a QPointer before it goes on using the
 * model.
 */
#include "state/project_management.h"

#include "core/core_calling.h"
#include "core/core_error.h"
#include "dictation/team_dictation.h"
#include "state/app_model.h"
#include "state/navigation.h"
#include "team/model/team_model.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QPointer>
#include <QSet>

namespace kelm {

namespace {

// An absent id becomes an explicit JSON null, so the key is present in the request either way.
QJsonValue projectManagementNullable(const std::optional<QString> &id) {
    return id ? QJsonValue(*id) : QJsonValue(QJsonValue::Null);
}

// Reads leniently: a missing key or a value that is no array gives an empty list, and items that
// are not strings are skipped. For example, ["a", 3, "b"] yields "a" and "b".
QStringList projectManagementStrings(const QJsonObject &object, const QString &key) {
    QStringList result;
    const QJsonValue value = object.value(key);
    if (!value.isArray())
        return result;
    for (const QJsonValue &item : value.toArray()) {
        if (item.isString())
            result.append(item.toString());
    }
    return result;
}

} // namespace

qint64 projectRevision(const Project &project) {
    return project.revision.value_or(1);
}

QJsonObject projectReorderParams(const Project &project, const std::optional<QString> &beforeID) {
    return {{QStringLiteral("id"), project.id},
            {QStringLiteral("expectedRevision"), projectRevision(project)},
            {QStringLiteral("beforeId"), projectManagementNullable(beforeID)}};
}

QJsonObject projectGroupMoveParams(const Project &project, const std::optional<QString> &groupID) {
    return {{QStringLiteral("id"), project.id},
            {QStringLiteral("expectedRevision"), projectRevision(project)},
            {QStringLiteral("groupId"), projectManagementNullable(groupID)}};
}

// A group's revision is sent as it stands, without the fallback to 1 that projects have.
QJsonObject projectGroupReorderParams(const ProjectGroup &group, const std::optional<QString> &beforeID) {
    return {{QStringLiteral("id"), group.id},
            {QStringLiteral("expectedRevision"), group.revision},
            {QStringLiteral("beforeId"), projectManagementNullable(beforeID)}};
}

QJsonObject projectRemoveParams(const Project &project, const QString &confirmation,
                                const QStringList &draftEntryIDs) {
    return {{QStringLiteral("id"), project.id},
            {QStringLiteral("expectedRevision"), projectRevision(project)},
            {QStringLiteral("confirmation"), confirmation},
            {QStringLiteral("draftEntryIds"), QJsonArray::fromStringList(draftEntryIDs)}};
}

QJsonObject projectReleaseTrackingParams(const Project &project, bool trackReleases) {
    return {{QStringLiteral("id"), project.id},
            {QStringLiteral("expectedRevision"), projectRevision(project)},
            {QStringLiteral("trackReleases"), trackReleases}};
}

QCoro::Task<void> changeReleaseTracking(QPointer<AppModel> model, Project project, bool trackReleases) {
    if (!model)
        co_return;
    QCoro::Task<void> acting = model->actAndWait(QStringLiteral("project.releaseTracking"),
                                                 projectReleaseTrackingParams(project, trackReleases));
    // Nothing touches the model after this wait, so the single check at the start is enough.
    co_await std::move(acting);
}

void reorderProject(AppModel &model, const Project &project, const std::optional<QString> &beforeID) {
    model.act(QStringLiteral("project.reorder"), projectReorderParams(project, beforeID));
}

// The project and the confirmation are taken by value because they are read after a suspension,
// when the caller's own objects may be gone.
QCoro::Task<void> deleteProject(AppModel &model, Project project, QString confirmation) {
    // The reference cannot tell that the AppModel was destroyed; the guard turns null then, and is
    // tested after a wait before the reference is used again.
    QPointer<AppModel> guard(&model);
    // Committed before the wait, so that whatever this queues is covered by the wait and by the
    // check for outline changes below.
    model.commitInlineDrafts();
    QCoro::Task<bool> settling = model.waitForOutlineWriter();
    const bool alive = co_await std::move(settling);
    if (!alive || !guard)
        co_return;
    // Both refusals come before the call is sent, so a throw here leaves the project in place.
    if (!model.outlineChanges().isEmpty())
        throw CoreError(QStringLiteral("Save or discard pending outline changes before deleting a project."));
    // Looked at only after the wait, since a recording may have started meanwhile. A recording
    // aimed at another project does not block the deletion.
    const TeamDictation &dictation = model.team().dictation();
    if (dictation.phase() != TeamDictation::Phase::Idle && dictation.target() &&
        dictation.target()->projectID == project.id)
        throw CoreError(
            QStringLiteral("Finish or cancel the current recording before deleting this project."));

    // Sends the ids of all local entry drafts, not just the project's; the reply then names the
    // ones to drop.
    const QJsonObject params = projectRemoveParams(project, confirmation, model.entryDrafts().keys());
    QCoro::Task<QByteArray> call = model.client().call(QStringLiteral("project.remove"), params);
    const QByteArray reply = co_await std::move(call);
    if (!guard)
        co_return;
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(reply, &parseError);
    // An unparsable reply throws before the steps below change local state. Valid JSON that is no
    // object reads as an empty one: no members or drafts are dropped, but the selection and
    // refresh steps still run.
    if (parseError.error != QJsonParseError::NoError)
        throw CoreError(parseError.errorString());
    const QJsonObject object = document.isObject() ? document.object() : QJsonObject();
    const QStringList members = projectManagementStrings(object, QStringLiteral("memberIds"));
    const QStringList drafts = projectManagementStrings(object, QStringLiteral("draftEntryIds"));

    const QSet<QString> removedMembers(members.begin(), members.end());
    model.team().forgetRemovedMembers(removedMembers);
    // Works on a copy and replaces the drafts in one go. Removal can only shrink the map, so equal
    // sizes mean that nothing was dropped and the setter is skipped.
    QMap<QString, EntryDraft> kept = model.entryDrafts();
    for (const QString &id : drafts)
        kept.remove(id);
    if (kept.size() != model.entryDrafts().size())
        model.setEntryDrafts(std::move(kept));
    // Compared after the call, so a selection that moved to another project during the wait is
    // kept.
    if (model.selectedProjectID() == project.id) {
        model.setSelectedProjectID(std::nullopt);
        model.setSelectedEntryID(std::nullopt);
        model.setDetailEntryID(std::nullopt);
        // The organization views span every project: they stay where they are, and the refresh moves a
        // dashboard scoped to the deleted project back to all projects. Only a project's own pages go.
        if (!model.organizationMode())
            model.setNavigation(std::nullopt);
    }
    // A page open on a member who was just removed falls back to the organization's team
    // destination.
    if (model.organizationMode() && navigation::section(model.navigation()) == QLatin1String("team")) {
        const std::optional<QString> member = navigation::detail(model.navigation());
        if (member && removedMembers.contains(*member))
            model.setNavigation(model.organizationTeamDestination());
    }
    QCoro::Task<void> refreshing = model.refresh();
    co_await std::move(refreshing);
}

} // namespace kelm
