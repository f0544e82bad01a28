#include "team/model/team_draft_store.h"

#include "platform/defaults.h"
#include "team/model/team_model.h"

#include <QJsonArray>

#include <algorithm>

namespace kelm {

namespace {

const QString draftMessagesField = QStringLiteral("messages");
const QString draftAnswersField = QStringLiteral("answers");

QString draftString(const QJsonObject &object, const QString &field) {
    return object.value(field).toString();
}

QJsonObject draftConversationJson(const TeamConversationKey &key, const QString &text) {
    return {{QStringLiteral("memberId"), key.memberID},
            {QStringLiteral("conversationId"), key.conversationID},
            {QStringLiteral("text"), text}};
}

// Saved in a stable order, so an unchanged set of drafts compares equal to the one last written.
bool draftJsonBefore(const QJsonValue &a, const QJsonValue &b) {
    const QJsonObject left = a.toObject();
    const QJsonObject right = b.toObject();
    for (const QString &field : {QStringLiteral("memberId"), QStringLiteral("conversationId"),
                                 QStringLiteral("approvalId"), QStringLiteral("questionId")}) {
        const QString x = draftString(left, field);
        const QString y = draftString(right, field);
        if (x != y)
            return x < y;
    }
    return false;
}

QJsonArray draftSorted(const QJsonArray &array) {
    QList<QJsonValue> values(array.begin(), array.end());
    std::sort(values.begin(), values.end(), draftJsonBefore);
    QJsonArray out;
    for (const QJsonValue &value : values)
        out.append(value);
    return out;
}

} // namespace

TeamDraftStore::TeamDraftStore(TeamModel &team, Defaults &defaults, const QString &workspace, QObject *parent)
    : QObject(parent)
    , m_team(team)
    , m_defaults(defaults)
    , m_key(QStringLiteral("team.drafts.") + workspace) {
    restore();
    connect(&team, &TeamModel::draftsChanged, this, &TeamDraftStore::save);
    connect(&team, &TeamModel::questionDraftsChanged, this, &TeamDraftStore::save);
}

void TeamDraftStore::restore() {
    const std::optional<QJsonObject> saved = m_defaults.object(m_key);
    if (!saved)
        return;
    m_restoring = true;
    for (const QJsonValue &value : saved->value(draftMessagesField).toArray()) {
        const QJsonObject object = value.toObject();
        const TeamConversationKey key{draftString(object, QStringLiteral("memberId")),
                                      draftString(object, QStringLiteral("conversationId"))};
        const QString text = draftString(object, QStringLiteral("text"));
        // A text the owner has typed since start-up wins over the saved one.
        if (key.memberID.isEmpty() || key.conversationID.isEmpty() || text.isEmpty() ||
            !m_team.draft(key).text.isEmpty())
            continue;
        m_team.editDraft(key, text);
    }
    for (const QJsonValue &value : saved->value(draftAnswersField).toArray()) {
        const QJsonObject object = value.toObject();
        const TeamQuestionDraftKey key{{draftString(object, QStringLiteral("memberId")),
                                        draftString(object, QStringLiteral("conversationId"))},
                                       draftString(object, QStringLiteral("approvalId")),
                                       draftString(object, QStringLiteral("questionId"))};
        const QString text = draftString(object, QStringLiteral("text"));
        if (key.conversation.memberID.isEmpty() || key.conversation.conversationID.isEmpty() ||
            key.approvalID.isEmpty() || text.isEmpty() || m_team.questionDrafts().contains(key))
            continue;
        m_team.editQuestionDraft(key, text);
    }
    m_restoring = false;
    m_saved = *saved;
    save();
}

void TeamDraftStore::save() {
    if (m_restoring)
        return;
    QJsonArray messages;
    const QHash<TeamConversationKey, TeamDraft> &drafts = m_team.drafts();
    for (auto it = drafts.cbegin(); it != drafts.cend(); ++it) {
        if (!it->text.isEmpty())
            messages.append(draftConversationJson(it.key(), it->text));
    }
    QJsonArray answers;
    const QHash<TeamQuestionDraftKey, QString> &typed = m_team.questionDrafts();
    for (auto it = typed.cbegin(); it != typed.cend(); ++it) {
        // An answer with no conversation has nowhere to come back to.
        if (it.value().isEmpty() || it.key().conversation.memberID.isEmpty() ||
            it.key().conversation.conversationID.isEmpty())
            continue;
        QJsonObject answer = draftConversationJson(it.key().conversation, it.value());
        answer.insert(QStringLiteral("approvalId"), it.key().approvalID);
        answer.insert(QStringLiteral("questionId"), it.key().questionID);
        answers.append(answer);
    }
    QJsonObject record;
    if (!messages.isEmpty())
        record.insert(draftMessagesField, draftSorted(messages));
    if (!answers.isEmpty())
        record.insert(draftAnswersField, draftSorted(answers));
    if (record == m_saved)
        return;
    m_saved = record;
    if (record.isEmpty())
        m_defaults.remove(m_key);
    else
        m_defaults.setValue(m_key, record);
}

} // namespace kelm
