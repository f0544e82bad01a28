/*
 * Keeps the state of transcript cards under one string key made of member, conversation and item
 * ids. A default state counts as absence, so set() removes the entry instead of storing it.
 * retain() finds the cards of one conversation by the key prefix that cardID() also builds, so the
 * two must keep the same layout.
 */
#include "team/model/team_card_states.h"

#include <QStringList>

namespace kelm {

namespace {

// Ids come from the core and may hold any character but this one.
constexpr QChar separator(0x1f);

QString conversationPrefix(const QString &memberID, const QString &conversationID) {
    return memberID + separator + conversationID + separator;
}

} // namespace

QString TeamCardStates::cardID(const QString &memberID, const QString &conversationID,
                               const QString &approvalID) {
    return conversationPrefix(memberID, conversationID) + approvalID;
}

void TeamCardStates::set(const QString &cardID, const TeamCardState &state) {
    const auto found = m_states.constFind(cardID);
    const TeamCardState current = found == m_states.cend() ? TeamCardState() : *found;
    // Writing an equal state emits nothing, so a listener that stores what it has just read starts
    // no loop.
    if (current == state)
        return;
    if (state == TeamCardState())
        m_states.remove(cardID);
    else
        m_states.insert(cardID, state);
    emit changed(cardID);
}

void TeamCardStates::setActivityOpen(const QString &groupID, bool open) {
    if (open)
        m_openActivities.insert(groupID);
    else
        m_openActivities.remove(groupID);
}

void TeamCardStates::retain(const QString &memberID, const QString &conversationID,
                            const QSet<QString> &approvalIDs) {
    const QString prefix = conversationPrefix(memberID, conversationID);
    // Gathered first, because removing entries during the loop would invalidate its iterator.
    QStringList gone;
    for (auto it = m_states.cbegin(); it != m_states.cend(); ++it)
        if (it.key().startsWith(prefix) && !it->submitting &&
            !approvalIDs.contains(it.key().mid(prefix.size())))
            gone.append(it.key());
    for (const QString &id : std::as_const(gone)) {
        m_states.remove(id);
        emit changed(id);
    }
}

} // namespace kelm
