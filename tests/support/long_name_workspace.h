// A workspace on the real core whose names are as long as people make them: 250 characters with spaces,
// 300 characters without one, each holding "&". Projects, collections, entries, members, a conversation,
// saved prompts and an agent connection carry them, so every screen has one to lay out.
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

namespace kelm::test {

struct LongNameWorkspace {
    // `length` characters of words with spaces between them, starting with `lead` and holding "&".
    static QString spaced(const QString &lead, qsizetype length = 250) {
        QString text = lead + QStringLiteral(" & ");
        static const QStringList words{"quarterly", "platform", "migration", "R&D", "review", "with",
                                       "partners",  "and",      "the",       "Ops", "team"};
        for (qsizetype i = 0; text.size() < length; ++i)
            text += words.at(i % words.size()) + QLatin1Char(' ');
        return text.left(length).trimmed();
    }
    // `length` characters with no break opportunity, starting with `lead` and holding "&".
    static QString unbroken(const QString &lead, qsizetype length = 300) {
        QString text = lead + QStringLiteral("&");
        while (text.size() < length)
            text += QStringLiteral("Unbroken");
        return text.left(length);
    }

    QTemporaryDir repositories;
    std::unique_ptr<RealCore> real;
    std::unique_ptr<AppModel> app;
    QStringList projectIDs;    // the spaced name first, the unbroken one second
    QStringList collectionIDs; // in the first project: spaced, unbroken
    QStringList entryIDs;      // in the first collection: spaced, unbroken
    QStringList memberIDs;     // in the first project: spaced, unbroken
    QString conversationID;    // the first member's, titled as long as a title may be

    QJsonObject call(const QString &method, const QJsonObject &params) {
        return callObject(*real->client, method, params);
    }

    void start(const QString &node) {
        real = std::make_unique<RealCore>(node);
        app = std::make_unique<AppModel>(real->client, nullptr, real->appSettings());
        await(app->start());
        const QString groupID = call("projectGroup.save", {{"name", spaced("Group")}}).value("id").toString();
        for (const QString &name : {spaced("Project"), unbroken("Project")}) {
            const QJsonObject project = call("project.create", {{"name", name}, {"timezone", "UTC"}});
            projectIDs.append(project.value("id").toString());
            call("project.group", {{"id", projectIDs.last()},
                                   {"expectedRevision", project.value("revision").toInt(1)},
                                   {"groupId", groupID}});
        }
        const QString project = projectIDs.first();
        for (const QString &name : {spaced("Collection"), unbroken("Collection")})
            collectionIDs.append(
                call("collection.create", {{"projectId", project}, {"name", name}}).value("id").toString());
        for (const QString &title : {spaced("Entry"), unbroken("Entry")}) {
            entryIDs.append(QUuid::createUuid().toString(QUuid::WithoutBraces));
            call("entry.create", {{"id", entryIDs.last()},
                                  {"collectionId", collectionIDs.first()},
                                  {"title", title},
                                  {"parentId", QJsonValue::Null},
                                  {"beforeId", QJsonValue::Null},
                                  {"placement", "backlog"}});
        }
        for (const QString &name : {spaced("Member"), unbroken("Member")})
            memberIDs.append(saveMember(
                *real->client, {.projectId = project, .name = name, .repositoryPath = repositories.path()}));
        const QJsonObject state = call("team.state", {{"memberId", memberIDs.first()}});
        conversationID = state.value("conversationId").toString();
        int titleRevision = 1;
        for (const QJsonValue &conversation : state.value("conversations").toArray())
            if (conversation.toObject().value("id").toString() == conversationID)
                titleRevision = conversation.toObject().value("titleRevision").toInt(1);
        // A title may be up to 100 characters.
        call("team.conversation.rename", {{"memberId", memberIDs.first()},
                                          {"conversationId", conversationID},
                                          {"title", unbroken("Chat", 100)},
                                          {"expectedTitleRevision", titleRevision}});
        QJsonArray prompts;
        for (const QString &text : {spaced("Prompt"), unbroken("Prompt")})
            prompts.append(
                QJsonObject{{"id", QUuid::createUuid().toString(QUuid::WithoutBraces)}, {"text", text}});
        call("team.prompts.save",
             {{"memberId", memberIDs.first()}, {"expectedRevision", 1}, {"prompts", prompts}});
        call("credential.create",
             {{"name", spaced("Connection")},
              {"access", QJsonObject{{"mode", "selected"}, {"projectIds", QJsonArray{project}}}},
              {"capabilities", QJsonArray{}}});
        await(app->refresh());
        app->switchProject(project);
        spinUntil([&] { return app->selectedProjectID() == project && app->project().has_value(); });
        await(app->team().refreshMembers());
    }

    void stop() {
        if (app)
            app->stop();
    }
};

} // namespace kelm::test
