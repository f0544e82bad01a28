// The document list of the library screen as one flat item model: a header row per folder (in plain
// string order, so the empty folder first and "Zeta" before "alpha") followed by that folder's
// documents in listed order. A new list is told row by row: rows that went are removed and new ones
// inserted where they fall; a list sharing no row with it, or reordering them, resets it.
#pragma once

#include "model/knowledge_records.h"

#include <QAbstractListModel>
#include <QList>
#include <QPointer>
#include <QString>

namespace kelm {

class KnowledgeModel;

// One row of the grouped list: a folder's header, or the document at `document` in the listed order.
struct KnowledgeListRow {
    bool header = false;
    QString folder;
    qsizetype document = -1;

    bool operator==(const KnowledgeListRow &) const = default;
};

// The grouped rows of `documents`.
QList<KnowledgeListRow> knowledgeListRows(const QList<KnowledgeDocument> &documents);

// What a header shows for a folder.
QString knowledgeFolderTitle(const QString &folder);

class KnowledgeDocumentList : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        HeaderRole = Qt::UserRole + 1, // bool
        DocumentIdRole,                // QString; empty on a header
        UpdatedByRole,                 // QString
        SelectedRole,                  // bool: the model's selected document
    };

    explicit KnowledgeDocumentList(KnowledgeModel *model, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // The document of a row; none for a header or a row out of range.
    std::optional<KnowledgeDocument> document(int row) const;
    // The row of the document with that id, or -1.
    int rowOf(const QString &documentID) const;

    // Takes a new listed state, row by row while the rows that stay keep their order; resets otherwise.
    void setDocuments(const QList<KnowledgeDocument> &documents);
    void setSelectedID(const std::optional<QString> &documentID);

private:
    QPointer<KnowledgeModel> m_model;
    QList<KnowledgeDocument> m_documents;
    QList<KnowledgeListRow> m_rows;
    std::optional<QString> m_selectedID;
};

} // namespace kelm
