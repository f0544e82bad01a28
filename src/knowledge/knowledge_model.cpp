#include "knowledge/knowledge_model.h"

#include "core/core_calling.h"
#include "team/model/team_model.h"

#include <QJsonObject>
#include <QPointer>

namespace kelm {

KnowledgeModel::KnowledgeModel(TeamModel &team, QObject *parent)
    : QObject(parent)
    , m_team(team) {}

QCoro::Task<void> KnowledgeModel::openDocument(QString documentID) {
    const QPointer<KnowledgeModel> self(this);
    const std::shared_ptr<CoreCalling> client = m_team.sharedClient();
    QJsonObject params;
    params.insert(QString::fromUtf8("id"), documentID);
    co_await client->call(QString::fromUtf8("team.knowledge.read"), params);
    if (!self)
        co_return;
    m_selectedDocumentID = documentID;
    emit selectionChanged();
}

} // namespace kelm
