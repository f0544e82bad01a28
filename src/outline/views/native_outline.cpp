#include "outline/views/native_outline.h"

#include "model/same_text.h"
#include "outline/outline_tree.h"
#include "outline/views/entry_outline_delegate.h"
#include "outline/views/entry_title_field.h"
#include "outline/views/keyboard_outline.h"
#include "outline/views/outline_accessible.h"
#include "outline/views/outline_tree_model.h"
#include "platform/defaults.h"
#include "state/app_model.h"
#include "state/record_equality.h"
#include "ui/keys/key_names.h"

#include <QDrag>
#include <QHeaderView>
#include <QJsonArray>
#include <QMimeData>
#include <QScrollBar>
#include <QVBoxLayout>

namespace kelm {

namespace {

// Room for the rows a person adds one at a time, so that each keeps the pane's shapes where they are.
constexpr qsizetype rowRoom = 64;

} // namespace

NativeOutline::NativeOutline(AppModel &model, QString collectionID, QString placement, QWidget *parent)
    : QWidget(parent)
    , m_model(&model)
    , m_collectionID(std::move(collectionID))
    , m_placement(std::move(placement)) {
    recordNote = [model = QPointer<AppModel>(&model)](const Entry &entry) {
        if (model)
            model->beginNoteDictation(entry);
    };
    m_view = new KeyboardOutline(this);
    m_tree = new OutlineTreeModel(this);
    m_delegate = new EntryOutlineDelegate(*this, this);

    m_view->setHeaderHidden(true);
    m_view->setUniformRowHeights(true);
    m_view->setIndentation(20);
    m_view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setDragEnabled(true);
    m_view->setAcceptDrops(true);
    m_view->setDropIndicatorShown(true);
    m_view->setDragDropMode(QAbstractItemView::DragDrop);
    m_view->setDefaultDropAction(Qt::MoveAction);
    applyPalette();
    m_view->setModel(m_tree);
    m_view->setItemDelegate(m_delegate);
    m_view->header()->setStretchLastSection(true);

    m_tree->displayTitle = [this](const OutlineNode &node) { return displayTitle(node); };
    m_tree->canDrop = [this](const QMimeData *mime, const OutlineNode *target) {
        return canDropEntries(mime, target);
    };
    m_tree->drop = [this](const QMimeData *mime, const OutlineNode *target, int childIndex) {
        return dropEntries(mime, target, childIndex);
    };

    const QPointer<NativeOutline> self(this);
    m_view->keyboardAction = [self](const QString &command) {
        if (self)
            self->perform(command);
    };
    m_view->didAttach = [self] {
        if (self)
            self->updateTree();
    };
    m_view->buttonPress = [self](const QModelIndex &index, const QPoint &position) {
        return self && self->onButtonPress(index, position);
    };
    m_view->isOnTitle = [self](const QModelIndex &index, const QPoint &position) {
        return self && self->onTitle(index, position);
    };
    m_view->titleClicked = [self](const QModelIndex &index, const QPoint &position) {
        if (self)
            self->onTitleClicked(index, position);
    };
    m_view->titleDragged = [self](const QModelIndex &index) {
        if (self)
            self->onTitleDragged(index);
    };
    m_view->contextMenuRequested = [self](const QPoint &position) {
        if (self)
            self->onContextMenu(position);
    };
    m_view->toolTipAt = [self](const QModelIndex &index, const QPoint &position) {
        return self ? self->toolTipAt(index, position) : QString();
    };
    applyPlacement();
    runDrag = [self](QMimeData *mime, const QPixmap &image) {
        if (!self) {
            delete mime;
            return;
        }
        auto *drag = new QDrag(self->m_view);
        drag->setMimeData(mime);
        drag->setPixmap(image);
        drag->setHotSpot(QPoint(0, image.height() / 2));
        drag->exec(Qt::MoveAction, Qt::MoveAction);
    };

    connect(m_view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &NativeOutline::onSelectionChanged);
    connect(m_view, &QTreeView::expanded, this, &NativeOutline::onExpanded);
    connect(m_view, &QTreeView::collapsed, this, &NativeOutline::onCollapsed);

    // Every change that can alter what the rows show (task runs too), the selection or a focus request;
    // queue changes of other collections pass this pane by.
    for (auto signal : {&AppModel::snapshotChanged, &AppModel::outlineFocusChanged,
                        &AppModel::selectedEntryIDChanged, &AppModel::showScheduledOutlineChanged}) {
        connect(&model, signal, this, &NativeOutline::scheduleUpdate);
    }
    connect(&model, &AppModel::collectionOutlineChanged, this, [this](const QString &collectionID) {
        if (collectionID == m_collectionID)
            scheduleUpdate();
    });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    updateTree();
}

NativeOutline::~NativeOutline() {
    // Leaving the pane keeps what was typed: the open edit goes into the queue.
    if (m_editingField && m_model)
        commitTitle(m_editingField);
    m_dismantled = true;
    delete m_view;
    m_view = nullptr;
}

QString NativeOutline::expansionKey(const QString &collectionID, const QString &placement) {
    return QStringLiteral("outline.") + collectionID + QLatin1Char('.') + placement;
}

void NativeOutline::setPane(QString collectionID, QString placement) {
    m_collectionID = std::move(collectionID);
    m_placement = std::move(placement);
    applyPlacement();
    updateTree();
}

void NativeOutline::applyPlacement() {
    const bool backlog = m_placement == QLatin1String("backlog");
    m_view->setAccessibleName(backlog ? QStringLiteral("Backlog outline")
                                      : QStringLiteral("Roadmap outline"));
    // Tab indents here, so the way on to other controls is said where a screen reader reads it.
    m_view->setAccessibleDescription(
        ui::keyName(QKeySequence(Qt::Key_Tab)) + QStringLiteral(" indents, ") +
        ui::keyName(QKeySequence(Qt::SHIFT | Qt::Key_Tab)) + QStringLiteral(" outdents; ") +
        ui::keyName(QKeySequence(Qt::CTRL | Qt::Key_Tab)) + QStringLiteral(" and ") +
        ui::keyName(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab)) +
        QStringLiteral(" move to the next and previous control."));
    // A click below the last row adds an entry to the Backlog only.
    m_view->emptySpaceAction = nullptr;
    if (backlog) {
        const QPointer<NativeOutline> self(this);
        m_view->emptySpaceAction = [self] {
            if (self)
                self->perform(QStringLiteral("append"));
        };
    }
}

