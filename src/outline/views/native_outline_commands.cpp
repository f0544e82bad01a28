// The pane's command table and the title editing that feeds it.
#include "outline/views/native_outline.h"

#include "model/count_text.h"
#include "outline/views/entry_title_field.h"
#include "outline/views/keyboard_outline.h"
#include "outline/views/outline_tree_model.h"
#include "platform/detached_task.h"
#include "state/app_model.h"
#include "ui/text/announced_label.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QMimeData>

namespace kelm {

namespace {

// Turns command names into changes on the model and carries a title from open editor to queued
// rename. A command settles on its target first, then commits and closes the open editor, and then
// reads the entry afresh from the model before acting, so it works on state that includes the new
// title. Several selected entries are offered to the batch path first; what that declines goes on
// with a single target. Title editing hangs on a draft kept in the model per entry id: preparing
// an editor records it, and committing, cancelling or importing removes it. The flag
// m_endingEditing is shared by the functions that close an editor, so that closing is not taken
// for a new end of editing.
const QString transferPrefix = QStringLiteral("transfer:");

} // namespace

// ----- Commands -----------------------------------------------------------------------------------------

void NativeOutline::perform(const QString &command, const std::optional<QString> &entryID) {
    if (!m_view || !m_model)
        return;
    // An explicit id bypasses the batch path even while several rows are selected. When the batch
    // path declines, as for "edit" with three rows selected, the command goes on with one target.
    if (!entryID) {
        const QList<Entry> selected = selectedEntries();
        if (selected.size() >= 2 && performBatch(command, selected))
            return;
    }

    // The entry given, else the one being edited, else the selected row (the current one of several).
    std::optional<QString> targetID = entryID;
    EntryTitleField *field = m_editingField && !m_editingField->isHidden() ? m_editingField.data() : nullptr;
    if (!targetID && field)
        targetID = field->entryID();
    if (!targetID) {
        const QModelIndex current = m_view->currentIndex();
        const OutlineNode *currentNode = m_tree->node(current);
        // The current row need not be a selected one. In that case the last selected entry in row
        // order is taken instead.
        if (currentNode && m_view->selectionModel()->isSelected(current)) {
            targetID = currentNode->entry.id;
        } else {
            const QList<Entry> selected = selectedEntries();
            if (!selected.isEmpty())
                targetID = selected.last().id;
        }
    }

    const bool wasEditing = field != nullptr;
    std::optional<TextRange> range;
    if (field) {
        // Read before the editor is closed below, since indent and outdent reopen it at this
        // range. With "bar" selected in "foo bar" it is {4, 3}; with only the insertion point at
        // the end it is {7, 0}.
        range = field->hasSelectedText()
                    ? TextRange{field->selectionStart(), int(field->selectedText().size())}
                    : TextRange{field->cursorPosition(), 0};
    }
    // An indent or outdent that cannot happen leaves everything as it was, the title being edited
    // included, and refuses the key aloud.
    if (targetID && (command == QLatin1String("indent") || command == QLatin1String("outdent"))) {
        // This check has to come before the commit and close below, or a refused key would still
        // end the edit. A missing or context row gives no target here and is not refused with a
        // beep.
        const OutlineNode *node = m_tree->node(*targetID);
        const std::optional<Entry> target =
            node && !node->context ? findEntry(m_model->outlineEntries(), *targetID) : std::nullopt;
        if (target && !m_model->canNestOutlineEntry(*target, command == QLatin1String("outdent"))) {
            QApplication::beep();
            return;
        }
    }
    // Every command but "edit" acts on titles that are already queued.
    if (command != QLatin1String("edit") && field) {
        // The commit comes first because endEditing() closes the editor without saving its text.
        commitTitle(field);
        endEditing();
    }

    const bool backlog = m_placement == QLatin1String("backlog");
    if (command == QLatin1String("paste")) {
        const QMimeData *clipboard = QGuiApplication::clipboard()->mimeData();
        // Without clipboard text, or outside the backlog, the command falls through and ends
        // without effect, as performOnTarget() has no case for it.
        if (backlog && clipboard && clipboard->hasText()) {
            // Looked up after the commit above. With no target the list is pasted without a
            // relative entry.
            const std::optional<Entry> relative =
                targetID ? findEntry(m_model->outlineEntries(), *targetID) : std::nullopt;
            m_model->pasteOutline(clipboard->text(), m_collectionID, relative, false);
            return;
        }
    } else if (command == QLatin1String("append")) {
        if (backlog) {
            m_model->insertOutlineEntry(m_collectionID, QStringLiteral("backlog"), std::nullopt, false);
            updateTree();
        }
        return;
    }

    // A row of this pane that is no context row, and whose entry is still in the outline: an entry that
    // vanished since the rows were built is no target.
    std::optional<Entry> target;
    if (targetID) {
        const OutlineNode *node = m_tree->node(*targetID);
        if (node && !node->context)
            target = findEntry(m_model->outlineEntries(), *targetID);
    }
    if (target) {
        performOnTarget(command, *target, wasEditing, range);
    } else if (command == QLatin1String("sibling") || command == QLatin1String("child")) {
        // With nothing to insert beside or under, as in an empty pane, both commands add an entry
        // without a relative one.
        m_model->insertOutlineEntry(m_collectionID, m_placement, std::nullopt, false);
        updateTree();
    }
}

// Returns true when the command was handled for the whole selection; false sends perform() on to
// its single target.
bool NativeOutline::performBatch(const QString &command, const QList<Entry> &selected) {
    if (command == QLatin1String("indent") || command == QLatin1String("outdent") ||
        command == QLatin1String("trash")) {
        // The entries in the list are copies, so their titles can still be announced after the
        // rows are gone.
        m_model->batchOutline(selected, command);
        // The rows go without a word: what became of them is said.
        if (command == QLatin1String("trash"))
            ui::announceText(*this, selected.size() == 1 ? trashedText(selected.first())
                                                         : countText(selected.size(), QStringLiteral("entry"),
                                                                     QStringLiteral("entries")) +
                                                               QStringLiteral(" moved to Trash"));
        return true;
    }
    if (command.startsWith(transferPrefix)) {
        m_model->batchOutline(
            selected, QStringLiteral("transfer"),
            QJsonObject{{QStringLiteral("targetCollectionId"), command.mid(transferPrefix.size())}});
        return true;
    }
    return false;
}

// The target refers to perform()'s own copy of the entry, not to a tree node, so it stays valid
// when updateTree() changes the rows. A command without a case here does nothing.
void NativeOutline::performOnTarget(const QString &command, const Entry &target, bool wasEditing,
                                    std::optional<TextRange> range) {
    if (command.startsWith(transferPrefix)) {
        // The collection id is what follows the prefix: "transfer:abc" gives "abc".
        m_model->entryAction(
            QStringLiteral("entry.transfer"), target,
            QJsonObject{{QStringLiteral("targetCollectionId"), command.mid(transferPrefix.size())}});
    } else if (command == QLatin1String("details")) {
        m_model->showEntryDetails(target);
    } else if (command == QLatin1String("milestone")) {
        m_model->cancelEntryPlanning();
        m_model->showEntryPlanning(target, true);
    } else if (command == QLatin1String("edit")) {
        beginEditing(target.id, true);
    } else if (command == QLatin1String("childWithNotes")) {
        // The host may not have set this callback, and calling an empty std::function throws.
        if (addChild)
            addChild(target);
    } else if (command == QLatin1String("sibling") || command == QLatin1String("child")) {
        m_model->insertOutlineEntry(m_collectionID, m_placement, target, command == QLatin1String("child"));
        updateTree();
    } else if (command == QLatin1String("queue")) {
        queueForSession(target);
    } else if (command == QLatin1String("task")) {
        // Sends the wanted state rather than a request to toggle: an entry that is a task now
        // sends false.
        m_model->entryAction(QStringLiteral("entry.task"), target,
                             QJsonObject{{QStringLiteral("isTask"), !target.isTask}});
    } else if (command == QLatin1String("placement")) {
        // perform() has already committed this pane's open title; this call covers drafts the
        // model still holds.
        m_model->commitInlineDrafts();
        const QString other = target.placement == QLatin1String("backlog") ? QStringLiteral("roadmap")
                                                                           : QStringLiteral("backlog");
        m_model->enqueueOutline(OutlineChange::Move{target.id, target.parentId, std::nullopt, other});
    } else if (command == QLatin1String("indent") || command == QLatin1String("outdent")) {
        if (!m_model->nestOutlineEntry(target, command == QLatin1String("outdent")))
            return;
        // The row has to stand in its new place before the editor opens on it. Editing starts even
        // if no title was open, then with the insertion point at the end. A captured range is
        // clamped to the title: an insertion point at 6 in "Plan" plus two trailing spaces lands
        // at 4, because the commit trimmed the title.
        updateTree();
        beginEditing(target.id, false, wasEditing ? range : std::nullopt);
    } else if (command == QLatin1String("up") || command == QLatin1String("down")) {
        m_model->moveBy(target, command == QLatin1String("up") ? -1 : 1);
    } else if (command == QLatin1String("accept")) {
        m_model->entryAction(QStringLiteral("entry.accept"), target);
    } else if (command == QLatin1String("trash")) {
        trashWithNeighbour(target, wasEditing);
    }
}

QString NativeOutline::trashedText(const Entry &entry) {
    // A title of nothing but spaces counts as untitled.
    const QString title = entry.title.trimmed();
    return title.isEmpty() ? QStringLiteral("Untitled entry moved to Trash")
                           : QStringLiteral("\u201C") + title + QStringLiteral("\u201D moved to Trash");
}

// Picks the row to go on with before anything is trashed, while the rows and the branch can still
// be read. The nearest eligible row above wins, and rows below are tried only if there is none.
// With rows A, B, B1, C and B1 a child of B, trashing B goes to A; trashing a childless A goes to
// B.
void NativeOutline::trashWithNeighbour(const Entry &target, bool wasEditing) {
    const QList<OutlineNode *> rows = visibleNodes();
    const QSet<QString> branch = OutlineChange::branchIDs(target.id, m_model->outlineEntries());
    qsizetype at = 0;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (rows[i]->entry.id == target.id) {
            at = i;
            break;
        }
    }
    // Context rows cannot be edited here, and rows of the trashed branch are about to go.
    const auto eligible = [&](const OutlineNode *row) {
        return !row->context && !branch.contains(row->entry.id);
    };
    // Kept as an id rather than a node pointer, so it stays usable after updateTree() has changed
    // the rows.
    std::optional<QString> neighbour;
    for (qsizetype i = at - 1; i >= 0 && !neighbour; --i) {
        if (eligible(rows[i]))
            neighbour = rows[i]->entry.id;
    }
    for (qsizetype i = at + 1; i < rows.size() && !neighbour; ++i) {
        if (eligible(rows[i]))
            neighbour = rows[i]->entry.id;
    }

