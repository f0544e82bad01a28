#include "collections/collection_view.h"

#include "state/app_model.h"
#include "ui/empty_state.h"
#include "collections/new_entry_sheet.h"

#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QVBoxLayout>

namespace kelm {

CollectionView::CollectionView(AppModel &model, Collection collection, bool roadmap, QWidget *parent)
    : QWidget(parent)
    , m_model(&model)
    , m_collection(std::move(collection))
    , m_roadmap(roadmap) {
    // Under the button, the pane's entries, so that what was added shows until the outline does.
    auto *actions = new QWidget;
    auto *actionsLayout = new QVBoxLayout(actions);
    actionsLayout->setContentsMargins(0, 0, 0, 0);
    actionsLayout->setSpacing(EmptyState::kSpacing);
    auto *add = new QPushButton(QStringLiteral("Add entry\u2026"), actions);
    add->setObjectName(QStringLiteral("addEntry"));
    connect(add, &QPushButton::clicked, this, &CollectionView::openNewEntry);
    actionsLayout->addWidget(add, 0, Qt::AlignHCenter);
    m_entries = new QLabel(actions);
    m_entries->setObjectName(QStringLiteral("entryList"));
    m_entries->setTextFormat(Qt::PlainText);
    m_entries->setTextInteractionFlags(Qt::TextSelectableByMouse);
    actionsLayout->addWidget(m_entries, 0, Qt::AlignHCenter);
    m_state = new EmptyState(roadmap ? QStringLiteral("map") : QStringLiteral("square.stack"),
                             m_collection.name, QString(), actions, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_state);
    connect(&model, &AppModel::snapshotChanged, this, &CollectionView::updateMessage);
    connect(&model, &AppModel::outlineChangesChanged, this, &CollectionView::updateMessage);
    updateMessage();
}

QString CollectionView::message() const {
    return m_state->message();
}

QString CollectionView::listedEntries() const {
    return m_entries->text();
}

QStringList CollectionView::entryLines(const QList<Entry> &entries, const QString &collectionID,
                                       const QString &placement) {
    QList<Entry> pane;
    for (const Entry &entry : entries) {
        if (entry.collectionId == collectionID && entry.placement == placement && !entry.deletedAt)
            pane.append(entry);
    }
    std::stable_sort(pane.begin(), pane.end(),
                     [](const Entry &a, const Entry &b) { return a.position < b.position; });
    // Parents first, each followed by its children, indented; a child whose parent is not in the pane
    // stands at the top level.
    QSet<QString> ids;
    for (const Entry &entry : pane)
        ids.insert(entry.id);
    QStringList lines;
    std::function<void(const std::optional<QString> &, int)> walk = [&](const std::optional<QString> &parent,
                                                                        int depth) {
        for (const Entry &entry : pane) {
            const bool topLevel = !entry.parentId || !ids.contains(*entry.parentId);
            if (parent ? entry.parentId != parent : !topLevel)
                continue;
            lines.append(QString(depth * 4, QLatin1Char(' ')) + entry.title);
            walk(entry.id, depth + 1);
        }
    };
    walk(std::nullopt, 0);
    return lines;
}

void CollectionView::updateMessage() {
    if (!m_model)
        return;
    const QString placement = m_roadmap ? QStringLiteral("roadmap") : QStringLiteral("backlog");
    const QStringList lines = entryLines(m_model->outlineEntries(), m_collection.id, placement);
    const qsizetype count = lines.size();
    const QString held =
        count == 1 ? QStringLiteral("It holds 1 entry.") : QStringLiteral("It holds %1 entries.").arg(count);
    m_state->setMessage((m_roadmap ? QStringLiteral("The roadmap is not yet built. ")
                                   : QStringLiteral("The outline is not yet built. ")) +
                        held);
    QStringList shown = lines.mid(0, kListedEntries);
    if (count > kListedEntries)
        shown.append(QStringLiteral("and %1 more").arg(count - kListedEntries));
    m_entries->setText(shown.join(QLatin1Char('\n')));
    m_entries->setVisible(!shown.isEmpty());
}

void CollectionView::openNewEntry() {
    if (!m_model)
        return;
    NewEntryRequest request;
    request.placement = m_roadmap ? QStringLiteral("roadmap") : QStringLiteral("backlog");
    auto *sheet = new NewEntrySheet(*m_model, m_collection, request, window());
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->open();
}

} // namespace kelm
