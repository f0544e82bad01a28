// What a pane's rows show and offer: titles, badges and action buttons, the context menu, and the drags
// and drops of entries.
#include "outline/views/native_outline.h"

#include "outline/outline_drop.h"
#include "outline/views/entry_outline_delegate.h"
#include "outline/views/entry_title_field.h"
#include "outline/views/keyboard_outline.h"
#include "outline/views/outline_tree_model.h"
#include "platform/pasteboard_types.h"
#include "state/app_model.h"
#include "ui/keys/key_names.h"
#include "ui/text/as_written.h"
#include "ui/text/elided_label.h"

#include <QApplication>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPixmap>

namespace kelm {

namespace {

// runRowButton() answers this command through the recordNote callback; other commands go to
// perform().
const QString recordNoteCommand = QStringLiteral("recordNote");

// "waiting for review" -> "Waiting For Review".
QString capitalised(const QString &text) {
    QStringList words = text.split(QLatin1Char(' '));
    for (QString &word : words) {
        // Two spaces in a row split into an empty word. Leaving it empty keeps the spacing when
        // the words are joined again.
        if (!word.isEmpty())
            word = word.left(1).toUpper() + word.mid(1).toLower();
    }
    return words.join(QLatin1Char(' '));
}

} // namespace

// ----- Row content --------------------------------------------------------------------------------------

QString NativeOutline::displayTitle(const OutlineNode &node) const {
    // A title still being edited wins over the stored one, so callers such as the drag image show
    // what was typed before it is committed.
    if (m_model) {
        const auto &drafts = m_model->inlineTitleDrafts();
        if (const auto draft = drafts.constFind(node.entry.id); draft != drafts.cend())
            return draft->title;
    }
    return node.entry.title;
}

// The first run in the snapshot that belongs to the entry decides the badge, and later runs of the
// same entry are not looked at. Without a model or a run the placement decides, and a placement
// other than "roadmap" reads "Context".
QString NativeOutline::contextBadge(const OutlineNode &node) const {
    if (m_model) {
        for (const TaskRun &run : m_model->snapshot().runs) {
            if (run.entryId == node.entry.id)
                return capitalised(run.status);
        }
    }
    return node.entry.placement == QLatin1String("roadmap") ? QStringLiteral("Scheduled")
                                                            : QStringLiteral("Context");
}

// The list order is the order the buttons are handed out in. Without `withState` the model isn't
// asked about the entry: "Mark as task" then counts as enabled and "Record note" as disabled, so
// callers that act on a button must pass true, as pressRowButton() does.
QList<OutlineRowButton> NativeOutline::rowButtons(const OutlineNode &node, bool withState) const {
    const Entry &entry = node.entry;
    const bool accepted = entry.suggestion == QLatin1String("accepted");
    QList<OutlineRowButton> buttons;
    // A context row offers nothing: commands pass context entries by.
    if (node.context || !m_model)
        return buttons;
    // Five is the longest list, that of an accepted entry that isn't a task: details, note, task,
    // milestone and queue. An entry whose suggestion isn't accepted gets the first two.
    buttons.reserve(5);
    buttons.append({QStringLiteral("details"), QStringLiteral("Details"), QStringLiteral("info.circle"), true,
                    QStringLiteral("Details")});
    buttons.append({recordNoteCommand, QStringLiteral("Record note"), QStringLiteral("mic"),
                    withState && recordNote && m_model->snapshot().agentAccess,
                    QStringLiteral("Record note")});
    if (!entry.isTask && accepted) {
        // An entry that can't become a task keeps its button, disabled, so that the tooltip can
        // give the reason.
        const bool enabled = !withState || m_model->canMarkAsTask(entry);
        buttons.append({QStringLiteral("task"), QStringLiteral("Mark as task"), QString(), enabled,
                        enabled
                            ? QStringLiteral("Mark as task")
                            : QStringLiteral("Task boundaries require an accepted, unstarted subtree in one "
                                             "pane with no other tasks.")});
    }
    if (accepted) {
        const QString milestone =
            entry.isMilestone() ? QStringLiteral("Edit milestone") : QStringLiteral("Mark as milestone");
        buttons.append({QStringLiteral("milestone"), milestone, QStringLiteral("flag"), true, milestone});
        buttons.append({QStringLiteral("queue"), QStringLiteral("Add to session"),
                        QStringLiteral("person.crop.circle.badge.plus"), true,
                        QStringLiteral("Add to session")});
    }
    return buttons;
}

// Reads the selection from the view; the overload below takes it from a caller that already knows
// it.
bool NativeOutline::showsActions(const QModelIndex &index) const {
    return index.isValid() && showsActions(index, m_view->selectionModel()->isSelected(index));
}

bool NativeOutline::showsActions(const QModelIndex &index, bool selected) const {
    return index.isValid() && (selected || QModelIndex(m_view->hoveredIndex()) == index);
}

// Returns whether the press landed on a button, not whether a command ran. The row is laid out
// with its buttons and showsActions() isn't asked, so that question is left to the caller.
bool NativeOutline::onButtonPress(const QModelIndex &index, const QPoint &position) {
    const OutlineNode *node = m_tree->node(index);
    if (!node || !m_model)
        return false;
    const OutlineRowLayout row = m_delegate->layout(m_view->visualRect(index), *node, true);
    for (const OutlineRowLayout::Button &button : row.buttons) {
        if (!button.rect.contains(position))
            continue;
        // A disabled button runs nothing but still counts as hit, so the press is reported as used
        // up.
        if (button.button.enabled)
            runRowButton(node->entry.id, button.button.command);
        return true;
    }
    return false;
}

// Presses by command instead of by position, which is how the accessible buttons get here. Unlike
// onButtonPress(), it returns true only when the command was run: an unknown or disabled button
// gives false.
bool NativeOutline::pressRowButton(const QString &entryID, const QString &command) {
    const OutlineNode *node = m_tree->node(entryID);
    if (!node || !m_model)
        return false;
    for (const OutlineRowButton &button : rowButtons(*node, true)) {
        if (button.command != command)
            continue;
        if (!button.enabled)
            return false;
        runRowButton(entryID, command);
        return true;
    }
    return false;
}

// Expects a model and an enabled button; both callers check these first, and m_model is used here
// without a test.
void NativeOutline::runRowButton(const QString &entryID, const QString &command) {
    if (command == recordNoteCommand) {
        // Looked up afresh: a row whose entry has gone since it was built does nothing.
        for (const Entry &entry : m_model->outlineEntries()) {
            if (entry.id == entryID && !entry.deletedAt && recordNote) {
                recordNote(entry);
                break;
            }
        }
    } else {
        perform(command, entryID);
    }
}

// The layout is taken without action buttons, so the answer doesn't depend on whether the row is
// hovered or selected.
bool NativeOutline::onTitle(const QModelIndex &index, const QPoint &position) const {
    const OutlineNode *node = m_tree->node(index);
    return node && m_delegate->layout(m_view->visualRect(index), *node, false).title.contains(position);
}

QString NativeOutline::toolTipAt(const QModelIndex &index, const QPoint &position) const {
    const OutlineNode *node = m_tree->node(index);
    if (!node)
        return {};
    // The row is laid out with buttons only if it shows them now. Buttons are tested first, then
    // the title, then the notes mark, and the stored title is the answer for the rest of the row.
    const bool actions = showsActions(index);
    const OutlineRowLayout row = m_delegate->layout(m_view->visualRect(index), *node, actions);
    if (actions) {
        for (const OutlineRowLayout::Button &button : row.buttons) {
            if (button.rect.contains(position))
                return button.button.toolTip;
        }
    }
    // A context row can't be edited, so its title gets no editing hint and falls through to the
    // tests below.
    if (!node->context && row.title.contains(position))
        return QStringLiteral(
            "Edit title \u00b7 Return: next entry \u00b7 Tab: indent \u00b7 Shift-Tab: outdent "
            "\u00b7 Alt-Return: child");
    if (row.notes.contains(position))
        return QStringLiteral("Has notes");
    return node->entry.title;
}

// ----- Clicks into titles and drags from them -----------------------------------------------------------

void NativeOutline::onTitleClicked(const QModelIndex &index, const QPoint &position) {
    OutlineNode *node = m_tree->node(index);
    if (!node || node->context || !m_model)
        return;
    const QString id = node->entry.id;
    // The model is told only of a real change; clicking into the entry that is already selected
    // goes straight on to its editor.
    if (m_model->selectedEntryID() != id)
        m_model->setSelectedEntryID(id);
    m_lastSelection = id;
    selectAlone(node);
    EntryTitleField *field = openEditor(id);
    if (!field) {
        // edit() returns nothing, so the editor it opens is picked up from m_createdEditor.
        // Clearing the member first means that null afterwards says no editor was opened, instead
        // of leaving one from an earlier row to be used by mistake.
        m_createdEditor = nullptr;
        m_view->edit(index);
        field = m_createdEditor;
        if (!field)
            return;
    }
    prepareTitleEditing(field);
    field->setFocus(Qt::MouseFocusReason);
    // The caret goes where the click landed, with nothing selected. The position is in viewport
    // coordinates and the field counts from its own corner, hence the mapping.
    field->deselect();
    field->setCursorPosition(field->cursorPositionAt(field->mapFrom(m_view->viewport(), position)));
}

void NativeOutline::onTitleDragged(const QModelIndex &index) {
    const OutlineNode *node = m_tree->node(index);
    if (!node || node->context || !m_model)
        return;
    // The id, the title's rectangle and the displayed title are read before the commit below,
    // since displayTitle() looks at the drafts that the commit deals with.
    const QString id = node->entry.id;
    const QRect titleRect = m_delegate->layout(m_view->visualRect(index), *node, false).title;
    const QString title = displayTitle(*node);
    // The edit that is open ends and every open title is queued before the entries leave their place.
    m_view->setFocus(Qt::OtherFocusReason);
    m_model->commitInlineDrafts();

    QStringList ids;
    // Dragging a selected row takes the whole selection along; dragging any other row takes that
    // row alone. With A and B selected, a drag from B carries A and B, and a drag from C carries
    // C.
    if (m_selectedIDs.contains(id)) {
        for (const Entry &entry : selectedEntries())
            ids.append(entry.id);
    }
    // Also covers a selected row for which selectedEntries() returned nothing, so the drag carries
    // at least the grabbed entry.
    if (ids.isEmpty())
        ids.append(id);
    auto *mime = new QMimeData;
    // Two formats travel together: the id of the grabbed entry, and the ids of all dragged entries
    // with a line feed between them.
    mime->setData(entryPasteboardType, id.toUtf8());
    mime->setData(entrySelectionPasteboardType, ids.join(QLatin1Char('\n')).toUtf8());

    const qreal ratio = devicePixelRatioF();
    // The size is in logical units times the screen's ratio. A title 520 wide at ratio 2 is capped
    // at 400 by 26, which gives 800 by 52 pixels; the painter still works in logical units, and
    // the margins of 4 leave 392 by 18 for the text.
    QPixmap image(QSize(std::min(titleRect.width(), 400), 26) * ratio);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    {
        // The painter lives in its own block so that painting has ended before the image is handed
        // to the drag.
        QPainter painter(&image);
        painter.setFont(m_delegate->titleFont(*node));
        painter.setPen(palette().color(QPalette::Text));
        const QRect inner =
            QRect(QPoint(0, 0), image.deviceIndependentSize().toSize()).adjusted(4, 4, -4, -4);
        painter.drawText(inner, Qt::AlignLeft | Qt::AlignVCenter,
                         ui::ElidedLabel::elided(title, painter.fontMetrics(), inner.width()));
    }
    // The data is handed to the callback. Without one nobody takes it, so it is freed here.
    if (runDrag)
        runDrag(mime, image);
    else
        delete mime;
}

// ----- Drops --------------------------------------------------------------------------------------------

bool NativeOutline::canDropEntries(const QMimeData *mime, const OutlineNode *target) const {
    // Only asks and changes nothing, so it can be called repeatedly during a drag. A null target
    // stands for the top level of the pane.
    if (!m_model)
        return false;
    const std::optional<QList<Entry>> dragged =
        draggedOutlineEntries(outlineDraggedEntryIDs(mime), m_model->outlineEntries());
    if (!dragged)
        return false;
    // Gives the parent as this pane's tree has it. A node without a parent and an id that isn't in
    // the tree both give nothing.
    const auto treeParent = [this](const QString &id) -> std::optional<QString> {
        const OutlineNode *node = m_tree->node(id);
        return node && node->parent ? std::optional<QString>(node->parent->entry.id) : std::nullopt;
    };
    return outlineDropAllowed(*dragged, m_collectionID, m_placement,
                              target ? std::optional<QString>(target->entry.id) : std::nullopt, treeParent);
}

bool NativeOutline::dropEntries(const QMimeData *mime, const OutlineNode *target, int childIndex) {
    // The check is repeated at the drop itself, so dropEntries() doesn't rely on an earlier
    // canDropEntries() call. It also proves that there is a model and that the dragged entries can
    // be found, which the lines below depend on.
    if (!canDropEntries(mime, target))
        return false;
    const std::optional<QList<Entry>> dragged =
        draggedOutlineEntries(outlineDraggedEntryIDs(mime), m_model->outlineEntries());
    // Dragged entries that already sit under this target stay in the list, so `childIndex` counts
    // positions with them still in place.
    QStringList siblings;
    for (const OutlineNode *child : target ? target->children : m_tree->roots())
        siblings.append(child->entry.id);
    const std::optional<OutlineDropPlan> plan = planOutlineDrop(
        *dragged, m_collectionID, m_placement,
        target ? std::optional<QString>(target->entry.id) : std::nullopt, siblings, childIndex);
    // Without a plan nothing has been sent to the model yet, so a refused drop leaves the outline
    // as it was.
    if (!plan)
        return false;
    m_model->batchOutline(plan->entries, plan->action, plan->extra);
    // The moved rows show at once, before the queue is written.
    if (plan->action == QLatin1String("move"))
        updateTree();
    return true;
}

// ----- Context menu -------------------------------------------------------------------------------------

void NativeOutline::onContextMenu(const QPoint &position) {
    QModelIndex index = m_view->indexAt(position);
    // A position that hits no row falls back to the current row, but only while that row is
    // selected.
    if (!index.isValid() && m_view->selectionModel()->isSelected(m_view->currentIndex()))
        index = m_view->currentIndex();
    // popup() returns at once, so the menu has to outlive this function and deletes itself when
    // closed. An empty menu is never shown and so never closes, which is why it is deleted by hand
    // below.
    auto *menu = new QMenu(m_view);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    fillContextMenu(*menu, index);
    if (menu->isEmpty()) {
        delete menu;
        return;
    }
    menu->popup(m_view->viewport()->mapToGlobal(position));
}

// Leaves the menu empty for a missing row, a context row or a pane without a model;
// onContextMenu() takes that as the sign to show nothing.
void NativeOutline::fillContextMenu(QMenu &menu, const QModelIndex &index) {
    menu.clear();
    const OutlineNode *node = m_tree->node(index);
    if (!node || node->context || !m_model)
        return;
    // The actions call perform() without an entry id, so the selection has to include the row the
    // menu was opened on. A row that is already selected leaves the selection alone, which is how
    // the menu for several items is reached.
    if (!m_view->selectionModel()->isSelected(index))
        selectAlone(node);

    // The pane is checked when an action is triggered, not when the menu is built. The connection
    // belongs to the menu the action sits in and goes away with it.
    const QPointer<NativeOutline> self(this);
    const auto add = [self](QMenu &into, const QString &title, const QString &command) {
        QAction *action = into.addAction(title);
        action->setData(command);
        QObject::connect(action, &QAction::triggered, &into, [self, command] {
            if (self)
                self->perform(command);
        });
    };
    const Entry entry = node->entry;
    QList<Collection> others;
    for (const Collection &collection : m_model->snapshot().collections) {
        if (collection.id != entry.collectionId)
            others.append(collection);
    }

    // With two or more entries, commands about a single one, such as editing its title or adding a
    // child, are left out.
    if (selectedEntries().size() >= 2) {
        add(menu, QStringLiteral("Indent selected items"), QStringLiteral("indent"));
        add(menu, QStringLiteral("Outdent selected items"), QStringLiteral("outdent"));
        // The command carries its destination: for a collection with id "c7" it is "transfer:c7".
        for (const Collection &collection : std::as_const(others))
            add(menu, QStringLiteral("Move to ") + ui::asWritten(collection.name),
                QStringLiteral("transfer:") + collection.id);
        menu.addSeparator();
        add(menu, QStringLiteral("Move selected items to Trash"), QStringLiteral("trash"));
        return;
    }

    add(menu, QStringLiteral("Details\u2026"), QStringLiteral("details"));
    add(menu, QStringLiteral("Edit title"), QStringLiteral("edit"));
    add(menu, ui::withKeyHint(QStringLiteral("Add next entry"), QKeySequence(Qt::Key_Return)),
        QStringLiteral("sibling"));
    add(menu, ui::withKeyHint(QStringLiteral("Add child"), QKeySequence(Qt::ALT | Qt::Key_Return)),
        QStringLiteral("child"));
    add(menu, QStringLiteral("Add child with notes\u2026"), QStringLiteral("childWithNotes"));
    // One command serves both directions, and only the label follows the entry's state. The
    // placement item below works the same way.
    add(menu, entry.isTask ? QStringLiteral("Remove task boundary") : QStringLiteral("Mark as task"),
        QStringLiteral("task"));
    add(menu, QStringLiteral("Add to session"), QStringLiteral("queue"));
    add(menu,
        entry.placement == QLatin1String("backlog") ? QStringLiteral("Move to Roadmap")
                                                    : QStringLiteral("Return to Backlog"),
        QStringLiteral("placement"));
    add(menu, QStringLiteral("Indent"), QStringLiteral("indent"));
    add(menu, QStringLiteral("Outdent"), QStringLiteral("outdent"));
    add(menu, QStringLiteral("Move up"), QStringLiteral("up"));
    add(menu, QStringLiteral("Move down"), QStringLiteral("down"));
    // With no other collection the submenu would be empty, so it is left out.
    if (!others.isEmpty()) {
        QMenu *collections = menu.addMenu(QStringLiteral("Move to collection"));
        for (const Collection &collection : std::as_const(others))
            add(*collections, ui::asWritten(collection.name), QStringLiteral("transfer:") + collection.id);
    }
    if (entry.suggestion == QLatin1String("pending")) {
        menu.addSeparator();
        add(menu, QStringLiteral("Accept suggestion and children"), QStringLiteral("accept"));
    }
    menu.addSeparator();
    add(menu, QStringLiteral("Move to Trash"), QStringLiteral("trash"));
}

} // namespace kelm