void NativeOutline::applyPalette() {
    // The rows draw their selection as a rounded band (KeyboardOutline::drawRow); the style's own
    // highlight is turned off, and the background is the window's.
    QPalette colours = palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        colours.setColor(group, QPalette::Highlight, Qt::transparent);
        colours.setColor(group, QPalette::HighlightedText, colours.color(group, QPalette::Text));
        colours.setColor(group, QPalette::Base, colours.color(group, QPalette::Window));
    }
    m_view->setPalette(colours);
}

void NativeOutline::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && m_view)
        applyPalette();
}

void NativeOutline::scheduleUpdate() {
    m_updatePending = true;
    if (m_updatePosted)
        return;
    m_updatePosted = true;
    // Several changes in a row make one update; one that a command has run since finds nothing to do.
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_updatePosted = false;
            if (m_updatePending)
                updateTree();
        },
        Qt::QueuedConnection);
}

// ----- The tree update ----------------------------------------------------------------------------------

QList<const Entry *> NativeOutline::paneEntries(const QList<Entry> &outline, QList<qsizetype> &at) const {
    QList<const Entry *> entries;
    entries.reserve(outline.size());
    at.clear();
    at.reserve(outline.size());
    for (qsizetype i = 0; i < outline.size(); ++i) {
        const Entry &entry = outline[i];
        if (!entry.deletedAt && sameText(entry.collectionId, m_collectionID)) {
            entries.append(&entry);
            at.append(i);
        }
    }
    return entries;
}

