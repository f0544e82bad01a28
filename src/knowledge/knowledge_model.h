// The state of the knowledge libraries and the only caller of the core's "team.knowledge." methods:
// the catalogue, the current space, the search and its pages, and the selected document. Replies of
// superseded searches and selection reads are dropped by generation counters.
#pragma once

#include "model/knowledge_records.h"
#include "model/project.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace kelm {

class Defaults;
class TeamModel;

class KnowledgeModel : public QObject {
    Q_OBJECT
public:
    // Sends a full method name and its parameters; returns the reply's result as JSON, throws on failure.
    using Request = std::function<QCoro::Task<QByteArray>(QString method, QJsonObject params)>;

    static constexpr int kPageSize = 50;

    explicit KnowledgeModel(Request request, QObject *parent = nullptr);
    // Over the Team model's core client.
    explicit KnowledgeModel(TeamModel &team, QObject *parent = nullptr);

    // The transport built over a Team model: a reply that is JSON but no object reads as {}.
    static Request teamRequest(TeamModel &team);

    const QList<KnowledgeSpace> &spaces() const { return m_spaces; }
    const QList<KnowledgeMember> &members() const { return m_members; }
    const QList<Project> &projects() const { return m_projects; }
    const QList<ProjectGroup> &projectGroups() const { return m_projectGroups; }
    const QList<KnowledgeDocument> &documents() const { return m_documents; }
    const std::optional<KnowledgeDocument> &selected() const { return m_selected; }
    const std::optional<QString> &spaceID() const { return m_spaceID; }
    const QString &query() const { return m_query; }
    bool deleted() const { return m_deleted; }
    const std::optional<QString> &error() const { return m_error; }
    bool loading() const { return m_loading; }
    std::optional<qint64> nextOffset() const { return m_nextOffset; }

    // The current space's record, if it is listed.
    std::optional<KnowledgeSpace> space() const;

    // Keeps the current space under `key` in `defaults` from now on, and starts from the space kept there
    // when the refresh must choose one and that space is still listed.
    void rememberSpace(Defaults &defaults, QString key);

    void setSpaceID(std::optional<QString> id);
    void setQuery(const QString &query);
    void setDeleted(bool deleted);
    void setSelected(std::optional<KnowledgeDocument> document);
    void setError(std::optional<QString> error);

    // "team.knowledge." + method through the transport; failures pass on.
    QCoro::Task<QByteArray> call(QString method, QJsonObject params);

    // These record their failures in error() and never throw.
    QCoro::Task<void> refresh(std::optional<QString> initialMemberID = std::nullopt);
    QCoro::Task<void> search(bool more);
    QCoro::Task<void> select(KnowledgeDocument document);
    QCoro::Task<void> trashOrRestore(KnowledgeDocument document);
    QCoro::Task<void> createOrganization();
    // The workspace's projects as they are now: when they differ from the catalogue's by id, name or
    // group (a project deleted, renamed or moved), the catalogue is loaded again, and a space that went
    // with its project gives way as on a refresh. Nothing happens before the first refresh.
    QCoro::Task<void> followProjects(QList<Project> projects, QList<ProjectGroup> groups);
    // These throw their failures to the caller and leave error() alone.
    // What a sheet that asked for one of them shows when its library has closed in the meantime.
    static QString closedText() { return QStringLiteral("The library is no longer open."); }
    QCoro::Task<void> save(KnowledgeDraft draft);
    QCoro::Task<void> configure(KnowledgeSpace space, QString name, QList<KnowledgeGrant> grants);
    QCoro::Task<void> openDocument(QString documentID);

signals:
    void catalogueChanged();
    void documentsChanged();
    void selectedChanged();
    void spaceIDChanged();
    void queryChanged();
    void deletedChanged();
    void errorChanged();
    void loadingChanged();
    void nextOffsetChanged();

private:
    template <class T> struct Fetched {
        std::optional<T> value;
        std::optional<QString> failure;
    };
    // A call whose failure, the core's or the decoder's, comes back as text. A reply `wanted` no longer
    // wants is left undecoded, with neither a value nor a failure.
    template <class T>
    QCoro::Task<Fetched<T>> fetch(QString method, QJsonObject params, std::function<bool()> wanted = {});

    QString identity() const;
    void adoptCatalogue(KnowledgeCatalogue catalogue);
    void setDocuments(QList<KnowledgeDocument> documents);
    void setLoading(bool loading);
    void setNextOffset(std::optional<qint64> offset);

    Request m_request;
    Defaults *m_memory = nullptr;
    QString m_memoryKey;
    QList<KnowledgeSpace> m_spaces;
    QList<KnowledgeMember> m_members;
    QList<Project> m_projects;
    QList<ProjectGroup> m_projectGroups;
    QList<KnowledgeDocument> m_documents;
    std::optional<KnowledgeDocument> m_selected;
    std::optional<QString> m_spaceID;
    QString m_query;
    bool m_deleted = false;
    std::optional<QString> m_error;
    bool m_loading = false;
    std::optional<qint64> m_nextOffset;
    qint64 m_generation = 0;
    qint64 m_documentGeneration = 0;
    qint64 m_followGeneration = 0;
    bool m_catalogueLoaded = false;
    std::optional<QString> m_searchIdentity;
};

} // namespace kelm
