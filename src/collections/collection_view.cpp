#include "collections/collection_view.h"

#include "collections/new_entry_sheet.h"
#include "outline/views/native_outline.h"
#include "state/app_model.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QSplitter>
#include <QVBoxLayout>

namespace kelm {

namespace {

QFrame *divider() {
    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    return line;
}

} // namespace

CollectionView::CollectionView(AppModel &model, Collection collection, bool roadmap, QWidget *parent)
    : QWidget(parent)
    , m_model(&model)
    , m_collection(std::move(collection))
    , m_roadmap(roadmap) {
    auto *name = new QLabel(m_collection.name);
    name->setTextFormat(Qt::PlainText);
    QFont nameFont = name->font();
    nameFont.setPointSizeF(nameFont.pointSizeF() * 1.6);
    nameFont.setWeight(QFont::DemiBold);
    name->setFont(nameFont);
    name->setObjectName(QStringLiteral("collectionName"));
    // The screen stays while its collection does, so a rename or any other change of the record comes here.
    connect(&model, &AppModel::projectsAndCollectionsChanged, this, [this, name] {
        for (const Collection &current : m_model->snapshot().collections) {
            if (current.id == m_collection.id) {
                m_collection = current;
                name->setText(current.name);
                return;
            }
        }
    });
    auto *add = new QPushButton(QStringLiteral("Add entry\u2026"));
    add->setObjectName(QStringLiteral("addEntry"));
    connect(add, &QPushButton::clicked, this,
            [this] { openNewEntry(std::nullopt, QStringLiteral("backlog")); });

    auto *header = new QHBoxLayout;
    header->setContentsMargins(24, 24, 24, 24);
    header->setSpacing(14);
    header->addWidget(name);
    header->addStretch();
    auto *steps = new QPushButton(QStringLiteral("Steps"));
    steps->setObjectName(QStringLiteral("steps"));
    connect(steps, &QPushButton::clicked, this, [this] {
        if (m_model)
            m_model->setStepsCollectionID(m_collection.id);
    });
    header->addWidget(steps);
    header->addWidget(add);

    auto *panes = new QSplitter(Qt::Horizontal);
    panes->setChildrenCollapsible(false);
    panes->addWidget(makePane(QStringLiteral("Backlog"), QStringLiteral("backlog")));
    if (m_roadmap)
        panes->addWidget(makePane(QStringLiteral("Roadmap"), QStringLiteral("roadmap")));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(header);
    layout->addWidget(divider());
    layout->addWidget(panes, 1);
}

QWidget *CollectionView::makePane(const QString &title, const QString &placement) {
    auto *pane = new QWidget;
    auto *heading = new QLabel(title);
    QFont headingFont = heading->font();
    headingFont.setWeight(QFont::DemiBold);
    heading->setFont(headingFont);
    auto *outline = new NativeOutline(*m_model, m_collection.id, placement);
    const QPointer<CollectionView> self(this);
    outline->addChild = [self](const Entry &parent) {
        if (self)
            self->openNewEntry(parent, parent.placement);
    };
    if (placement == QLatin1String("backlog"))
        m_backlog = outline;
    else
        m_roadmapOutline = outline;

    auto *layout = new QVBoxLayout(pane);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *headingRow = new QHBoxLayout;
    headingRow->setContentsMargins(16, 16, 16, 16);
    headingRow->addWidget(heading);
    headingRow->addStretch();
    layout->addLayout(headingRow);
    layout->addWidget(divider());
    layout->addWidget(outline, 1);
    pane->setMinimumWidth(placement == QLatin1String("backlog") ? 230 : 260);
    return pane;
}

NativeOutline *CollectionView::outline(const QString &placement) const {
    if (placement == QLatin1String("backlog"))
        return m_backlog;
    if (placement == QLatin1String("roadmap"))
        return m_roadmapOutline;
    return nullptr;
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

void CollectionView::openNewEntry(std::optional<Entry> parent, const QString &placement) {
    if (!m_model)
        return;
    NewEntryRequest request;
    request.parent = std::move(parent);
    request.placement = placement;
    auto *sheet = new NewEntrySheet(*m_model, m_collection, request, window());
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->open();
}

} // namespace kelm