bool NativeOutline::refreshesInPlace(const QList<Entry> &outline) {
    if (m_builtGeneration == 0 || !outline.isSharedWith(m_model->outlineEntries()))
        return false;
    const std::optional<QList<qsizetype>> changed = m_model->outlineChangedInPlaceSince(m_builtGeneration);
    if (!changed)
        return false;
    // Every entry stands where it stood: the built ones are found at their old indices.
    pointBuiltInto(outline);
    QList<qsizetype> rows;
    for (qsizetype index : *changed) {
        const auto found = std::lower_bound(m_builtAt.cbegin(), m_builtAt.cend(), index);
        if (found != m_builtAt.cend() && *found == index)
            rows.append(found - m_builtAt.cbegin());
    }
    m_tree->refreshEntries(m_builtEntries, rows);
    for (qsizetype row : std::as_const(rows))
        m_builtShape[row] = shapeOf(*m_builtEntries[row]);
    return true;
}

void NativeOutline::pointBuiltInto(const QList<Entry> &outline) {
    // Each built entry is the outline's start plus its index: while the outline's storage has not moved
    // (a change written in place, an insert into room kept for it) they all point where they should.
    if (outline.constData() == m_builtBase)
        return;
    const Entry **built = m_builtEntries.data();
    for (qsizetype k = 0; k < m_builtAt.size(); ++k)
        built[k] = &outline[m_builtAt[k]];
    m_builtBase = outline.constData();
}

NativeOutline::BuiltShape NativeOutline::shapeOf(const Entry &entry) {
    return BuiltShape{entry.id, entry.parentId, entry.placement, entry.position};
}

std::optional<NativeOutline::CapturedEdit> NativeOutline::captureEdit() {
    EntryTitleField *field = m_editingField;
    if (!field || field->isHidden())
        return std::nullopt;
    const QString id = field->entryID();
    const auto drafts = m_model->inlineTitleDrafts();
    if (const auto draft = drafts.constFind(id); draft != drafts.cend())
        m_model->setInlineTitleDraft(id, InlineTitleDraft{field->text(), draft->originalTitle});
    const int start = field->hasSelectedText() ? field->selectionStart() : field->cursorPosition();
    const int length = field->hasSelectedText() ? int(field->selectedText().size()) : 0;
    return CapturedEdit{id, {start, length}};
}

