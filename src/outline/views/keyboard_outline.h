// The tree view of a native outline. Keys the outline owns (Return, Tab and Shift+Tab before focus
// moves on, Delete once a press, ...) become commands; a click below the last row, a click into a title
// (which edits it, or drags the entry once the mouse has moved 5 pixels) and a press on a row's action
// button are reported to the pane, which decides what they mean. Since Tab indents, Ctrl+Tab and
// Ctrl+Shift+Tab move the keyboard on to the next and previous control, as in a text editor. It draws the
// selection itself, as a rounded band in the theme's accent.
#pragma once

#include "outline/views/shape_image_cache.h"

#include <QPersistentModelIndex>
#include <QPoint>
#include <QTreeView>

#include <functional>
#include <optional>

class QKeyEvent;

namespace kelm {

class KeyboardOutline : public QTreeView {
    Q_OBJECT
public:
    static constexpr int titleDragDistance = 5;

    explicit KeyboardOutline(QWidget *parent = nullptr);

    std::function<void(const QString &command)> keyboardAction;
    std::function<void()> emptySpaceAction;
    std::function<void()> didAttach;
    // A left press on a row; true when an action button there took it.
    std::function<bool(const QModelIndex &, const QPoint &)> buttonPress;
    std::function<bool(const QModelIndex &, const QPoint &)> isOnTitle;
    std::function<void(const QModelIndex &, const QPoint &)> titleClicked;
    std::function<void(const QModelIndex &)> titleDragged;
    std::function<void(const QPoint &)> contextMenuRequested;
    std::function<QString(const QModelIndex &, const QPoint &)> toolTipAt;

    QModelIndex hoveredIndex() const { return m_hovered; }
    // The outline, or the title editor inside it, has the keyboard.
    bool emphasized() const;
    // Ends a title edit: the editor goes and the outline takes the keyboard.
    void closeTitleEditor(QWidget *editor);
    // Moves the keyboard from the outline (or its title editor) to the next or previous control.
    void leave(bool next);
    // Whether a key press is Ctrl+Tab or Ctrl+Shift+Tab, and which way it leaves.
    static std::optional<bool> leavesForward(const QKeyEvent *key);
    // The lower edge of the last row in viewport coordinates; 0 without rows.
    int rowsBottom() const;
    // The opaque colour under a selected row's content, away from its band's edges, when the band is
    // drawn over the viewport's plain fill; nothing otherwise.
    std::optional<QRgb> selectedRowGround() const;

protected:
    bool event(QEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void selectionChanged(const QItemSelection &selected, const QItemSelection &deselected) override;
    void dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                     const QList<int> &roles = QList<int>()) override;
    void drawRow(QPainter *painter, const QStyleOptionViewItem &option,
                 const QModelIndex &index) const override;

private:
    bool focusShowsOnlyInRows() const;
    void setHovered(const QModelIndex &index);
    QColor bandFill() const;
    // The viewport's own fill, when it is one opaque colour.
    std::optional<QRgb> plainGround() const;
    void updateRow(const QModelIndex &index);

    QPersistentModelIndex m_hovered;
    QPersistentModelIndex m_titlePress; // a title click that may still become a drag
    QPoint m_pressPosition;
    mutable ShapeImageCache m_bands;
    // The band's fill composed over the ground, for the last pair asked.
    mutable struct {
        QRgb ground = 0, fill = 0, composed = 0;
        bool valid = false;
    } m_bandInterior;
};

} // namespace kelm