    m_model->enqueueOutline(OutlineChange::Trash{target.id});
    // Set before the update so that the rows are brought up to date with the new selection already
    // in the model. Without a neighbour the selection is cleared.
    m_model->setSelectedEntryID(neighbour);
    updateTree();
    // Editing goes on in the neighbour, with the insertion point at the end of its title. The neighbour
    // is a row of this pane already, so the edit starts here rather than through a focus request.
    if (neighbour && wasEditing)
        beginEditing(*neighbour, false);
    // The row goes without a word: what became of it is said.
    ui::announceText(*this, trashedText(target));
}

void NativeOutline::queueForSession(const Entry &entry) {
    if (m_model)
        m_model->queueForSession(entry);
}

// ----- Title editing ------------------------------------------------------------------------------------

void NativeOutline::prepareTitleEditing(EntryTitleField *field) {
    if (!field || !m_model)
        return;
    const QString id = field->entryID();
    const OutlineNode *node = m_tree->node(id);
    if (!node)
        return;
    m_editingField = field;
    // An existing draft is kept, because its original title is what a commit compares with and a
    // cancel restores. Overwriting it when an editor is made again for the same entry would lose
    // that starting point.
    if (!m_model->inlineTitleDrafts().contains(id))
        m_model->setInlineTitleDraft(id, InlineTitleDraft{field->text(), node->entry.title});
    if (m_model->selectedEntryID() != id)
        m_model->setSelectedEntryID(id);
    m_lastSelection = id;
    const QModelIndex index = m_tree->indexOf(node);
    // A row hidden under a collapsed one is not selected. If the row is already current and
    // selected, the selection is left alone, other selected rows included.
    if (hasRow(node) && !(m_view->currentIndex() == index && m_view->selectionModel()->isSelected(index)))
        selectAlone(node);
}