void NativeOutline::updateTree() {
    if (!m_model || !m_view || m_updating)
        return;
    m_updatePending = false;
    // The projected outline is shared, not copied; the pane works on pointers into it.
    const QList<Entry> outline = m_model->outlineEntries(m_placement);
    const QList<TaskRun> &runs = m_model->snapshot().runs;
    const QString key = expansionKey(m_collectionID, m_placement);
    const bool showScheduled = m_model->showScheduledOutline();
    const bool showAll = m_placement == QLatin1String("backlog") && showScheduled;
    // Most updates (a selection, a focus request, a queue change of another pane) find the very lists the
    // rows were brought up to date with, and have nothing to look at.
    const bool projected = outline.isSharedWith(m_model->outlineEntries());
    const bool sameOutline =
        m_builtGeneration != 0 ? projected && m_model->outlineGeneration() == m_builtGeneration
                               : !projected && m_updatedFrom && m_updatedFrom->outline.isSharedWith(outline);
    const bool sameInputs = m_updatedFrom && sameOutline && m_updatedFrom->runs.isSharedWith(runs) &&
                            m_updatedFrom->key == key && m_updatedFrom->showScheduled == showScheduled;
    const std::optional<CapturedEdit> captured = captureEdit();
    m_updating = true;
    bool resume = false;
    if (!sameInputs) {
        // Rows show run state: a change of the runs alone redraws every row without moving any.
        const bool runsChanged = !m_updatedFrom || m_updatedFrom->showScheduled != showScheduled ||
                                 !sameList(m_updatedFrom->runs, runs, [](const TaskRun &a, const TaskRun &b) {
                                     return a.revision == b.revision && sameText(a.entryId, b.entryId) &&
                                            sameText(a.status, b.status);
                                 });
        const bool sameRows = !runsChanged && m_tree->size() > 0 && m_loadedPreferenceKey == key;
        if (!sameRows || (!refreshesInPlace(outline) && !addsOneRowInPlace(outline, showAll))) {
            QList<qsizetype> at;
            const QList<const Entry *> entries = paneEntries(outline, at);
            // Rows that stay where they stood (a rename, a revision) change in place, and only those that
            // show something new are announced; an insert adds its row; anything else builds the tree again.
            const bool inPlace = sameRows && standsAsBuilt(entries);
            const bool added = sameRows && !inPlace && addsOneRow(entries, showAll);
            m_builtEntries = entries;
            m_builtAt = std::move(at);
            m_builtBase = outline.constData();
            if (inPlace)
                m_tree->refreshEntries(entries);
            else if (!added)
                rebuild(buildOutlineTree(entries, m_placement, showAll), runsChanged);
            // Entries that stood as built keep their shapes.
            if (!inPlace) {
                m_builtShape.clear();
                m_builtShape.reserve(entries.size() + rowRoom);
                for (const Entry *entry : entries)
                    m_builtShape.append(shapeOf(*entry));
            }
        }
        m_updatedFrom = UpdatedFrom{projected ? QList<Entry>() : outline, runs, key, showScheduled};
        m_builtSize = outline.size();
        m_builtGeneration = projected ? m_model->outlineGeneration() : 0;
        resume = captured.has_value();
    }
    syncSelection();
    if (carryOutFocusRequest(captured)) {
        m_updating = false;
        return;
    }
    // An edit whose row was taken down and built again resumes where it was; one that survived the
    // update stays open, its row revealed should the update have put it under a collapsed row.
    if (resume) {
        if (!openEditor(captured->entryID))
            beginEditing(captured->entryID, false, captured->range);
        else if (const OutlineNode *edited = m_tree->node(captured->entryID); edited && !hasRow(edited))
            reveal(edited);
    }
    m_updating = false;
}

bool NativeOutline::standsAsBuilt(const QList<const Entry *> &entries) const {
    if (entries.size() != m_builtShape.size())
        return false;
    // Both come from projections of one snapshot, whose texts share their data: most of these compare
    // one pointer.
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const Entry &a = *entries[i];
        const BuiltShape &b = m_builtShape[i];
        if (a.position != b.position || !sameText(a.id, b.id) || !sameText(a.parentId, b.parentId) ||
            !sameText(a.placement, b.placement))
            return false;
    }
    return true;
}

bool NativeOutline::addsOneRowInPlace(const QList<Entry> &outline, bool showAll) {
    if (m_builtGeneration == 0 || !m_updatedFrom || !outline.isSharedWith(m_model->outlineEntries()))
        return false;
    const qsizetype before = m_builtSize;
    if (outline.size() != before + 1)
        return false;
    const Entry &added = outline[before];
    if (added.deletedAt || !sameText(added.collectionId, m_collectionID))
        return false;
    const std::optional<QList<qsizetype>> changed = m_model->outlineChangedSince(m_builtGeneration);
    if (!changed)
        return false;
    // Entries only change where they stand or are appended: a changed one must stay in the pane or out.
    QList<qsizetype> rows;
    for (qsizetype index : *changed) {
        if (index >= before)
            continue;
        const Entry &entry = outline[index];
        const bool inPane = !entry.deletedAt && sameText(entry.collectionId, m_collectionID);
        const auto found = std::lower_bound(m_builtAt.cbegin(), m_builtAt.cend(), index);
        const bool wasInPane = found != m_builtAt.cend() && *found == index;
        if (inPane != wasInPane)
            return false;
        if (inPane)
            rows.append(found - m_builtAt.cbegin());
    }
    // The built entries are pointed into this outline again, where they stand, and the new one joins them.
    pointBuiltInto(outline);
    m_builtEntries.append(&added);
    if (!addsOneRow(m_builtEntries, showAll, &rows)) {
        m_builtEntries.removeLast();
        return false;
    }
    for (qsizetype row : std::as_const(rows))
        m_builtShape[row] = shapeOf(*m_builtEntries[row]);
    m_builtShape.append(shapeOf(added));
    m_builtAt.append(before);
    return true;
}

