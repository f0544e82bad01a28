// A workspace on the real core whose names are as long as people make them: 250 characters with spaces,
// 300 characters without one, each holding "&". Projects, collections, entries, members, a conversation,
// saved prompts and an agent connection carry them, so every screen has one to lay out; a build record,
// the owner's messages to both members with their replies, and Company Docs documents carry such texts too.
#pragma once

#include "model/release_build.h"
#include "named_workspace.h"

#include <gtest/gtest.h>

#include <utility>

namespace kelm::test {

struct LongNameWorkspace : NamedWorkspace {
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

    // Of each kind, the spaced name first and the unbroken one second; a conversation's title may be up to
    // 100 characters.
    static WorkspaceNames names() {
        const auto both = [](const QString &lead) { return QStringList{spaced(lead), unbroken(lead)}; };
        return {.group = spaced("Group"),
                .projects = both("Project"),
                .collections = both("Collection"),
                .entries = both("Entry"),
                .members = both("Member"),
                .conversation = unbroken("Chat", 100),
                .prompts = both("Prompt"),
                .connection = spaced("Connection")};
    }

    // The summary of the build's task.
    static QString buildSummary() { return unbroken("Summary"); }

    QString buildID;             // a build record of the first project
    QStringList documentIDs;     // in the first project's library, the spaced title first
    QStringList conversationIDs; // of each member, the one the owner wrote in

    void start(const QString &node) {
        NamedWorkspace::start(node, names());
        const QString project = projectIDs.first();

        // A task of the second collection, linked to a build whose texts run long.
        const QString taskID = QUuid::createUuid().toString(QUuid::WithoutBraces);
        const QJsonObject task = call("entry.create", {{"id", taskID},
                                                       {"collectionId", collectionIDs.last()},
                                                       {"title", spaced("Task")},
                                                       {"parentId", QJsonValue::Null},
                                                       {"beforeId", QJsonValue::Null},
                                                       {"placement", "backlog"}});
        call("entry.task", {{"id", taskID}, {"expectedRevision", task.value("revision")}, {"isTask", true}});
        ReleaseBuild build = ReleaseBuild::draft(project);
        build.version = spaced("1.0", 60);
        build.buildNumber = unbroken("42", 40);
        build.title = spaced("Build");
        build.status = QStringLiteral("available");
        build.channel = QStringLiteral("testing");
        build.sourceRevision = unbroken("abc123", 80);
        build.internalNotes = unbroken("Internal");
        ReleaseTaskLink link;
        link.entryId = taskID;
        link.summary = buildSummary();
        link.inclusion = QStringLiteral("included");
        link.changeType = QStringLiteral("changed");
        build.tasks.append(link);
        buildID = call("release.save", releaseSaveParams(build, build, {}, {})).value("id").toString();

        // Documents of the first project's library, in a folder of a long name.
        for (const QJsonValue &space : call("team.knowledge.spaces", {}).value("spaces").toArray())
            if (space.toObject().value("scope").toString() == QLatin1String("project") &&
                space.toObject().value("projectId").toString() == project) {
                const QString spaceID = space.toObject().value("id").toString();
                for (const auto &[title, folder] : {std::pair{spaced("Document"), unbroken("Folder")},
                                                    std::pair{unbroken("Document"), spaced("Folder")}})
                    documentIDs.append(call("team.knowledge.save",
                                            {{"spaceId", spaceID},
                                             {"title", title},
                                             {"folder", folder},
                                             {"body", unbroken("Body") + QStringLiteral("\n\n---\n\nEnd")}})
                                           .value("id")
                                           .toString());
            }

        // The owner writes a message without a space to each member, who answers.
        for (const QString &memberID : memberIDs) {
            const QJsonObject state = call("team.state", {{"memberId", memberID}});
            conversationIDs.append(state.value("conversationId").toString());
            call("team.send", {{"memberId", memberID},
                               {"conversationId", conversationIDs.last()},
                               {"text", unbroken("Message")}});
        }
        for (qsizetype i = 0; i < memberIDs.size(); ++i)
            EXPECT_TRUE(spinUntil(
                [&] {
                    const QJsonObject state = call("team.state", {{"memberId", memberIDs.at(i)},
                                                                  {"conversationId", conversationIDs.at(i)}});
                    for (const QJsonValue &value : state.value("messages").toArray()) {
                        const QJsonObject message = value.toObject();
                        if (message.value("kind").toString() == QLatin1String("agentMessage") &&
                            message.value("status").toString() != QLatin1String("inProgress"))
                            return true;
                    }
                    return false;
                },
                std::chrono::seconds(20)))
                << "member " << i << " did not answer the owner's message";
        await(app->refresh());
        await(app->team().refreshMembers());
    }
};

} // namespace kelm::test
