// The sidebar's list: one painted view over the sidebar model, its single selection bound to the
// navigation value. Choosing a row (a click released without moving, the arrow keys, Enter) writes the
// row's navigation value; the row whose value equals the current one is shown selected. Collection rows
// can be dragged to reorder and dropped on; rows and section headers open their menus.
#pragma once

#include "shell/sidebar_model.h"

#include <QElapsedTimer>
#include <QListView>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QTimer>

#include <optional>

class QMenu;

namespace kelm {

class AppModel;
class SidebarDelegate;
struct SidebarItem;

class SidebarListView : public QListView {
    Q_OBJECT
public:
    SidebarListView(AppModel &model, SidebarModel &rows, QWidget *parent = nullptr);
    ~SidebarListView() override;

    SidebarModel &rows() const { return *m_rows; }

    // Shows the row of the current navigation value selected (none when no row has it); `reveal` also
    // makes it current and scrolls it into view, or does so once the row is listed.
    void syncSelection(bool reveal);
    QModelIndex indexForTag(const QString &tag) const;
    // The keyboard comes to the list for the navigation's row: until that row is listed (or the person
    // moves in the list), coming in lands on no other row.
    void holdKeyboardForPlace();

    // The context menu of a row, open until chosen or dismissed; null for rows without one. Its actions
    // look the row up again when chosen and do nothing once the row has gone.
    QMenu *openRowMenu(const QModelIndex &index, const QPoint &globalPos);
    // The shortcut menu of a section header that has one, opened below its button.
    QMenu *openShortcutMenu(const QModelIndex &header);
    // The button of a header's shortcut menu, in viewport coordinates; empty for other rows.
    QRect shortcutButtonRect(const QModelIndex &index) const;
    // Writes the row's navigation value, when it has one.
    void choose(const QModelIndex &index);

    // What the delegate draws beyond the view's own states.
    struct Marks {
        bool pressed = false;
        bool dropBefore = false;
        bool dropAfter = false;
        bool dropEntry = false; // outline entries over a collection: the whole row is the target
        bool shortcutHovered = false;
        bool shortcutOpen = false;
    };
    Marks marksFor(const QModelIndex &index) const;

protected:
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex &index,
                                                         const QEvent *event = nullptr) const override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyboardSearch(const QString &search) override;
    void focusInEvent(QFocusEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void changeEvent(QEvent *event) override;
    void dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                     const QList<int> &roles = QList<int>()) override;
    void rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end) override;

private:
    bool isSelectable(int row) const;
    bool isKeyboardStop(int row) const;
    // The nearest row the arrow keys stop at, from `row` on in the direction of `step`.
    QModelIndex stopFrom(int row, int step) const;
    // Return, Enter or Space on the current row: chooses it, adds a member, or opens the shortcut menu.
    void pressCurrent();
    QModelIndex pageFrom(const QModelIndex &current, int direction) const;
    void openKeyboardMenu();
    bool menuOpen() const;
    void startRowDrag(const QModelIndex &index);
    // Whether a drag over `index` may drop there, and where: after the row in its lower half.
    bool dropTarget(const QDropEvent *event, QModelIndex &index, bool &after) const;
    void setDropMark(const QModelIndex &index, bool after, bool entry = false);
    void setShortcutHover(const QModelIndex &index);
    // Whether a current row that does not stand for the navigation stays current.
    enum class Stray { Keep, Drop };
    void syncSelection(bool reveal, Stray stray);
    void onSelectionChanged();
    void updateLoadingAnimation();

    QPointer<AppModel> m_model;
    QPointer<SidebarModel> m_rows;
    SidebarDelegate *m_delegate;
    QPersistentModelIndex m_pressed;
    QPoint m_pressPosition;
    QPersistentModelIndex m_dropRow;
    bool m_dropAfter = false;
    bool m_dropEntry = false;
    QPersistentModelIndex m_shortcutHover;
    QPersistentModelIndex m_shortcutOpen;
    QPointer<QMenu> m_menu; // the open row or shortcut menu; one at a time
    QTimer m_loadingTimer;
    QString m_search;
    QElapsedTimer m_searchClock;
    bool m_syncing = false;
    bool m_personSelecting = false; // within a key press: the selection the keys move is a choice
    bool m_currentRemoved = false;  // between a removal's two signals: the current row was among them
    bool m_revealPending = false;   // the navigation asked for its row to be revealed before it was listed
    bool m_holdForPlace = false;    // see holdKeyboardForPlace()
};

} // namespace kelm