bool NativeOutline::addsOneRow(const QList<const Entry *> &entries, bool showAll,
                               const QList<qsizetype> *changed) {
    const qsizetype count = m_builtShape.size();
    if (entries.size() != count + 1)
        return false;
    const Entry &added = *entries.last();
    const bool context = !sameText(added.placement, m_placement);
    // An entry of the other pane is no row here: nothing below it yet needs it for orientation.
    const bool shown = !context || showAll;
    if (m_tree->node(added.id) || (added.parentId && sameText(*added.parentId, added.id)))
        return false;
    // Under a row of the pane, or at the top level; a parent that is no row yet would become one.
    OutlineNode *parent = added.parentId ? m_tree->node(*added.parentId) : nullptr;
    if (shown && added.parentId && !parent)
        return false;
    const auto standsAsBefore = [&](qsizetype i) {
        const Entry &a = *entries[i];
        const BuiltShape &b = m_builtShape[i];
        // Only the new entry's siblings are renumbered; its id is new, and no entry waited for it as its
        // parent.
        return sameText(a.id, b.id) && sameText(a.parentId, b.parentId) &&
               sameText(a.placement, b.placement) &&
               (a.position == b.position || sameText(a.parentId, added.parentId)) &&
               !sameText(a.id, added.id) && !(a.parentId && sameText(*a.parentId, added.id));
    };
    if (changed) {
        if (!std::all_of(changed->cbegin(), changed->cend(), standsAsBefore))
            return false;
        m_tree->refreshEntries(entries, *changed);
    } else {
        for (qsizetype i = 0; i < count; ++i) {
            if (!standsAsBefore(i))
                return false;
        }
        m_tree->refreshEntries(entries);
    }
    // The siblings' rows keep their order when their positions still rise along it; equal ones would be
    // ordered by list place, which the rows do not keep. Rows of siblings under a parent that is no row
    // stand among the top-level rows.
    const QList<OutlineNode *> &siblings = parent ? parent->children : m_tree->roots();
    int row = 0;
    for (qsizetype i = 0; i < siblings.size(); ++i) {
        if (i > 0 && !(siblings[i - 1]->entry.position < siblings[i]->entry.position))
            return false;
        if (siblings[i]->entry.position <= added.position)
            row = int(i) + 1;
    }
    if (!shown) {
        m_tree->addHidden();
        return true;
    }
    m_tree->addRow(added, context, parent, row);
    if (parent)
        restoreExpansion({parent}); // it may have got its first child
    return true;
}

void NativeOutline::rebuild(const OutlineTree &tree, bool refreshAll) {
    ++m_treeBuilds;
    const QString key = expansionKey(m_collectionID, m_placement);
    const bool newPane = m_loadedPreferenceKey != key;
    if (newPane) {
        m_expandedIDs.clear();
        const std::optional<QJsonArray> stored = m_model->defaults().array(key);
        bool strings = stored.has_value();
        if (stored) {
            for (const QJsonValue &value : *stored)
                strings = strings && value.isString();
        }
        if (strings) {
            for (const QJsonValue &value : *stored)
                m_expandedIDs.insert(value.toString());
        } else {
            // Nothing remembered: every top-level row starts expanded; written at the first change.
            for (qsizetype root : tree.roots)
                m_expandedIDs.insert(tree.items[root].entry->id);
        }
        m_loadedPreferenceKey = key;
    }
    if (newPane || m_tree->size() == 0) {
        const int scroll = m_view->verticalScrollBar()->value();
        m_tree->resetTree(tree);
        QList<OutlineNode *> all;
        m_tree->forEachNode([&](OutlineNode *node) { all.append(node); });
        restoreExpansion(all);
        m_view->verticalScrollBar()->setValue(scroll);
    } else {
        // Rows that stayed keep the expansion the view holds for them; only new rows and rows that got
        // their first children are looked at.
        restoreExpansion(m_tree->updateTree(tree, refreshAll));
    }
}

