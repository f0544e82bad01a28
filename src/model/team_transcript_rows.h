// The chat rows of one conversation as the transcript lays them out, each with an id of its own and a
// version that changes whenever what the row shows does. A snapshot that only grows at the end works
// out only its new rows. Plain values throughout, so a long conversation's first pass can run on a
// worker thread and be handed to the screen whole.
#pragma once

#include "model/team_chat_row.h"
#include "model/team_records.h"

#include <QHash>
#include <QList>
#include <QString>

#include <vector>

namespace kelm {

struct TranscriptRowKey {
    QString id;
    // Changes whenever the row's content does.
    QString version;

    bool operator==(const TranscriptRowKey &) const = default;
};

class TeamTranscriptRows {
public:
    // Brings the rows up to `messages`, the member's name being part of what rows show; returns how
    // many leading rows kept both their id and version.
    qsizetype update(const QList<TeamMessage> &messages, const QString &memberName);

    const QList<TeamChatRow> &rows() const { return m_builder.rows(); }
    const QList<TranscriptRowKey> &keys() const { return m_keys; }
    // The row of a key's id, or -1.
    qsizetype indexOf(const QString &id) const { return m_index.value(id, -1); }
    // Stands for all keys in order: equal keys give equal hashes.
    size_t contentHash() const { return m_hashes.empty() ? 0 : m_hashes.back(); }
    // teamMessagesReadHash of the last messages, worked out only for those that changed.
    size_t readHash() const { return m_readHashes.empty() ? 0 : m_readHashes.back(); }

private:
    TeamChatRowBuilder m_builder;
    QString m_memberName;
    QList<TranscriptRowKey> m_keys;
    std::vector<size_t> m_hashes; // of the keys up to and including each
    QHash<QString, qsizetype> m_index;
    std::vector<size_t> m_readHashes; // of the messages up to and including each
};

// Stands for each message's sequence number, revisions and status, in order: what decides whether the
// shown replies need reporting read again.
size_t teamMessagesReadHash(const QList<TeamMessage> &messages);

} // namespace kelm
