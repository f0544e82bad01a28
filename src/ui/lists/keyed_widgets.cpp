/*
 * Brings the rows of a box layout in line with a new id list in two passes: first the widgets
 * whose id left are dropped, then the ids are walked in order and each widget is updated or made
 * and put in its place. The id map holds guarded pointers, so a row deleted elsewhere reads as
 * null and is made anew.
 */
#include "ui/lists/keyed_widgets.h"

#include <QBoxLayout>
#include <QSet>

#include <utility>

namespace kelm {

namespace {

void dropKeyedWidget(QBoxLayout &layout, QWidget *widget) {
    layout.removeWidget(widget);
    // Hidden at once: until it is deleted, the row would still draw over its neighbours.
    widget->hide();
    // Deferred, so a row may be dropped while one of its own handlers runs.
    widget->deleteLater();
}

} // namespace

KeyedWidgets::KeyedWidgets(QBoxLayout &layout, int first)
    : m_layout(layout)
    , m_first(first) {}

bool KeyedWidgets::setIds(const QStringList &ids, const std::function<QWidget *(qsizetype)> &make,
                          const std::function<void(QWidget *, qsizetype)> &update) {
    bool moved = false;
    QSet<QString> wanted;
    for (const QString &id : ids)
        wanted.insert(id);
    for (auto it = m_widgets.begin(); it != m_widgets.end();) {
        if (wanted.contains(it.key()) && it.value()) {
            ++it;
            continue;
        }
        if (QWidget *widget = it.value())
            dropKeyedWidget(m_layout, widget);
        it = m_widgets.erase(it);
        moved = true;
    }

    QStringList shown;
    shown.reserve(ids.size());
    QSet<QString> seen;
    for (qsizetype i = 0; i < ids.size(); ++i) {
        const QString &id = ids.at(i);
        if (seen.contains(id))
            continue;
        seen.insert(id);
        // Counts rows shown, not ids read: with first 1 and ids a, a, b, the row b goes to
        // position 2.
        const int position = m_first + int(shown.size());
        QWidget *widget = m_widgets.value(id);
        if (widget) {
            update(widget, i);
        } else {
            widget = make(i);
            m_widgets.insert(id, widget);
            moved = true;
        }
        shown.append(id);
        // Going from a, b, c to c, a, b takes out only c; a and b then already stand right.
        if (m_layout.indexOf(widget) == position)
            continue;
        // Taking a widget out of a layout and back neither reparents nor hides it: focus and menus stay.
        if (m_layout.indexOf(widget) >= 0) {
            m_layout.removeWidget(widget);
            moved = true;
        }
        m_layout.insertWidget(position, widget);
    }
    m_ids = shown;
    return moved;
}

void KeyedWidgets::clear() {
    for (const QPointer<QWidget> &widget : std::as_const(m_widgets)) {
        if (widget)
            dropKeyedWidget(m_layout, widget);
    }
    m_widgets.clear();
    m_ids.clear();
}

} // namespace kelm
