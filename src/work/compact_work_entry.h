// The one drawing of a piece of tracked work, a run or a queued session: a 40-point line of the Work list
// or a card of a board lane, with the list's and the lanes' headers. Its parts take clicks: the details
// button opens the details, the rest opens the agent conversation; group headers fold.
#pragma once

#include "model/work_entry_content.h"

#include <QFont>
#include <QRect>
#include <QStyledItemDelegate>

namespace kelm {

class CompactWorkEntry : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kListHeight = 40;

    // Where each part of an entry goes; empty rectangles for parts not shown.
    struct Parts {
        QRect main; // the area that opens the conversation (the card's main part in the board form)
        QRect statusIcon;
        QRect title;
        QRect statusBadge;
        QRect stage; // the stage column (list) in which the badge sits
        QRect stageBadge;
        QRect agent; // the agent column (list)
        QRect avatar;
        QRect agentName;
        QRect age;
        QRect footer; // board: the context and age line, which opens the conversation too
        QRect context;
        QRect details;
    };

    // The list form's breakpoints, by the row's width.
    static bool listShowsAge(int width) { return width >= 600; }
    static bool listShowsStatusBadge(int width, bool showStatus) { return showStatus && width >= 900; }
    static int listStageWidth(int width) { return width >= 900 ? 190 : 115; }
    static int listAgentWidth(int width) { return width >= 1100 ? 120 : 24; }
    static bool listShowsAgentName(int width) { return width >= 1100; }

    static Parts listParts(const QRect &rect, const WorkEntryContent &content, const QFont &font);
    static Parts boardParts(const QRect &rect, const WorkEntryContent &content, const QFont &font);
    // A card's height at a width: its title takes one or two lines.
    static int boardHeight(int width, const QString &title, const QFont &font);

    // The hover help of the part of an entry at `position`; empty where there is none.
    static QString helpAt(const Parts &parts, const WorkEntryContent &content, const QPoint &position);

    explicit CompactWorkEntry(QObject *parent = nullptr);

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

Q_SIGNALS:
    void openRequested(const QModelIndex &index);    // the conversation, else the details
    void detailsRequested(const QModelIndex &index); // the details button
    void toggleRequested(const QModelIndex &index);  // a group header

private:
    bool m_ignoreRelease = false; // the release that ends a double click
};

} // namespace kelm
