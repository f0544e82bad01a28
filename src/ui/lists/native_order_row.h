// A row that is dragged to reorder its list and takes drops: the owner decides what a click, a drop and
// the context menu do. A press that moves 4 pixels or more (straight-line distance) starts a drag of the
// row's id under its type; a drop marks the half of the row it lands on, or lights the whole row when an
// outline entry is dragged over it. Right-click opens the menu; Ctrl+click selects.
#pragma once

#include <QIcon>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QMimeData;

namespace kelm {

struct NativeRowMenuItem {
    QString title; // empty: a separator
    bool enabled = true;
    std::function<void()> perform;

    static NativeRowMenuItem separator() { return {}; }
};

class NativeOrderRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDragThreshold = 4;

    explicit NativeOrderRow(QWidget *parent = nullptr);

    void setTitle(const QString &title);
    QString title() const { return m_title; }
    void setSymbol(const QString &symbol);
    // The id a drag writes, under `type`, which also picks the tool tip.
    void setSource(const QString &id, const QString &type);
    void setDraggable(bool draggable) { m_draggable = draggable; }
    void setSelect(std::function<void()> select) { m_select = std::move(select); }
    void setAccepts(std::function<bool(const QMimeData *)> accepts) { m_accepts = std::move(accepts); }
    void setDrop(std::function<bool(const QMimeData *, bool after)> drop) { m_drop = std::move(drop); }
    void setMenuItems(std::function<QList<NativeRowMenuItem>()> items) { m_menuItems = std::move(items); }

    QSize sizeHint() const override { return {100, 26}; }
    QSize minimumSizeHint() const override { return {40, 26}; }

    // While a drag hovers: which half, and whether it carries an entry.
    std::optional<bool> dropAfter() const { return m_dropAfter; }
    bool entryTarget() const { return m_entryTarget; }

    // Whether a press at `from` that moved to `to` starts a drag.
    static bool startsDrag(QPoint from, QPoint to);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    bool hover(QDropEvent *event);
    void clearDrop();

    QString m_title;
    QIcon m_icon;
    QString m_id;
    QString m_type;
    bool m_draggable = true;
    std::function<void()> m_select;
    std::function<bool(const QMimeData *)> m_accepts;
    std::function<bool(const QMimeData *, bool)> m_drop;
    std::function<QList<NativeRowMenuItem>()> m_menuItems;
    std::optional<QPoint> m_pressAt;
    std::optional<bool> m_dropAfter;
    bool m_entryTarget = false;
};

} // namespace kelm
