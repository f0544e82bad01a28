#include "model/team_transcript_rows.h"

namespace kelm {

namespace {

// A version is a hash of what a row's widgets show: cheap to compare, and a long transcript builds no
// text for it.
size_t messageVersion(size_t seed, const TeamMessage &message) {
    return qHashMulti(seed, message.seq, message.contentRevision.value_or(0), message.status, message.kind,
                      message.text, message.label, message.questions.value_or(QString()),
                      message.attachments ? message.attachments->size() : 0);
}

QString chatRowVersion(const TeamChatRow &row, const QString &memberName) {
    size_t hash = qHashMulti(0, memberName, row.durationSeconds.value_or(-1));
    for (const TeamMessage &message : row.messages)
        hash = messageVersion(hash, message);
    return QString::number(hash, 36);
}

size_t messageReadHash(size_t seed, const TeamMessage &message) {
    return qHashMulti(seed, message.seq, message.contentRevision.value_or(0),
                      message.readRevision.value_or(0), message.status);
}

} // namespace

size_t teamMessagesReadHash(const QList<TeamMessage> &messages) {
    size_t hash = 0;
    for (const TeamMessage &message : messages)
        hash = messageReadHash(hash, message);
    return hash;
}

qsizetype TeamTranscriptRows::update(const QList<TeamMessage> &messages, const QString &memberName) {
    const QList<TeamChatRow> &rows = m_builder.update(messages);
    const auto keptMessages = static_cast<size_t>(std::min(m_builder.keptMessages(), messages.size()));
    m_readHashes.resize(std::min(keptMessages, m_readHashes.size()));
    for (qsizetype i = static_cast<qsizetype>(m_readHashes.size()); i < messages.size(); ++i)
        m_readHashes.push_back(messageReadHash(m_readHashes.empty() ? 0 : m_readHashes.back(), messages[i]));
    // Rows the builder kept are the same rows, so their keys stand while the member's name does.
    const qsizetype kept = memberName == m_memberName ? std::min(m_builder.keptRows(), m_keys.size()) : 0;
    m_memberName = memberName;
    for (qsizetype i = kept; i < m_keys.size(); ++i)
        m_index.remove(m_keys[i].id);
    const QList<TranscriptRowKey> previous = m_keys.mid(kept);
    m_keys.resize(kept);
    m_hashes.resize(static_cast<size_t>(kept));
    m_keys.reserve(rows.size());
    m_index.reserve(rows.size());
    for (qsizetype i = kept; i < rows.size(); ++i) {
        // A faulty core's repeated sequence number still gets a row of its own.
        QString id = rows[i].id;
        for (int n = 1; m_index.contains(id); ++n)
            id = rows[i].id + QStringLiteral("#%1").arg(n);
        m_index.insert(id, i);
        TranscriptRowKey key{std::move(id), chatRowVersion(rows[i], memberName)};
        m_hashes.push_back(qHashMulti(m_hashes.empty() ? 0 : m_hashes.back(), key.id, key.version));
        m_keys.append(std::move(key));
    }
    qsizetype unchanged = kept;
    while (unchanged - kept < previous.size() && unchanged < m_keys.size() &&
           m_keys[unchanged] == previous[unchanged - kept])
        ++unchanged;
    return unchanged;
}

} // namespace kelm
