/*
 * Turns the library's documents into grouped rows and keeps an attached view in step as the
 * documents or the selected one change. Rows hold no document, only its index in m_documents, so
 * the two lists must change together, and the lookups by row or id go through that index.
 * setDocuments groups the new list, matches its rows with the shown ones, then removes, updates
 * and inserts in that order, or resets when they cannot be matched. Selection is kept apart as an
 * id, so it survives a reload.
 */
#include "knowledge/knowledge_document_list.h"

#include "knowledge/knowledge_model.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <numeric>

namespace kelm {

QList<KnowledgeListRow> knowledgeListRows(const QList<KnowledgeDocument> &documents) {
    // One pass to bucket by folder, then only the distinct folders are sorted.
    QHash<QString, qsizetype> bucketOf;
    // `folders` and `buckets` run in parallel, and bucketOf gives the shared index. Documents in
    // folders "b", "", "b" give buckets [0, 2] and [1]; after sorting, the rows are header "",
    // document 1, header "b", documents 0 and 2.
    QList<QString> folders;
    QList<QList<qsizetype>> buckets;
    for (qsizetype index = 0; index < documents.size(); ++index) {
        const QString &folder = documents[index].folder;
        auto found = bucketOf.constFind(folder);
        if (found == bucketOf.constEnd()) {
            // The size is read before the append, so it is the index the new folder is about to
            // get.
            found = bucketOf.insert(folder, folders.size());
            folders.append(folder);
            buckets.emplace_back();
        }
        buckets[*found].append(index);
    }
    // Indices are sorted instead of the folders themselves, since moving the folders would part
    // them from their buckets.
    QList<qsizetype> order(folders.size());
    std::iota(order.begin(), order.end(), qsizetype(0));
    std::sort(order.begin(), order.end(),
              [&folders](qsizetype a, qsizetype b) { return folders[a] < folders[b]; });
    QList<KnowledgeListRow> rows;
    rows.reserve(documents.size() + folders.size());
    for (qsizetype bucket : order) {
        rows.append(KnowledgeListRow{true, folders[bucket], -1});
        for (qsizetype index : std::as_const(buckets[bucket]))
            rows.append(KnowledgeListRow{false, folders[bucket], index});
    }
    return rows;
}

// Only the shown title changes: a folder really called "Documents" keeps its own header beside the
// unnamed one, because rows and keys use the raw folder.
QString knowledgeFolderTitle(const QString &folder) {
    return folder.isEmpty() ? QStringLiteral("Documents") : folder;
}

KnowledgeDocumentList::KnowledgeDocumentList(KnowledgeModel *model, QObject *parent)
    : QAbstractListModel(parent)
    , m_model(model) {
    // Without a model the list stays empty and unconnected, though setDocuments can still fill it.
    if (!model)
        return;
    setDocuments(model->documents());
    setSelectedID(model->selected() ? std::optional<QString>(model->selected()->id) : std::nullopt);
    connect(model, &KnowledgeModel::documentsChanged, this, [this] {
        if (m_model)
            setDocuments(m_model->documents());
    });
    connect(model, &KnowledgeModel::selectedChanged, this, [this] {
        if (m_model)
            setSelectedID(m_model->selected() ? std::optional<QString>(m_model->selected()->id)
                                              : std::nullopt);
    });
}

int KnowledgeDocumentList::rowCount(const QModelIndex &parent) const {
    // A flat list has rows only under the root; answering the count for a valid parent would make
    // it look like a tree.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant KnowledgeDocumentList::data(const QModelIndex &index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const KnowledgeListRow &row = m_rows[index.row()];
    // Headers must be answered and left here, because their document index is -1 and would be out
    // of range below.
    if (row.header) {
        switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            return knowledgeFolderTitle(row.folder);
        case HeaderRole:
            return true;
        case DocumentIdRole:
        case UpdatedByRole:
            return QString();
        case SelectedRole:
            return false;
        default:
            return {};
        }
    }
    const KnowledgeDocument &document = m_documents[row.document];
    switch (role) {
    case Qt::DisplayRole:
        return document.title;
    case Qt::AccessibleTextRole:
        return document.title + QStringLiteral(", ") + document.updatedBy;
    case Qt::ToolTipRole:
        return document.title;
    case HeaderRole:
        return false;
    case DocumentIdRole:
        return document.id;
    case UpdatedByRole:
        return document.updatedBy;
    case SelectedRole:
        // With nothing selected the optional is empty and equals no id, so this is false.
        return m_selectedID == document.id;
    default:
        return {};
    }
}

