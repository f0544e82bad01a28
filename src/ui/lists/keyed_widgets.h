// Row widgets of a box layout kept by id: a new list of ids makes widgets only for ids not shown yet, hands
// every kept widget back to be updated in place, puts them in the new order and deletes only those whose id
// left. A row that stays keeps its focus, its open menu and its place in a scrolled list.
#pragma once

#include <QHash>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QBoxLayout;

namespace kelm {

class KeyedWidgets {
public:
    // The rows fill `layout` from position `first` on; items before and after them (a header, a stretch)
    // stay where they are.
    explicit KeyedWidgets(QBoxLayout &layout, int first = 0);
    KeyedWidgets(const KeyedWidgets &) = delete;
    KeyedWidgets &operator=(const KeyedWidgets &) = delete;

    // `make(i)` builds the widget for `ids[i]` (parented by the caller), `update(widget, i)` brings a kept
    // one up to date; a repeated id is shown once. Returns whether any row came, went or moved.
    bool setIds(const QStringList &ids, const std::function<QWidget *(qsizetype)> &make,
                const std::function<void(QWidget *, qsizetype)> &update);
    // Deletes every row.
    void clear();

    QWidget *widget(const QString &id) const { return m_widgets.value(id); }
    const QStringList &ids() const { return m_ids; }
    qsizetype size() const { return m_ids.size(); }

private:
    QBoxLayout &m_layout;
    int m_first;
    QStringList m_ids;
    QHash<QString, QPointer<QWidget>> m_widgets;
};

} // namespace kelm
