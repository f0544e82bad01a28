// What the owner did on the question and approval cards of the transcript, kept apart from the card
// widgets: a row scrolled far away lets its card go, and the card built again shows the same answers,
// "Write your own answer…" choices, error and running send. Answers kept here (secret ones, and those
// of a card without a conversation) live in memory only, never in drafts or on disk.
#pragma once

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <optional>

namespace kelm {

struct TeamCardState {
    bool submitting = false;
    std::optional<QString> error;
    QHash<QString, QString> localAnswers; // question id → answer
    QSet<QString> customAnswers;          // question ids

    bool operator==(const TeamCardState &) const = default;
};

class TeamCardStates : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The id of a card: its conversation ("" for the open one) and its item.
    static QString cardID(const QString &memberID, const QString &conversationID, const QString &approvalID);

    // The card's state, or the initial one.
    TeamCardState value(const QString &cardID) const { return m_states.value(cardID); }
    // Stores a card's state; the initial state takes no room.
    void set(const QString &cardID, const TeamCardState &state);
    // Forgets the cards of one conversation whose item is gone, except those still sending.
    void retain(const QString &memberID, const QString &conversationID, const QSet<QString> &approvalIDs);
    qsizetype size() const { return m_states.size(); }

    // The transcript's "Activity" groups the owner left open, by the id of cardID for the group's row:
    // a row built again (scrolled back, or the conversation opened again) opens as it was left.
    bool activityOpen(const QString &groupID) const { return m_openActivities.contains(groupID); }
    void setActivityOpen(const QString &groupID, bool open);

signals:
    void changed(const QString &cardID);

private:
    QHash<QString, TeamCardState> m_states;
    QSet<QString> m_openActivities;
};

} // namespace kelm