Qt::ItemFlags KnowledgeDocumentList::flags(const QModelIndex &index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Headers stay enabled but cannot be selected, so a view's selection lands on documents only.
    if (m_rows[index.row()].header)
        return Qt::ItemIsEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

std::optional<KnowledgeDocument> KnowledgeDocumentList::document(int row) const {
    if (row < 0 || row >= m_rows.size() || m_rows[row].header)
        return std::nullopt;
    return m_documents[m_rows[row].document];
}

int KnowledgeDocumentList::rowOf(const QString &documentID) const {
    for (int row = 0; row < m_rows.size(); ++row) {
        if (!m_rows[row].header && m_documents[m_rows[row].document].id == documentID)
            return row;
    }
    return -1;
}

void KnowledgeDocumentList::setDocuments(const QList<KnowledgeDocument> &documents) {
    QList<KnowledgeListRow> rows = knowledgeListRows(documents);
    // This moves `rows` away, so nothing may use them after a reset; the one caller returns at
    // once.
    const auto resetTo = [&] {
        beginResetModel();
        m_documents = documents;
        m_rows = std::move(rows);
        endResetModel();
    };
    // A row is known by its folder, or its document's id, so that a list reloaded with documents added
    // or gone above the ones in sight is told to the view row by row and the view keeps its place.
    const auto key = [](const KnowledgeListRow &row, const QList<KnowledgeDocument> &in) {
        // The prefixes keep a folder and a document id with the same text from being taken for one
        // row.
        return row.header ? QStringLiteral("folder:") + row.folder
                          : QStringLiteral("document:") + in[row.document].id;
    };
    QHash<QString, qsizetype> next;
    next.reserve(rows.size());
    for (qsizetype at = 0; at < rows.size(); ++at)
        next.insert(key(rows[at], documents), at);
    // For each shown row, its position in the new list, or -1 if it went. Shown H, a, b, c against
    // new H, b, c, d gives 0, -1, 1, 2, which rises and so can be told row by row.
    QList<qsizetype> stays(m_rows.size(), -1);
    // Two new rows with the same key leave `next` shorter than `rows`; they could not be told
    // apart, so the list is reset.
    bool ordered = next.size() == rows.size();
    qsizetype last = -1;
    for (qsizetype at = 0; ordered && at < m_rows.size(); ++at) {
        stays[at] = next.value(key(m_rows[at], m_documents), -1);
        if (stays[at] >= 0) {
            ordered = stays[at] > last;
            last = stays[at];
        }
    }
    // A list with no row of the shown one, or with them reordered, is shown whole.
    if (last < 0 || !ordered) {
        // A first load and an emptied list also end here, since no shown row stays and `last` is
        // still -1.
        resetTo();
        return;
    }

    // Rows that went, in runs from the back so that the rows before them keep their numbers.
    for (qsizetype end = m_rows.size(); end > 0;) {
        if (stays[end - 1] >= 0) {
            --end;
            continue;
        }
        qsizetype begin = end - 1;
        while (begin > 0 && stays[begin - 1] < 0)
            --begin;
        // The view's range includes its last row, hence end - 1. With stays 0, -1, -1, 1 this
        // removes rows 1 to 2. m_documents is still the old list, so the remaining rows stay
        // readable meanwhile.
        beginRemoveRows(QModelIndex(), int(begin), int(end - 1));
        m_rows.remove(begin, end - begin);
        stays.remove(begin, end - begin);
        endRemoveRows();
        end = begin;
    }
    // The staying rows take the new list's documents; the changed ones are told once the new rows are in.
    QSet<QString> changed;
    for (qsizetype at = 0; at < m_rows.size(); ++at) {
        // No -1 is left in `stays` by now, and it is as long as m_rows. The comparison needs the
        // old index, so it comes before the row is overwritten.
        const KnowledgeListRow &now = rows[stays[at]];
        if (!now.header && !(m_documents[m_rows[at].document] == documents[now.document]))
            changed.insert(documents[now.document].id);
        m_rows[at] = now;
    }
    // Must follow the loop with no signal between, as the rows already hold indices into the new
    // list.
    m_documents = documents;
    // New rows, in runs where they fall among the staying ones.
    qsizetype at = 0;
    while (at < rows.size()) {
        if (at < m_rows.size() && rows[at] == m_rows[at]) {
            ++at;
            continue;
        }
        qsizetype end = at;
        // The run ends at the next staying row, or at the end of the list when none is left.
        while (end < rows.size() && !(at < m_rows.size() && rows[end] == m_rows[at]))
            ++end;
        beginInsertRows(QModelIndex(), int(at), int(end - 1));
        // Blank rows make the room and are filled before endInsertRows, so the view does not read
        // them.
        m_rows.insert(at, end - at, KnowledgeListRow{});
        std::copy(rows.cbegin() + at, rows.cbegin() + end, m_rows.begin() + at);
        endInsertRows();
        at = end;
    }
    // Told last, when row numbers are final. New rows are not in `changed`, as their insertion
    // already announced them.
    for (qsizetype row = 0; row < m_rows.size(); ++row) {
        if (!m_rows[row].header && changed.contains(m_documents[m_rows[row].document].id))
            emit dataChanged(index(int(row)), index(int(row)));
    }
}

void KnowledgeDocumentList::setSelectedID(const std::optional<QString> &documentID) {
    if (m_selectedID == documentID)
        return;
    const std::optional<QString> previous = m_selectedID;
    // Set before the signals, because a view may ask for SelectedRole while handling them.
    m_selectedID = documentID;
    for (const std::optional<QString> &id : {previous, documentID}) {
        if (!id)
            continue;
        // A selected id may not be listed; it has no row to repaint, and data() marks it once
        // setDocuments brings it in.
        const int row = rowOf(*id);
        if (row >= 0)
            emit dataChanged(index(row), index(row), {SelectedRole});
    }
}

} // namespace kelm
