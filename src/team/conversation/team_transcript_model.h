// The open conversation's messages as list rows, one a message, updated in place as the conversation grows:
// rows are followed by their sequence number, so a refresh inserts, removes and changes only what differs.
// The plain-text transcript reads it until the drawn transcript takes its place.
#pragma once

#include "model/team_records.h"

#include <QAbstractListModel>

namespace kelm {

class TeamTranscriptModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { SeqRole = Qt::UserRole + 1, KindRole };

    explicit TeamTranscriptModel(QObject *parent = nullptr);

    // A new conversation replaces every row; the same one is diffed by sequence number.
    void show(const QString &conversationID, const QString &memberName, const QList<TeamMessage> &messages);
    void clear();

    const QList<TeamMessage> &messages() const { return m_messages; }
    // "You", the member's name or the item's label, a colon and the text.
    static QString rowText(const TeamMessage &message, const QString &memberName);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    QString m_conversationID;
    QString m_memberName;
    QList<TeamMessage> m_messages;
};

} // namespace kelm
