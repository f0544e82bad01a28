// The one transient notice through which the composer operations report their outcome.
#pragma once

#include "model/team_conversation_target.h"

#include <QString>
#include <QUuid>

namespace kelm {

struct TeamComposerNotice {
    QUuid id = QUuid::createUuid();
    TeamConversationTarget target;
    QString message;
    bool isError = false; // an error stays until replaced or cleared

    bool operator==(const TeamComposerNotice &) const = default;
};

} // namespace kelm
