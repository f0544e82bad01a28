// A workspace on the real core whose every name holds "&", as a person may type them: projects, a project
// group, collections, entries, members (and with them their Company Docs spaces), a conversation, saved
// prompts and an agent connection are named "R&D", "Ops & Infra" and "R&D chat & notes". Screens read over
// it show whether a name reaches the person as written or is taken for a keyboard mnemonic.
#pragma once

#include "named_workspace.h"

#include <QJsonDocument>
#include <QRegularExpression>

namespace kelm::test {

struct AmpersandWorkspace : NamedWorkspace {
    static QStringList names() { return {"R&D", "Ops & Infra", "R&D chat & notes"}; }

    // A text that shows one of the names otherwise than as written: with its "&" doubled, dropped for a
    // mnemonic ("RD", "Ops  Infra"), or drawn as an underline mark.
    static bool misread(const QString &text) {
        static const QRegularExpression wrong(
            QStringLiteral(R"(&&|\bR_?D\b|\bOps\s+_?\s*Infra\b|\bchat\s+_?\s*notes\b)"));
        return wrong.match(text).hasMatch();
    }

    // Projects, collections, entries and prompts one a name, "R&D" first; the members "R&D" and
    // "Ops & Infra"; the first member's conversation "R&D chat & notes"; the agent connection "R&D" for
    // the projects "R&D" and "Ops & Infra".
    static WorkspaceNames workspaceNames() {
        WorkspaceNames given;
        given.group = "R&D";
        given.projects = given.collections = given.entries = given.prompts = names();
        given.members = {"R&D", "Ops & Infra"};
        given.conversation = "R&D chat & notes";
        given.connection = "R&D";
        given.connectionProjects = 2;
        return given;
    }

    void start(const QString &node) { NamedWorkspace::start(node, workspaceNames()); }
};

} // namespace kelm::test