// The draft marks an edit as unsaved, and it is removed before anything else happens. A second
// call for the same edit finds none and returns, so a title is not queued twice.
void NativeOutline::commitTitle(EntryTitleField *field) {
    if (!field || !m_model)
        return;
    const QString id = field->entryID();
    const OutlineNode *node = m_tree->node(id);
    if (!node)
        return;
    // This is a copy of the model's drafts, so the iterator stays valid when the model removes its
    // own entry.
    const auto drafts = m_model->inlineTitleDrafts();
    const auto draft = drafts.constFind(id);
    if (draft == drafts.cend())
        return;
    const InlineTitleDraft committed = *draft;
    m_model->removeInlineTitleDraft(id);
    // The field's text never holds an input method's unfinished composition.
    const QString title = field->text().trimmed();
    // An emptied title is not saved; the field goes back to the title the edit began with.
    if (title.isEmpty()) {
        field->setText(committed.originalTitle);
        return;
    }
    // Compared after trimming: "Plan " against "Plan" queues nothing and leaves the quick-add
    // placeholder in place. A real change drops the placeholder first, so that a later cancel does
    // not treat the entry as one never typed into.
    if (title != committed.originalTitle) {
        m_model->removeQuickAddPlaceholder(id);
        m_model->enqueueOutline(OutlineChange::Rename{node->entry.id, committed.originalTitle, title});
    }
}

