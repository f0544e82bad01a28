/*
 * Converts workspace operations to their raw text and back, with rawValue() as the one place that
 * spells them.
 */
#include "model/team_conversation_key.h"

namespace kelm {

QString rawValue(TeamWorkspaceOperation operation) {
    switch (operation) {
    case TeamWorkspaceOperation::Archiving:
        return QStringLiteral("archiving");
    case TeamWorkspaceOperation::Restoring:
        return QStringLiteral("restoring");
    case TeamWorkspaceOperation::Connecting:
        return QStringLiteral("connecting");
    }
    return {};
}

void decode(const JsonValue &value, TeamWorkspaceOperation &out) {
    QString text;
    decode(value, text);
    // A new operation has to be added to this list as well as to rawValue(), or its text is
    // refused. The output is assigned only on a match.
    for (const TeamWorkspaceOperation operation :
         {TeamWorkspaceOperation::Archiving, TeamWorkspaceOperation::Restoring,
          TeamWorkspaceOperation::Connecting}) {
        if (text == rawValue(operation)) {
            out = operation;
            return;
        }
    }
    value.fail(QStringLiteral("unknown workspace operation \"%1\"").arg(text));
}

} // namespace kelm
