// One conversation chip of the activity dock's bar, painted: the member's icon, the title (italic for the
// preview tab) over the member and project, a status mark and a close button. The dock keeps each chip by
// its tab id and changes its state in place, so hover, an open menu or a drag survive a refresh.
#pragma once

#include "team/model/team_tabs.h"

#include <QWidget>

#include <optional>

namespace kelm {

struct TeamDockChipState {
    enum class Mark { None, Input, Unread, Working };

    TeamTab tab;
    QString title;
    QString subtitle;
    QString tooltip;
    std::optional<QString> emoji;
    bool preview = false;
    bool current = false;
    bool open = false; // an open tab, not a transient activity chip
    bool canMoveLeft = false;
    Mark mark = Mark::None;
    qint64 unread = 0;
    QString markTooltip;

    bool operator==(const TeamDockChipState &) const = default;
};

class TeamDockChip : public QWidget {
    Q_OBJECT
public:
    explicit TeamDockChip(TeamDockChipState state, QWidget *parent = nullptr);

    // False when nothing changed, so the chip was neither measured nor painted again.
    bool setState(const TeamDockChipState &state);
    const TeamDockChipState &state() const { return m_state; }
    QString tabID() const { return m_state.tab.id(); }

    // Areas of the chip, in its own coordinates.
    QRect mainRect() const;
    QRect markRect() const;
    QRect closeRect() const;
    // Whether the status mark acts when pressed: it asks for input or tells of unread replies.
    bool markPressable() const {
        return m_state.mark == TeamDockChipState::Mark::Input ||
               m_state.mark == TeamDockChipState::Mark::Unread;
    }

    // Builds the chip's context menu (shown by a right click); the caller owns it.
    class QMenu *contextMenu(QWidget *parent);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // Lets the chip go once nothing of it runs: a chip whose own drag is running is deleted when the drag
    // returns, never by an event loop nested inside it.
    void retire();
    bool dragging() const { return m_dragging; }

signals:
    void openRequested();
    void keepRequested();   // a double click or "Keep open"
    void chooseRequested(); // the status mark
    void closeRequested();
    void moveLeftRequested();
    void dragStarted();
    // A chip was dropped here; the handler says whether the drop applies.
    void dropped(bool *accepted);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void leaveEvent(QEvent *event) override;
    // Space or Return opens the conversation; the menu key shows the chip's menu.
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void measure();
    QFont titleFont() const;
    QFont subtitleFont() const;

    TeamDockChipState m_state;
    int m_textWidth = 95;
    int m_markWidth = 0;
    QSize m_size;
    QPoint m_pressPos;
    bool m_pressed = false;
    bool m_hovered = false;
    bool m_dragging = false;
    bool m_retired = false;
};

} // namespace kelm
