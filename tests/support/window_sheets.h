// Every sheet the main window opens, each opened as the application opens it, by the sheet's field name.
#pragma once

#include "model/project.h"
#include "model/team_records.h"
#include "state/app_model.h"
#include "team/model/team_model.h"

#include <QList>
#include <QString>

#include <functional>
#include <utility>

namespace kelm::test {

// Opened over the workspace's first collection and, for its loops, the member `memberID`.
inline QList<std::pair<QString, std::function<void()>>> windowSheets(AppModel &app, const QString &memberID) {
    // The closures below capture by copy, and copying the reference would copy the model itself,
    // so they take this pointer. The returned list may outlive this call but not `app`.
    AppModel *model = &app;
    // A copy taken while the table is built, so the workspace must already be loaded with at least
    // one collection: first() on an empty list is not allowed. Later changes to the collection
    // don't reach the closures.
    const Collection first = app.snapshot().collections.first();
    return {
        {"showingTaskBatch", [=] { model->setShowingTaskBatch(true); }},
        {"showingCompanion", [=] { model->setShowingCompanion(true); }},
        {"showingCodexSetup", [=] { model->setShowingCodexSetup(true); }},
        {"showingStorage", [=] { model->setShowingStorage(true); }},
        {"showingNewProject", [=] { model->setShowingNewProject(true); }},
        {"showingProjects", [=] { model->setShowingProjects(true); }},
        {"showingNewCollection", [=] { model->setShowingNewCollection(true); }},
        {"showingFeedback", [=] { model->setShowingFeedback(true); }},
        {"showingIntegrations", [=] { model->setShowingIntegrations(true); }},
        {"showingConnections", [=] { model->setShowingConnections(true); }},
        {"showingTrash", [=] { model->setShowingTrash(true); }},
        {"collectionForRemoval", [=] { model->setCollectionForRemoval(first); }},
        {"stepsCollectionID", [=] { model->setStepsCollectionID(first.id); }},
        {"codexAccounts", [=] { model->sheets().setCodexAccounts(true); }},
        {"intakeCollectionID", [=] { model->sheets().setIntakeCollectionID(first.id); }},
        {"memberLoops",
         [=] {
             // The member is looked up when the sheet is opened, not when the table is built, so
             // the Team must be loaded by then. An unknown `memberID` opens nothing and reports
             // nothing.
             for (const TeamMember &member : model->team().members()) {
                 if (member.id == memberID)
                     model->sheets().setMemberLoops(member);
             }
         }},
    };
}

// The sheets the main window opens about a Team member (the member `memberID`), each by its name in the
// application's state.
inline QList<std::pair<QString, std::function<void()>>> windowMemberSheets(AppModel &app,
                                                                           const QString &memberID) {
    AppModel *model = &app;
    // `memberID` is captured by value because the closures run after this function has returned.
    // Each one copies this lookup and repeats it when opened, so it hands over the member's record
    // as it stands then.
    const auto member = [model, memberID] {
        for (const TeamMember &candidate : model->team().members())
            if (candidate.id == memberID)
                return candidate;
        // An unknown id gives a default member, so the setters below still run, unlike
        // "memberLoops" above, which then sets nothing.
        return TeamMember{};
    };
    return {
        {"memberSheet",
         [=] {
             model->sheets().setMemberSheet(TeamMemberSheetRequest{member(), false});
         }},
        {"deliveries", [=] { model->sheets().setDeliveries(member()); }},
        {"memberIntegrations", [=] { model->sheets().setMemberIntegrations(member()); }},
        {"memberKnowledge", [=] { model->sheets().setMemberKnowledge(member()); }},
        {"notificationSettings", [=] { model->sheets().setNotificationSettings(true); }},
    };
}

} // namespace kelm::test
