// A workspace on the real core built from the names a test gives: projects in one group, collections
// and entries in the first project and its first collection, members in the first project, a
// conversation title, saved prompts and an agent connection. The workspaces of names people type (long,
// unbroken, with "&") are made with it.
#pragma once

#include "real_core_fixture.h"
#include "state/app_model.h"
#include "team/model/team_model.h"
#include "test_support.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QUuid>

#include <memory>
#include <optional>

namespace kelm::test {

struct WorkspaceNames {
    QString group;
    QStringList projects;
    QStringList collections;
    QStringList entries;
    QStringList members;
    QString conversation; // the first member's conversation, up to 100 characters
    QStringList prompts;  // the first member's saved prompts
    QString connection;
    qsizetype connectionProjects = 1; // how many of the projects, from the first, the connection reaches
};

struct NamedWorkspace {
    QTemporaryDir repositories;
    std::unique_ptr<RealCore> real;
    std::unique_ptr<AppModel> app;
    QString groupID;
    QStringList projectIDs;    // one a name, in the order given
    QStringList collectionIDs; // in the first project
    QStringList entryIDs;      // in the first collection
    QStringList memberIDs;     // in the first project
    QString conversationID;    // the first member's
    QString credentialID;

    QJsonObject call(const QString &method, const QJsonObject &params) {
        return callObject(*real->client, method, params);
    }

    void start(const QString &node, const WorkspaceNames &names) {
        real = std::make_unique<RealCore>(node);
        app = std::make_unique<AppModel>(real->client, nullptr, real->appSettings());
        await(app->start());
        groupID = call("projectGroup.save", {{"name", names.group}}).value("id").toString();
        for (const QString &name : names.projects) {
            const QJsonObject project = call("project.create", {{"name", name}, {"timezone", "UTC"}});
            projectIDs.append(project.value("id").toString());
            call("project.group", {{"id", projectIDs.last()},
                                   {"expectedRevision", project.value("revision").toInt(1)},
                                   {"groupId", groupID}});
        }
        const QString project = projectIDs.first();
        for (const QString &name : names.collections)
            collectionIDs.append(
                call("collection.create", {{"projectId", project}, {"name", name}}).value("id").toString());
        for (const QString &title : names.entries) {
            entryIDs.append(QUuid::createUuid().toString(QUuid::WithoutBraces));
            call("entry.create", {{"id", entryIDs.last()},
                                  {"collectionId", collectionIDs.first()},
                                  {"title", title},
                                  {"parentId", QJsonValue::Null},
                                  {"beforeId", QJsonValue::Null},
                                  {"placement", "backlog"}});
        }
        for (const QString &name : names.members)
            memberIDs.append(saveMember(
                *real->client, {.projectId = project, .name = name, .repositoryPath = repositories.path()}));
        const QJsonObject state = call("team.state", {{"memberId", memberIDs.first()}});
        conversationID = state.value("conversationId").toString();
        int titleRevision = 1;
        for (const QJsonValue &conversation : state.value("conversations").toArray())
            if (conversation.toObject().value("id").toString() == conversationID)
                titleRevision = conversation.toObject().value("titleRevision").toInt(1);
        call("team.conversation.rename", {{"memberId", memberIDs.first()},
                                          {"conversationId", conversationID},
                                          {"title", names.conversation},
                                          {"expectedTitleRevision", titleRevision}});
        QJsonArray prompts;
        for (const QString &text : names.prompts)
            prompts.append(
                QJsonObject{{"id", QUuid::createUuid().toString(QUuid::WithoutBraces)}, {"text", text}});
        call("team.prompts.save",
             {{"memberId", memberIDs.first()}, {"expectedRevision", 1}, {"prompts", prompts}});
        QJsonArray reached;
        for (const QString &id : projectIDs.first(names.connectionProjects))
            reached.append(id);
        credentialID =
            call("credential.create", {{"name", names.connection},
                                       {"access", QJsonObject{{"mode", "selected"}, {"projectIds", reached}}},
                                       {"capabilities", QJsonArray{}}})
                .value("id")
                .toString();
        await(app->refresh());
        app->switchProject(project);
        EXPECT_TRUE(spinUntil([&] {
            return app->selectedProjectID() == project && app->project().has_value();
        })) << "the application never switched to the workspace's first project";
        await(app->team().refreshMembers());
    }

    // The member record the application holds, or none.
    std::optional<TeamMember> member(const QString &id) const {
        for (const TeamMember &member : app->team().members())
            if (member.id == id)
                return member;
        return std::nullopt;
    }

    void stop() {
        if (app)
            app->stop();
    }
};

} // namespace kelm::test
