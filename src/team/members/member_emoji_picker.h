// The member sheet's icon control: the icon as a button that shows the suggested emoji, the "Emoji" field,
// "More emoji…" and "Reset". The field takes anything; the sheet decides what it accepts.
#pragma once

#include <QFrame>
#include <QPointer>
#include <QString>
#include <QWidget>

class QLineEdit;
class QListView;
class QMenu;
class QPushButton;
class QStringListModel;
class QToolButton;

namespace kelm {

class TeamMemberIcon;

// The larger grid "More emoji…" opens: every emoji-presentation character, one item view over them (a
// button a character would take seconds to build). Choosing one hands it to `chosen`.
class MemberEmojiGrid : public QFrame {
    Q_OBJECT
public:
    explicit MemberEmojiGrid(QWidget *parent = nullptr);
    QListView *view() const { return m_view; }

signals:
    void chosen(const QString &emoji);

private:
    QListView *m_view;
};

class MemberEmojiPicker : public QWidget {
    Q_OBJECT
public:
    explicit MemberEmojiPicker(const QString &emoji, QWidget *parent = nullptr);

    QString emoji() const;
    void setEmoji(const QString &emoji);

    QToolButton *iconButton() const { return m_iconButton; }
    QMenu *choices() const { return m_choices; }
    QLineEdit *field() const { return m_field; }
    QPushButton *moreButton() const { return m_more; }
    QPushButton *resetButton() const { return m_reset; }
    // The grid "More emoji…" opened, while it is open.
    MemberEmojiGrid *moreGrid() const { return m_grid; }

    // "More emoji…": the field takes the focus, then the grid opens on the next turn of the event loop.
    void showMore();

signals:
    void emojiChanged(const QString &emoji);

private:
    void sync();
    void openGrid();

    TeamMemberIcon *m_icon;
    QToolButton *m_iconButton;
    QMenu *m_choices;
    QLineEdit *m_field;
    QPushButton *m_more;
    QPushButton *m_reset;
    QPointer<MemberEmojiGrid> m_grid;
};

} // namespace kelm
