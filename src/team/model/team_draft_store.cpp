/*
 * Mirrors the unsent message texts and question answers of the Team model into the draft store.
 * The constructor first puts the kept drafts back into the model and then connects the model's
 * change signals to save(). save() builds the complete set of records that should exist now and
 * compares it with m_saved, so that just the differences are dropped or written. m_saved must
 * therefore match what the store was last told, and restore() fills it from the store before the
 * first save().
 */
#include "team/model/team_draft_store.h"

#include "platform/defaults.h"
#include "platform/draft_store.h"
#include "team/model/team_model.h"

#include <QJsonArray>

namespace kelm {

namespace {

const QString messageKind = QStringLiteral("message");
const QString answerKind = QStringLiteral("answer");

// A missing field, or one that is no string, reads as an empty string, which restore() treats as
// not given.
QString draftString(const QJsonObject &object, const QString &field) {
    return object.value(field).toString();
}

QJsonObject conversationJson(const TeamConversationKey &key, const QString &text) {
    return {{QStringLiteral("memberId"), key.memberID},
            {QStringLiteral("conversationId"), key.conversationID},
            {QStringLiteral("text"), text}};
}

TeamConversationKey conversationOf(const QJsonObject &object) {
    return {draftString(object, QStringLiteral("memberId")),
            draftString(object, QStringLiteral("conversationId"))};
}

TeamQuestionDraftKey answerKeyOf(const QJsonObject &object) {
    return {conversationOf(object), draftString(object, QStringLiteral("approvalId")),
            draftString(object, QStringLiteral("questionId"))};
}

// A draft's place in the store: its kind, a separator no id holds, and the ids of what it was typed for.
QString storedID(const QString &kind, const QStringList &ids) {
    // The text before the separator is the kind and the rest is the id as the store knows it;
    // split in save() takes the two apart again.
    return kind + QChar(0x1f) + ids.join(QLatin1Char('/'));
}

} // namespace

TeamDraftStore::TeamDraftStore(TeamModel &team, std::shared_ptr<DraftStore> drafts, Defaults &defaults,
                               QObject *parent)
    : QObject(parent)
    , m_team(team)
    , m_holder(std::move(drafts))
    , m_drafts(*m_holder) {
    // Runs before the signals are connected, so the edits it makes in the model do not start a
    // save halfway through.
    restore(defaults);
    connect(&team, &TeamModel::draftsChanged, this, &TeamDraftStore::save);
    connect(&team, &TeamModel::questionDraftsChanged, this, &TeamDraftStore::save);
    // A send's end, taken or refused, settles what its message keeps.
    connect(&team, &TeamModel::sendingChanged, this, &TeamDraftStore::save);
}

void TeamDraftStore::restore(Defaults &defaults) {
    QList<QJsonObject> messages;
    QList<QJsonObject> answers;
    // Records go into m_saved as they are read, also those the loops below skip; the closing
    // save() can then drop from the store what the model did not take.
    for (const QString &id : m_drafts.ids(messageKind)) {
        if (const auto kept = m_drafts.draft(messageKind, id)) {
            messages.append(*kept);
            m_saved.insert(storedID(messageKind, {id}), *kept);
        }
    }
    for (const QString &id : m_drafts.ids(answerKind)) {
        if (const auto kept = m_drafts.draft(answerKind, id)) {
            answers.append(*kept);
            m_saved.insert(storedID(answerKind, {id}), *kept);
        }
    }
    const QString legacy = legacyKey(m_drafts.workspace());
    const std::optional<QJsonObject> older = defaults.object(legacy);
    // Older drafts are appended after those of the store. The loops below let the first text for a
    // conversation win, so an older text does not replace one from the store.
    if (older) {
        for (const QJsonValue &value : older->value(QStringLiteral("messages")).toArray())
            messages.append(value.toObject());
        for (const QJsonValue &value : older->value(QStringLiteral("answers")).toArray())
            answers.append(value.toObject());
    }

    m_restoring = true;
    for (const QJsonObject &object : std::as_const(messages)) {
        const TeamConversationKey key = conversationOf(object);
        const QString text = draftString(object, QStringLiteral("text"));
        const QString entry = draftString(object, QStringLiteral("entryId"));
        // A text the owner has typed since start-up wins over the kept one.
        if (key.memberID.isEmpty() || key.conversationID.isEmpty() || (text.isEmpty() && entry.isEmpty()) ||
            !m_team.draft(key).text.isEmpty())
            continue;
        if (!text.isEmpty())
            m_team.editDraft(key, text);
        // Checked apart from the text, after it was set: a record may hold just an entry, and an
        // entry already attached to the draft stays.
        if (!entry.isEmpty() && !m_team.draft(key).entryID)
            m_team.attachEntry(std::pair{entry, draftString(object, QStringLiteral("entryTitle"))}, key);
    }
    for (const QJsonObject &object : std::as_const(answers)) {
        const TeamQuestionDraftKey key = answerKeyOf(object);
        const QString text = draftString(object, QStringLiteral("text"));
        // A question already in the model keeps its answer, which also settles duplicates between
        // the two sources: the first one taken stays.
        if (key.conversation.memberID.isEmpty() || key.conversation.conversationID.isEmpty() ||
            key.approvalID.isEmpty() || text.isEmpty() || m_team.questionDrafts().contains(key))
            continue;
        m_team.editQuestionDraft(key, text);
    }
    m_restoring = false;
    // Writes the drafts that came from the shared defaults into the store and drops the records
    // the model refused. It has to come before the flush below; if that flush fails, the older
    // copy stays and is read again at the next start.
    save();
    // Moved into the store: on the disk there before it leaves the shared defaults, once.
    if (older && m_drafts.flush())
        defaults.remove(legacy);
}

void TeamDraftStore::save() {
    if (m_restoring)
        return;
    QHash<QString, QJsonObject> now;
    // A message on its way stays kept until the core took it (a crash meanwhile must not lose it), ahead
    // of what was typed after it; once taken, only what was typed after stays.
    QHash<TeamConversationKey, QString> texts;
    const QHash<TeamConversationKey, TeamDraft> &drafts = m_team.drafts();
    for (auto it = drafts.cbegin(); it != drafts.cend(); ++it)
        texts.insert(it.key(), it->text);
    const QHash<TeamConversationKey, TeamDraft> &travelling = m_team.sentAwaitingReply();
    for (auto it = travelling.cbegin(); it != travelling.cend(); ++it) {
        const QString after = texts.value(it.key());
        // With "Hello" on its way and "more" typed since, the kept text is "Hello", a line break
        // and "more". When either is empty the two are simply joined, so no stray line break
        // appears.
        texts.insert(it.key(), after.isEmpty() || it->text.isEmpty() ? it->text + after
                                                                     : it->text + QLatin1Char('\n') + after);
    }
    // The entry a message is about is kept with it, and keeps a draft with no text yet.
    for (auto it = drafts.cbegin(); it != drafts.cend(); ++it) {
        if (it->entryID && !texts.contains(it.key()))
            texts.insert(it.key(), QString());
    }
    for (auto it = texts.cbegin(); it != texts.cend(); ++it) {
        // A message on its way may have no draft left; value() then gives a default one, and the
        // record is made from the text alone.
        const TeamDraft &draft = drafts.value(it.key());
        // No text and no entry means nothing to keep. Leaving the record out of the new set is
        // what makes the loop below drop an earlier one.
        if (it->isEmpty() && !draft.entryID)
            continue;
        QJsonObject message = conversationJson(it.key(), *it);
        if (draft.entryID) {
            message.insert(QStringLiteral("entryId"), *draft.entryID);
            message.insert(QStringLiteral("entryTitle"), draft.entryTitle.value_or(QString()));
        }
        now.insert(storedID(messageKind, {it.key().memberID + QLatin1Char('/') + it.key().conversationID}),
                   message);
    }
    const QHash<TeamQuestionDraftKey, QString> &typed = m_team.questionDrafts();
    for (auto it = typed.cbegin(); it != typed.cend(); ++it) {
        const TeamQuestionDraftKey &key = it.key();
        // An answer with no conversation has nowhere to come back to.
        if (it.value().isEmpty() || key.conversation.memberID.isEmpty() ||
            key.conversation.conversationID.isEmpty())
            continue;
        QJsonObject answer = conversationJson(key.conversation, it.value());
        answer.insert(QStringLiteral("approvalId"), key.approvalID);
        answer.insert(QStringLiteral("questionId"), key.questionID);
        now.insert(storedID(answerKind,
                            {key.conversation.memberID + QLatin1Char('/') + key.conversation.conversationID +
                             QLatin1Char('/') + key.approvalID + QLatin1Char('/') + key.questionID}),
                   answer);
    }
    // Cuts at the first separator. The kinds contain none, so the id comes back whole: "message",
    // the separator and "m1/c1" give the pair "message" and "m1/c1".
    const auto split = [](const QString &stored) {
        const qsizetype at = stored.indexOf(QChar(0x1f));
        return std::pair{stored.left(at), stored.mid(at + 1)};
    };
    for (auto it = m_saved.cbegin(); it != m_saved.cend(); ++it) {
        if (!now.contains(it.key())) {
            const auto [kind, id] = split(it.key());
            m_drafts.drop(kind, id);
        }
    }
    for (auto it = now.cbegin(); it != now.cend(); ++it) {
        // For a key not stored before, value() gives an empty object. The records built above are
        // never empty, so a new draft differs from it and is written.
        if (m_saved.value(it.key()) != it.value()) {
            const auto [kind, id] = split(it.key());
            m_drafts.keep(kind, id, it.value());
        }
    }
    // The new set becomes the base for the next comparison, once the drops and writes above have
    // used the old one.
    m_saved = std::move(now);
}

} // namespace kelm
