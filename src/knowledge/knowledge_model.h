// The state of the knowledge libraries; its core requests go through the Team model's client.
#pragma once

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace kelm {

class TeamModel;

class KnowledgeModel : public QObject {
    Q_OBJECT
public:
    explicit KnowledgeModel(TeamModel &team, QObject *parent = nullptr);

    TeamModel &team() const { return m_team; }
    // The document the knowledge screen shows.
    std::optional<QString> selectedDocumentID() const { return m_selectedDocumentID; }

    // Reads the document from the core and makes it the one shown; throws CoreError.
    QCoro::Task<void> openDocument(QString documentID);

signals:
    void selectionChanged();

private:
    TeamModel &m_team;
    std::optional<QString> m_selectedDocumentID;
};

} // namespace kelm