// Restores the title from the draft, else from the row, else leaves the field's own text. The
// draft is gone before the editor closes, so if closing leads to commitTitle() it finds nothing to
// save.
void NativeOutline::cancelEditing(EntryTitleField *field) {
    if (!field || !m_model)
        return;
    const QString id = field->entryID();
    const auto drafts = m_model->inlineTitleDrafts();
    const auto draft = drafts.constFind(id);
    const OutlineNode *node = m_tree->node(id);
    QString title = field->text();
    if (draft != drafts.cend())
        title = draft->originalTitle;
    else if (node)
        title = node->entry.title;
    m_model->removeInlineTitleDraft(id);
    field->setText(title);
    if (m_editingField == field)
        endEditing();
    else
        m_view->closeTitleEditor(field);
    m_view->viewport()->update();
    // An entry made for this edit and never typed into was not wanted.
    detach(m_model->abandonQuickAdd(id), "removing an abandoned new entry");
}

// False is returned before anything is touched, leaving the field and its draft as they were.
// Otherwise the typed text is dropped uncommitted, since the pasted list takes the row's place.
bool NativeOutline::importList(EntryTitleField *field, const QString &text) {
    if (!m_model || !field || m_placement != QLatin1String("backlog"))
        return false;
    const OutlineNode *node = m_tree->node(field->entryID());
    if (!node)
        return false;
    // Copied because the entry is still needed after the editor has closed, when the node may no
    // longer be there.
    const Entry entry = node->entry;
    m_model->removeInlineTitleDraft(entry.id);
    if (m_editingField == field) {
        endEditing();
    } else {
        m_endingEditing = true;
        m_view->closeTitleEditor(field);
        m_endingEditing = false;
    }
    // Sent whole as one request once the writer is idle; the core turns the lines into entries.
    m_model->pasteOutline(text, m_collectionID, entry, true);
    return true;
}

void NativeOutline::titleEditingEnded(EntryTitleField *field, bool closeEditor) {
    // Closing done by this class, or by a tree update, also arrives here and must not commit:
    // those callers have already dealt with the title or mean to keep the edit open.
    if (m_dismantled || m_updating || m_endingEditing || !m_model || !field)
        return;
    commitTitle(field);
    if (m_editingField == field)
        m_editingField = nullptr;
    if (closeEditor) {
        // The guard keeps the closing from coming back into this function.
        m_endingEditing = true;
        m_view->closeTitleEditor(field);
        m_endingEditing = false;
    }
}

// Saves nothing, so callers commit or drop the draft first. The focus moves to the view while the
// guard is still set, because the editor losing focus could otherwise be taken for the user ending
// the edit.
void NativeOutline::endEditing() {
    EntryTitleField *field = m_editingField;
    if (!field)
        return;
    m_endingEditing = true;
    m_view->closeTitleEditor(field);
    m_view->setFocus(Qt::OtherFocusReason);
    m_editingField = nullptr;
    m_endingEditing = false;
}

} // namespace kelm
