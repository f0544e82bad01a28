// One pane of a collection's outline, the entries of one collection in one placement ("backlog" or
// "roadmap"), edited in place. The pane follows AppModel: it rebuilds its tree from the projected outline
// only when what the rows show has changed, and then changes only the rows that differ, so expansion
// (remembered in the user defaults), selection, scrolling and an open title edit stay where they were. It
// carries out the focus requests of structural edits, and turns keys, clicks, the context menu, the row
// buttons, drops and the title editor's keys into outline commands on AppModel.
#pragma once

#include "model/project.h"
#include "model/task_run.h"
#include "outline/views/entry_title_field.h"
#include "outline/views/outline_node.h"

#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QMenu;
class QMimeData;
class QPixmap;

namespace kelm {

class AppModel;
class EntryOutlineDelegate;
class KeyboardOutline;
class OutlineTreeModel;
struct OutlineRowButton;
struct OutlineTree;

class NativeOutline : public QWidget {
    Q_OBJECT
public:
    // A selected text range of a title: start and length in UTF-16 code units.
    struct TextRange {
        int start = 0;
        int length = 0;
        bool operator==(const TextRange &) const = default;
    };

    NativeOutline(AppModel &model, QString collectionID, QString placement, QWidget *parent = nullptr);
    ~NativeOutline() override;

    // Run by "childWithNotes": the host opens its new-entry sheet with the entry as parent.
    std::function<void(const Entry &)> addChild;
    // Records a voice note for the entry; the "Record note" button is enabled only while it is set and
    // the workspace gives agents access.
    std::function<void(const Entry &)> recordNote;
    // Carries out a drag of entries from a title, with its image; a QDrag by default. It owns `mime`.
    std::function<void(QMimeData *mime, const QPixmap &image)> runDrag;

    QString collectionID() const { return m_collectionID; }
    QString placement() const { return m_placement; }
    // Shows another collection or placement (its own remembered expansion comes with it).
    void setPane(QString collectionID, QString placement);
    // The user-default key that holds the ids of the pane's expanded rows.
    static QString expansionKey(const QString &collectionID, const QString &placement);

    // Brings the tree up to date with the model; model changes schedule it on their own.
    void updateTree();
    // Expands the node's ancestors and remembers them.
    void reveal(const OutlineNode *node);
    // Selects the entry's row and edits its title: all of it selected, the insertion point at the end, or
    // `selection` (clamped to the title).
    void beginEditing(const QString &entryID, bool selectAll, std::optional<TextRange> selection = {});
    // The entries of the selected rows in row order, context rows and hidden rows left out.
    QList<Entry> selectedEntries() const;

    // Outline commands ("sibling", "child", "indent", "outdent", "up", "down", "edit", "trash", "paste",
    // "append", "details", "milestone", "childWithNotes", "queue", "task", "placement", "accept" and
    // "transfer:" with a collection id), for the entry given or else the edited or selected one.
    void perform(const QString &command, const std::optional<QString> &entryID = std::nullopt);

    // Title editing.
    void prepareTitleEditing(EntryTitleField *field);
    void commitTitle(EntryTitleField *field);
    void cancelEditing(EntryTitleField *field);
    // A pasted list from a title field: written into the Backlog in the row's place. False elsewhere.
    bool importList(EntryTitleField *field, const QString &text);

    // Fills the context menu of the row at `index`; empty for no row or a context row.
    void fillContextMenu(QMenu &menu, const QModelIndex &index);
    // Drops of dragged entries onto a row (or the top level, without one); `childIndex` -1 is onto it.
    bool canDropEntries(const QMimeData *mime, const OutlineNode *target) const;
    bool dropEntries(const QMimeData *mime, const OutlineNode *target, int childIndex);

    // What the rows draw.
    QString displayTitle(const OutlineNode &node) const;
    QString contextBadge(const OutlineNode &node) const;
    QList<OutlineRowButton> rowButtons(const OutlineNode &node, bool withState) const;
    bool showsActions(const QModelIndex &index) const;
    // The same, for a row being painted, whose selection the view has already looked up.
    bool showsActions(const QModelIndex &index, bool selected) const;
    // Runs a row button as a click on it does (for keyboard and assistive technologies); false when the
    // row has no such button or it is disabled.
    bool pressRowButton(const QString &entryID, const QString &command);
    // The nodes of the rows the view shows, in row order.
    QList<OutlineNode *> visibleNodes() const;
    // Whether the node's row is shown: no collapsed row above it.
    bool hasRow(const OutlineNode *node) const;

    KeyboardOutline *view() const { return m_view; }
    OutlineTreeModel *treeModel() const { return m_tree; }
    // The open title editor, if any (a closed one is hidden at once and deleted later).
    EntryTitleField *editingField() const {
        return m_editingField && !m_editingField->isHidden() ? m_editingField.data() : nullptr;
    }
    const QSet<QString> &expandedIDs() const { return m_expandedIDs; }
    // How many times the rows were brought up to date from a newly built tree.
    int treeBuilds() const { return m_treeBuilds; }

    // The delegate's hooks into title editing.
    void editorCreated(EntryTitleField *field);
    void titleEditingEnded(EntryTitleField *field, bool closeEditor);

protected:
    void changeEvent(QEvent *event) override;

private:
    struct CapturedEdit {
        QString entryID;
        TextRange range;
    };

