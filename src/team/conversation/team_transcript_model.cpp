/*
 * Keeps a conversation's messages as a flat list and tells attached views about changes row by
 * row. show() resets the model when the conversation or member name differs; otherwise it removes
 * the rows that left, then walks the new messages in order and updates, moves or inserts. A
 * message's sequence number decides which row it belongs to, and data() reads the stored list
 * directly.
 */
#include "team/conversation/team_transcript_model.h"

#include <QSet>

namespace kelm {

namespace {

// The caller has already matched the sequence number. A field that should refresh a row when it
// changes has to be compared here.
bool sameContent(const TeamMessage &a, const TeamMessage &b) {
    return a.text == b.text && a.status == b.status && a.label == b.label && a.kind == b.kind &&
           a.contentRevision == b.contentRevision;
}

} // namespace

TeamTranscriptModel::TeamTranscriptModel(QObject *parent)
    : QAbstractListModel(parent) {}

QString TeamTranscriptModel::rowText(const TeamMessage &message, const QString &memberName) {
    QString who;
    if (message.kind == QLatin1String("userMessage"))
        who = QStringLiteral("You");
    else if (message.kind == QLatin1String("agentMessage"))
        who = memberName;
    else
        who = message.label.isEmpty() ? message.kind : message.label;
    return message.text.isEmpty() ? who : who + QStringLiteral(": ") + message.text;
}

int TeamTranscriptModel::rowCount(const QModelIndex &parent) const {
    // A flat list has no children, so a valid parent has no rows.
    return parent.isValid() ? 0 : int(m_messages.size());
}

QVariant TeamTranscriptModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= m_messages.size())
        return {};
    const TeamMessage &message = m_messages.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return rowText(message, m_memberName);
    case SeqRole:
        return message.seq;
    case KindRole:
        return message.kind;
    default:
        return {};
    }
}

void TeamTranscriptModel::clear() {
    if (m_messages.isEmpty() && m_conversationID.isEmpty())
        return;
    beginResetModel();
    m_messages.clear();
    m_conversationID.clear();
    endResetModel();
}

void TeamTranscriptModel::show(const QString &conversationID, const QString &memberName,
                               const QList<TeamMessage> &messages) {
    // A new member name resets as well, because the text of the agent's rows contains it.
    if (conversationID != m_conversationID || memberName != m_memberName) {
        beginResetModel();
        m_conversationID = conversationID;
        m_memberName = memberName;
        m_messages = messages;
        endResetModel();
        return;
    }
    // Rows that left first, from the end so the rows before keep their numbers.
    QSet<qint64> incoming;
    for (const TeamMessage &message : messages)
        incoming.insert(message.seq);
    // With 1, 2, 3 shown and 2, 3, 4 coming in, this removes row 0; the walk below then matches 2
    // and 3 and inserts 4 at row 2.
    for (int row = int(m_messages.size()) - 1; row >= 0; --row) {
        if (incoming.contains(m_messages.at(row).seq))
            continue;
        beginRemoveRows({}, row, row);
        m_messages.removeAt(row);
        endRemoveRows();
    }
    // Then walk both in order: a message not shown yet is inserted where it stands, a changed one updated.
    int row = 0;
    // Rows before `row` already agree with the messages walked so far, so only rows from there on
    // are searched or changed.
    for (const TeamMessage &message : messages) {
        if (row < m_messages.size() && m_messages.at(row).seq == message.seq) {
            if (!sameContent(m_messages.at(row), message)) {
                m_messages[row] = message;
                emit dataChanged(index(row), index(row));
            }
            ++row;
            continue;
        }
        bool later = false;
        for (int ahead = row + 1; ahead < m_messages.size(); ++ahead) {
            if (m_messages.at(ahead).seq == message.seq) {
                later = true;
                break;
            }
        }
        if (later) {
            // Out of order: the shown row moved; take it out and put it here.
            for (int ahead = row + 1; ahead < m_messages.size(); ++ahead) {
                if (m_messages.at(ahead).seq != message.seq)
                    continue;
                // Moves are told to views as a removal and an insertion. With 1, 2, 3 shown and 3,
                // 1, 2 coming in, row 2 is taken out and inserted at row 0, after which 1 and 2
                // match in place.
                beginRemoveRows({}, ahead, ahead);
                m_messages.removeAt(ahead);
                endRemoveRows();
                break;
            }
        }
        beginInsertRows({}, row, row);
        m_messages.insert(row, message);
        endInsertRows();
        ++row;
    }
}

} // namespace kelm