void NativeOutline::restoreExpansion(const QList<OutlineNode *> &nodes) {
    for (const OutlineNode *node : nodes) {
        if (node->children.isEmpty() || !m_expandedIDs.contains(node->entry.id))
            continue;
        const QModelIndex index = m_tree->indexOf(node);
        if (!m_view->isExpanded(index))
            m_view->expand(index);
    }
}

void NativeOutline::writeExpansion() {
    QStringList ids(m_expandedIDs.cbegin(), m_expandedIDs.cend());
    ids.sort();
    m_model->defaults().setValue(expansionKey(m_collectionID, m_placement), QJsonArray::fromStringList(ids));
}

// ----- Rows ---------------------------------------------------------------------------------------------

bool NativeOutline::hasRow(const OutlineNode *node) const {
    for (const OutlineNode *parent = node ? node->parent : nullptr; parent; parent = parent->parent) {
        if (!m_view->isExpanded(m_tree->indexOf(parent)))
            return false;
    }
    return node != nullptr;
}

QList<OutlineNode *> NativeOutline::visibleNodes() const {
    QList<OutlineNode *> rows;
    QList<OutlineNode *> stack(m_tree->roots().crbegin(), m_tree->roots().crend());
    while (!stack.isEmpty()) {
        OutlineNode *node = stack.takeLast();
        rows.append(node);
        if (!node->children.isEmpty() && m_view->isExpanded(m_tree->indexOf(node))) {
            for (auto child = node->children.crbegin(); child != node->children.crend(); ++child)
                stack.append(*child);
        }
    }
    return rows;
}

QList<Entry> NativeOutline::selectedEntries() const {
    if (!m_view)
        return {};
    QList<const OutlineNode *> nodes;
    for (const QModelIndex &index : m_view->selectionModel()->selectedRows()) {
        const OutlineNode *node = m_tree->node(index);
        if (node && !node->context && hasRow(node))
            nodes.append(node);
    }
    const auto path = [](const OutlineNode *node) {
        QList<int> rows;
        for (; node; node = node->parent)
            rows.prepend(node->row);
        return rows;
    };
    std::sort(nodes.begin(), nodes.end(),
              [&](const OutlineNode *a, const OutlineNode *b) { return path(a) < path(b); });
    QList<Entry> entries;
    for (const OutlineNode *node : std::as_const(nodes))
        entries.append(node->entry);
    return entries;
}

void NativeOutline::selectAlone(const OutlineNode *node) {
    const QModelIndex index = m_tree->indexOf(node);
    QItemSelectionModel *selection = m_view->selectionModel();
    selection->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // Moving the current row closes an editor on another row; an open edit elsewhere is left to end
    // by its own path.
    const EntryTitleField *field = m_editingField;
    if (!field || field->entryID() == node->entry.id)
        selection->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
}

// ----- Selection, focus requests and expansion ----------------------------------------------------------

