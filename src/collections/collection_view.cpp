#include "collections/collection_view.h"

#include "app/app_model.h"
#include "app/empty_state.h"
#include "collections/new_entry_sheet.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace kelm {

CollectionView::CollectionView(AppModel &model, Collection collection, bool roadmap, QWidget *parent)
    : QWidget(parent)
    , m_model(&model)
    , m_collection(std::move(collection))
    , m_roadmap(roadmap) {
    auto *add = new QPushButton(QStringLiteral("Add entry\u2026"));
    add->setObjectName(QStringLiteral("addEntry"));
    connect(add, &QPushButton::clicked, this, &CollectionView::openNewEntry);
    m_state = new EmptyState(roadmap ? QStringLiteral("map") : QStringLiteral("square.stack"),
                             m_collection.name, QString(), add, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_state);
    connect(&model, &AppModel::snapshotChanged, this, &CollectionView::updateMessage);
    updateMessage();
}

QString CollectionView::message() const {
    return m_state->message();
}

void CollectionView::updateMessage() {
    if (!m_model)
        return;
    qsizetype count = 0;
    for (const Entry &entry : m_model->snapshot().entries) {
        if (entry.collectionId == m_collection.id && !entry.deletedAt)
            ++count;
    }
    const QString held =
        count == 1 ? QStringLiteral("It holds 1 entry.") : QStringLiteral("It holds %1 entries.").arg(count);
    m_state->setMessage((m_roadmap ? QStringLiteral("The roadmap is not yet built. ")
                                   : QStringLiteral("The outline is not yet built. ")) +
                        held);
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
