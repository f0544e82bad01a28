// Draws the rows of the dates roadmap: the caption, day headings, section headings and each entry as a
// rounded card with its symbol, title, parent title, suggestion mark and, while the row is hovered or
// selected, its "Mark as task" button; the run's state of a started task under its card.
#pragma once

#include <QStyledItemDelegate>

#include <functional>

namespace kelm {

class DatesRoadmapDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    struct Hooks {
        std::function<bool(const QString &entryID)> selected;
        std::function<bool(const QModelIndex &index)> hovered;
        // Whether the entry may become a task now; the button is drawn disabled otherwise.
        std::function<bool(const QString &entryID)> canMarkAsTask;
    };

    explicit DatesRoadmapDelegate(Hooks hooks, QObject *parent = nullptr);

    static constexpr int kMargin = 18;    // around the whole list
    static constexpr int kSpacing = 22;   // between sections and their rows
    static constexpr int kDaySpacing = 8; // inside a day's group
    static constexpr int kPadding = 12;   // inside a card
    static constexpr int kEmptyPadding = 30;

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;

    // The card of an entry row inside the row's rectangle.
    QRect cardRect(const QStyleOptionViewItem &option, const QModelIndex &index) const;
    // Where the "Mark as task" button of an entry row stands; empty for a row that has none.
    QRect markButtonRect(const QStyleOptionViewItem &option, const QModelIndex &index) const;
    static QString markButtonTitle() { return QStringLiteral("Mark as task"); }

private:
    int gapAbove(const QModelIndex &index) const;
    int cardHeight(const QStyleOptionViewItem &option, const QModelIndex &index) const;

    Hooks m_hooks;
};

} // namespace kelm
