// A workspace on the real core whose every name holds "&", as a person may type them: projects, a project
// group, collections, entries, members (and with them their Company Docs spaces), a conversation, saved
// prompts and an agent connection are named "R&D", "Ops & Infra" and "R&D chat & notes". Screens read over
// it show whether a name reaches the person as written or is taken for a keyboard mnemonic.
#pragma once

#include "real_core_fixture.h"
#include "state/app_model.h"
#include "team/model/team_model.h"
#include "test_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUuid>

#include <memory>

namespace kelm::test {

struct AmpersandWorkspace {
    static QStringList names() { return {"R&D", "Ops & Infra", "R&D chat & notes"}; }

    // A text that shows one of the names otherwise than as written: with its "&" doubled, dropped for a
    // mnemonic ("RD", "Ops  Infra"), or drawn as an underline mark.
    static bool misread(const QString &text) {
        static const QRegularExpression wrong(
            QStringLiteral(R"(&&|\bR_?D\b|\bOps\s+_?\s*Infra\b|\bchat\s+_?\s*notes\b)"));
        return wrong.match(text).hasMatch();
    }

    QTemporaryDir repositories;
    std::unique_ptr<RealCore> real;
    std::unique_ptr<AppModel> app;
    QString groupID;
    QStringList projectIDs;    // one a name, "R&D" first
    QStringList collectionIDs; // in "R&D", one a name
    QStringList entryIDs;      // in the first collection, one a name
    QStringList memberIDs;     // in "R&D": "R&D" and "Ops & Infra"
    QString conversationID;    // the first member's, titled "R&D chat & notes"
    QString credentialID;      // the agent connection "R&D", for the projects "R&D" and "Ops & Infra"

    QJsonObject call(const QString &method, const QJsonObject &params) {
        return callObject(*real->client, method, params);
    }

    void start(const QString &node) {
        real = std::make_unique<RealCore>(node);
        app = std::make_unique<AppModel>(real->client, nullptr, real->appSettings());
        await(app->start());
        groupID = call("projectGroup.save", {{"name", "R&D"}}).value("id").toString();
        for (const QString &name : names()) {
            const QJsonObject project = call("project.create", {{"name", name}, {"timezone", "UTC"}});
            projectIDs.append(project.value("id").toString());
            call("project.group", {{"id", projectIDs.last()},
                                   {"expectedRevision", project.value("revision").toInt(1)},
                                   {"groupId", groupID}});
        }
        const QString project = projectIDs.first();
        for (const QString &name : names())
            collectionIDs.append(
                call("collection.create", {{"projectId", project}, {"name", name}}).value("id").toString());
        for (const QString &name : names()) {
            entryIDs.append(QUuid::createUuid().toString(QUuid::WithoutBraces));
            call("entry.create", {{"id", entryIDs.last()},
                                  {"collectionId", collectionIDs.first()},
                                  {"title", name},
                                  {"parentId", QJsonValue::Null},
                                  {"beforeId", QJsonValue::Null},
                                  {"placement", "backlog"}});
        }
        for (const QString &name : {QStringLiteral("R&D"), QStringLiteral("Ops & Infra")})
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
                                          {"title", "R&D chat & notes"},
                                          {"expectedTitleRevision", titleRevision}});
        QJsonArray prompts;
        for (const QString &name : names())
            prompts.append(
                QJsonObject{{"id", QUuid::createUuid().toString(QUuid::WithoutBraces)}, {"text", name}});
        call("team.prompts.save",
             {{"memberId", memberIDs.first()}, {"expectedRevision", 1}, {"prompts", prompts}});
        credentialID =
            call("credential.create",
                 {{"name", "R&D"},
                  {"access", QJsonObject{{"mode", "selected"},
                                         {"projectIds", QJsonArray{projectIDs.at(0), projectIDs.at(1)}}}},
                  {"capabilities", QJsonArray{}}})
                .value("id")
                .toString();
        await(app->refresh());
        app->switchProject(project);
        spinUntil([&] { return app->selectedProjectID() == project && app->project().has_value(); });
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