void NativeOutline::syncSelection() {
    const std::optional<QString> selected = m_model->selectedEntryID();
    OutlineNode *node = selected ? m_tree->node(*selected) : nullptr;
    if (!node || node->context) {
        if (m_view->selectionModel()->hasSelection())
            m_view->selectionModel()->clearSelection();
    } else {
        if (m_lastSelection != selected)
            reveal(node);
        const QModelIndex index = m_tree->indexOf(node);
        if (m_selectedIDs.size() >= 2 && m_selectedIDs.contains(*selected) && m_lastSelection == selected) {
            QItemSelection rows;
            for (const QString &id : std::as_const(m_selectedIDs)) {
                const OutlineNode *member = m_tree->node(id);
                if (member && !member->context && hasRow(member))
                    rows.select(m_tree->indexOf(member), m_tree->indexOf(member));
            }
            m_view->selectionModel()->select(rows,
                                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        } else if (!(m_view->currentIndex() == index && m_view->selectionModel()->isSelected(index))) {
            m_selectedIDs = {*selected};
            selectAlone(node);
        }
    }
    m_lastSelection = m_model->selectedEntryID();
}

bool NativeOutline::carryOutFocusRequest(const std::optional<CapturedEdit> &captured) {
    const std::optional<OutlineFocusRequest> request = m_model->outlineFocus();
    if (!request || request->collectionID != m_collectionID || request->placement != m_placement ||
        m_model->consumedOutlineFocus() == request->requestID)
        return false;
    if (!m_tree->node(request->entryID) || !isVisible())
        return false; // tried again at later updates
    m_model->setConsumedOutlineFocus(request->requestID);
    std::optional<TextRange> range;
    if (captured && captured->entryID == request->entryID)
        range = captured->range;
    beginEditing(request->entryID, request->selectAll, range);
    return true;
}

void NativeOutline::reveal(const OutlineNode *node) {
    if (!m_view || !node)
        return;
    // The tree is finite and acyclic by construction; the walk still stops on a repeated node.
    QList<const OutlineNode *> ancestors;
    QSet<const OutlineNode *> seen;
    for (const OutlineNode *parent = node->parent; parent && !seen.contains(parent);
         parent = parent->parent) {
        seen.insert(parent);
        ancestors.prepend(parent);
    }
    m_revealing = true;
    bool changed = false;
    for (const OutlineNode *ancestor : std::as_const(ancestors)) {
        m_view->expand(m_tree->indexOf(ancestor));
        changed = changed || !m_expandedIDs.contains(ancestor->entry.id);
        m_expandedIDs.insert(ancestor->entry.id);
    }
    m_revealing = false;
    // The first reveal stores the set as shown; later ones only when they opened something.
    if (changed || !m_model->defaults().contains(expansionKey(m_collectionID, m_placement)))
        writeExpansion();
}

void NativeOutline::onSelectionChanged() {
    if (m_updating || !m_model)
        return;
    const QList<Entry> selected = selectedEntries();
    m_selectedIDs.clear();
    for (const Entry &entry : selected)
        m_selectedIDs.insert(entry.id);
    const std::optional<QString> first =
        selected.isEmpty() ? std::nullopt : std::optional<QString>(selected.first().id);
    m_lastSelection = first;
    m_model->setSelectedEntryID(first);
}

void NativeOutline::onExpanded(const QModelIndex &index) {
    const OutlineNode *node = m_tree->node(index);
    if (m_updating || m_revealing || !node || !m_model)
        return;
    m_expandedIDs.insert(node->entry.id);
    // Rows below that were expanded before show expanded again.
    QList<const OutlineNode *> stack(node->children.cbegin(), node->children.cend());
    while (!stack.isEmpty()) {
        const OutlineNode *next = stack.takeLast();
        if (next->children.isEmpty() || !m_expandedIDs.contains(next->entry.id))
            continue;
        if (!m_view->isExpanded(m_tree->indexOf(next)))
            m_view->expand(m_tree->indexOf(next));
        for (const OutlineNode *child : next->children)
            stack.append(child);
    }
    writeExpansion();
}

void NativeOutline::onCollapsed(const QModelIndex &index) {
    const OutlineNode *node = m_tree->node(index);
    if (m_updating || !node || !m_model)
        return;
    m_expandedIDs.remove(node->entry.id);
    writeExpansion();
    // A selected row that the collapse hid hands the selection to the collapsed row.
    const std::optional<QString> selected = m_model->selectedEntryID();
    const OutlineNode *selectedNode = selected ? m_tree->node(*selected) : nullptr;
    if (selectedNode && !hasRow(selectedNode)) {
        const std::optional<QString> moved =
            node->context ? std::nullopt : std::optional<QString>(node->entry.id);
        m_lastSelection = moved;
        m_model->setSelectedEntryID(moved);
    }
}

// ----- Starting an edit ---------------------------------------------------------------------------------

EntryTitleField *NativeOutline::openEditor(const QString &entryID) const {
    EntryTitleField *field = m_editingField;
    // A closed editor is hidden at once and deleted later.
    return field && field->entryID() == entryID && !field->isHidden() ? field : nullptr;
}

void NativeOutline::beginEditing(const QString &entryID, bool selectAll, std::optional<TextRange> selection) {
    if (!m_view || !m_model)
        return;
    OutlineNode *node = m_tree->node(entryID);
    if (!node || node->context)
        return;
    reveal(node);
    if (!hasRow(node))
        return;
    const QModelIndex index = m_tree->indexOf(node);
    // Another row's open edit ends here. During an update its draft is left for commitInlineDrafts, as
    // every end of editing that an update causes is.
    if (EntryTitleField *other = m_editingField; other && !other->isHidden() && other->entryID() != entryID) {
        if (!m_updating)
            commitTitle(other);
        endEditing();
    }
    selectAlone(node);
    m_view->scrollTo(index);

    const auto drafts = m_model->inlineTitleDrafts();
    if (!drafts.contains(entryID))
        m_model->setInlineTitleDraft(entryID, InlineTitleDraft{node->entry.title, node->entry.title});
    const QString title = m_model->inlineTitleDrafts().value(entryID).title;

    EntryTitleField *field = openEditor(entryID);
    if (!field) {
        m_createdEditor = nullptr;
        m_view->setCurrentIndex(index);
        m_view->edit(index);
        field = m_createdEditor;
        if (!field)
            return;
    }
    if (field->text() != title)
        field->setText(title);
    field->setFocus(Qt::OtherFocusReason);
    m_editingField = field;

    const int length = int(field->text().size());
    if (selection) {
        const int start = std::min(selection->start, length);
        field->setSelection(start, std::min(selection->length, length - start));
        if (selection->length == 0)
            field->setCursorPosition(start);
    } else if (selectAll) {
        field->selectAll();
    } else {
        field->deselect();
        field->setCursorPosition(length);
    }
}

void NativeOutline::editorCreated(EntryTitleField *field) {
    m_createdEditor = field;
    const QPointer<NativeOutline> self(this);
    const QPointer<EntryTitleField> guarded(field);
    connect(field, &EntryTitleField::commandRequested, this, [this, guarded](const QString &command) {
        if (guarded)
            perform(command, guarded->entryID());
    });
    connect(field, &EntryTitleField::cancelRequested, this, [this, guarded] {
        if (guarded)
            cancelEditing(guarded);
    });
    connect(field, &EntryTitleField::editingEnded, this, [this, guarded] {
        if (guarded)
            titleEditingEnded(guarded, true);
    });
    connect(field, &QLineEdit::textEdited, this, [this, guarded](const QString &text) {
        if (!guarded || !m_model)
            return;
        const QString id = guarded->entryID();
        m_model->removeQuickAddPlaceholder(id);
        const auto drafts = m_model->inlineTitleDrafts();
        if (const auto draft = drafts.constFind(id); draft != drafts.cend())
            m_model->setInlineTitleDraft(id, InlineTitleDraft{text, draft->originalTitle});
    });
    field->importList = [self, guarded](const QString &text) {
        return self && guarded && self->importList(guarded, text);
    };
}

} // namespace kelm