    void scheduleUpdate();
    // The view's colours from the pane's palette, again whenever it changes (light and dark).
    void applyPalette();
    // What depends on the placement: the view's name and the click below the last row.
    void applyPlacement();
    // The live entries of the pane's collection, pointing into `outline`, with their indices there.
    QList<const Entry *> paneEntries(const QList<Entry> &outline, QList<qsizetype> &at) const;
    // Brings the rows up to date with `outline` when the state says which of its entries changed since the
    // rows were, all of them where they stood: false, with nothing done, when it cannot say.
    bool refreshesInPlace(const QList<Entry> &outline);
    std::optional<CapturedEdit> captureEdit();
    void rebuild(const OutlineTree &tree, bool refreshAll);
    // Whether each of `entries` has the id, parent, position and placement of the entry in its place when
    // the rows were last brought up to date: then only what rows show can differ.
    bool standsAsBuilt(const QList<const Entry *> &entries) const;
    // An insert leaves every entry as built but for the positions of its new siblings and adds itself
    // last: brought in as one new row rather than a new tree. False, with nothing added, otherwise.
    // With `changed`, the indices of the only built entries that can differ, those alone are looked at.
    bool addsOneRow(const QList<const Entry *> &entries, bool showAll,
                    const QList<qsizetype> *changed = nullptr);
    // The same when the state says which entries of `outline` changed since the rows were brought up to
    // date and one entry of the pane was appended: the built entries are found where they stood.
    bool addsOneRowInPlace(const QList<Entry> &outline, bool showAll);
    // Expands the nodes among `nodes` that are remembered as expanded.
    void restoreExpansion(const QList<OutlineNode *> &nodes);
    void syncSelection();
    bool carryOutFocusRequest(const std::optional<CapturedEdit> &captured);
    void writeExpansion();
    void selectAlone(const OutlineNode *node);
    // The open editor of the entry's row, if any.
    EntryTitleField *openEditor(const QString &entryID) const;
    // Ends the open edit without committing it again (the caller has committed or cancelled it).
    void endEditing();

    void onSelectionChanged();
    void onExpanded(const QModelIndex &index);
    void onCollapsed(const QModelIndex &index);
    bool onButtonPress(const QModelIndex &index, const QPoint &position);
    void runRowButton(const QString &entryID, const QString &command);
    bool onTitle(const QModelIndex &index, const QPoint &position) const;
    void onTitleClicked(const QModelIndex &index, const QPoint &position);
    void onTitleDragged(const QModelIndex &index);
    void onContextMenu(const QPoint &position);
    QString toolTipAt(const QModelIndex &index, const QPoint &position) const;

    // The command table, split by what a command needs.
    bool performBatch(const QString &command, const QList<Entry> &selected);
    void performOnTarget(const QString &command, const Entry &target, bool wasEditing,
                         std::optional<TextRange> range);
    void trashWithNeighbour(const Entry &target, bool wasEditing);
    // What a screen reader hears of an entry moved to Trash, whose row simply goes.
    static QString trashedText(const Entry &entry);
    void queueForSession(const Entry &entry);

    QPointer<AppModel> m_model;
    QString m_collectionID;
    QString m_placement;
    KeyboardOutline *m_view = nullptr;
    OutlineTreeModel *m_tree = nullptr;
    EntryOutlineDelegate *m_delegate = nullptr;

    // The inputs the rows were last brought up to date with (the same lists again cannot change them).
    // The projected outline itself is told by its generation and not held: holding it would make every
    // change the queue takes in place copy it.
    struct UpdatedFrom {
        QList<Entry> outline; // only when it is another list
        QList<TaskRun> runs;
        QString key;
        bool showScheduled = false;
    };
    std::optional<UpdatedFrom> m_updatedFrom;
    // The pane's entries, pointing into the outline of the last update; read only right after pointing
    // them again, since the outline may have been changed or let go since.
    QList<const Entry *> m_builtEntries;
    // Where each built entry stands in the outline, and the outline's generation when that was the
    // projected outline itself (0: another list).
    QList<qsizetype> m_builtAt;
    const Entry *m_builtBase = nullptr; // the start of the outline the built entries point into
    quint64 m_builtGeneration = 0;
    qsizetype m_builtSize = 0; // the outline's length
    // What placed each built entry's row, as it was: what a later outline is compared with.
    struct BuiltShape {
        QString id;
        std::optional<QString> parentId;
        QString placement;
        double position = 0;
    };
    static BuiltShape shapeOf(const Entry &entry);
    // Points the built entries into `outline` at their indices.
    void pointBuiltInto(const QList<Entry> &outline);
    QList<BuiltShape> m_builtShape;
    int m_treeBuilds = 0;
    bool m_updating = false;
    bool m_updatePending = false; // a model change arrived since the last update
    bool m_updatePosted = false;  // an update is posted to the event loop
    bool m_revealing = false;
    bool m_dismantled = false;
    QSet<QString> m_expandedIDs;
    std::optional<QString> m_loadedPreferenceKey;
    std::optional<QString> m_lastSelection;
    QSet<QString> m_selectedIDs;
    QPointer<EntryTitleField> m_editingField;
    QPointer<EntryTitleField> m_createdEditor; // the editor the delegate made last
    bool m_endingEditing = false;
};

} // namespace kelm
