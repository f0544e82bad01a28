// The revision history of one knowledge document, fifty revisions a page, and a reader for any of them.
// It changes nothing: restoring an old revision is not offered here.
#pragma once

#include "knowledge/knowledge_model.h"
#include "model/knowledge_records.h"

#include <QDialog>
#include <QPointer>
#include <QSet>

#include <optional>

class QListView;
class QPushButton;
class QStandardItemModel;

namespace kelm {

class InlineError;
class KnowledgeModel;
class TeamMarkdownView;

class KnowledgeHistorySheet : public QDialog {
    Q_OBJECT
public:
    KnowledgeHistorySheet(KnowledgeModel &model, KnowledgeDocument document, QWidget *parent = nullptr);

    // The two lines of a revision's button.
    static QString revisionTitle(const KnowledgeRevision &revision);
    static QString revisionDetail(const KnowledgeRevision &revision);
    static QString placeholderText() { return QStringLiteral("Select a revision to read it."); }

    const QList<KnowledgeRevision> &revisions() const { return m_revisions; }
    std::optional<qint64> nextOffset() const { return m_nextOffset; }
    const std::optional<KnowledgeDocument> &preview() const { return m_preview; }
    std::optional<QString> error() const { return m_error; }
    QListView *revisionList() const { return m_list; }
    QPushButton *loadMoreButton() const { return m_loadMore; }
    TeamMarkdownView *reader() const { return m_reader; }

    // Loads the page at `offset` and appends it; an offset already being loaded is not asked for again.
    QCoro::Task<void> load(qint64 offset);
    void loadMore();
    void read(qint64 revision);

private:
    QCoro::Task<void> runRead(qint64 revision);
    void sync();

    QPointer<KnowledgeModel> m_model;
    KnowledgeDocument m_document;
    QList<KnowledgeRevision> m_revisions;
    QSet<qint64> m_listed;
    QSet<qint64> m_loadingOffsets;
    std::optional<qint64> m_nextOffset;
    std::optional<KnowledgeDocument> m_preview;
    std::optional<QString> m_error;
    QStandardItemModel *m_items;
    QListView *m_list;
    QPushButton *m_loadMore;
    TeamMarkdownView *m_reader;
    InlineError *m_errorLine;
};

} // namespace kelm
