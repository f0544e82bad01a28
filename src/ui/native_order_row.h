// A sidebar row that can be clicked, dragged to reorder, and dropped on.
#pragma once

#include "ui/sidebar_row.h"

#include <QList>
#include <QPoint>
#include <QString>

#include <functional>

class QMimeData;

namespace kelm {

// An item of a row's context menu: an action with a title, or a separator.
struct NativeRowMenuItem {
    enum class Kind { Action, Separator };
    Kind kind = Kind::Separator;
    QString title;
    bool enabled = true;
    std::function<void()> perform;

    static NativeRowMenuItem action(QString title, bool enabled, std::function<void()> perform) {
        return {Kind::Action, std::move(title), enabled, std::move(perform)};
    }
    static NativeRowMenuItem separator() { return {}; }
};

struct NativeOrderRowConfig {
    QString title;
    QString symbol;
    QString id;   // what a drag of the row carries, as text under `type`
    QString type; // the drag format
    std::function<void()> select;
    std::function<bool(const QMimeData *)> accepts;
    std::function<bool(const QMimeData *, bool after)> drop;
    std::function<QList<NativeRowMenuItem>()> menuItems;
    bool draggable = false;
};

class NativeOrderRow : public SidebarRow {
    Q_OBJECT
public:
    // `tag` is the navigation value under which the list shows the row selected.
    NativeOrderRow(NativeOrderRowConfig config, const QString &tag, QWidget *parent = nullptr);

    const NativeOrderRowConfig &config() const { return m_config; }
    static QString toolTipFor(const QString &type);
    // Moves shorter than this are clicks.
    static constexpr int kDragDistance = 4;

    // Where a drop at `y` lands: after the row in its lower half, before it in the upper half.
    bool dropsAfter(int y) const { return y >= height() / 2; }

signals:
    void dragStarted();
    void dragFinished();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void startDrag();
    bool acceptable(const QDropEvent *event) const;

    NativeOrderRowConfig m_config;
    QPoint m_pressPosition;
    bool m_tracking = false;
    enum class Marker { None, Before, After } m_marker = Marker::None;
};

} // namespace kelm
