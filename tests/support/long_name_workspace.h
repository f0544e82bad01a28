// A workspace on the real core whose names are as long as people make them: 250 characters with spaces,
// 300 characters without one, each holding "&". Projects, collections, entries, members, a conversation,
// saved prompts and an agent connection carry them, so every screen has one to lay out.
#pragma once

#include "named_workspace.h"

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

    void start(const QString &node) { NamedWorkspace::start(node, names()); }
};

} // namespace kelm::test
