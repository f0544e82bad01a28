/*
 * Edits one member's emoji, with the text field holding the only copy of the value. The suggestion
 * menu, the larger grid and Reset all write into that field; its textChanged signal then redraws
 * the icon through sync and passes the text on through emojiChanged. Nothing here checks the text,
 * so half-typed entries reach the listeners too. The grid is a popup that lives for one opening,
 * and the picker follows it through a guarded pointer.
 */
#include "team/members/member_emoji_picker.h"

#include "ui/text/ui_style.h"
#include "ui/widgets/team_member_icon.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QStringListModel>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

namespace kelm {

MemberEmojiGrid::MemberEmojiGrid(QWidget *parent)
    : QFrame(parent, Qt::Popup) {
    // A closed grid deletes itself, which sets the picker's m_grid to null; each opening therefore
    // builds a new one.
    setAttribute(Qt::WA_DeleteOnClose);
    setFrameShape(QFrame::StyledPanel);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(8);
    layout->addWidget(ui::styledLabel(QStringLiteral("More emoji"), ui::TextStyle::Headline, this));
    m_view = new QListView(this);
    m_view->setAccessibleName(QStringLiteral("More emoji"));
    m_view->setViewMode(QListView::IconMode);
    m_view->setMovement(QListView::Static);
    m_view->setResizeMode(QListView::Adjust);
    m_view->setFlow(QListView::LeftToRight);
    m_view->setWrapping(true);
    // One size for every item: the view lays out a thousand characters without measuring each.
    m_view->setUniformItemSizes(true);
    m_view->setGridSize(QSize(36, 36));
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    QFont large = m_view->font();
    large.setPointSize(20);
    m_view->setFont(large);
    auto *model = new QStringListModel(MemberEmoji::presentationCharacters(), m_view);
    m_view->setModel(model);
    m_view->setCurrentIndex(model->index(0));
    layout->addWidget(m_view);
    // Twelve 36-pixel cells make 432, the two side margins add 24, and another 24 are spare: 480
    // pixels wide.
    resize(12 * 36 + 24 + 24, 320);
    const auto choose = [this](const QModelIndex &index) {
        if (!index.isValid())
            return;
        // The character goes out before close, since closing starts the deletion of this grid.
        emit chosen(index.data().toString());
        close();
    };
    connect(m_view, &QListView::clicked, this, choose);
    connect(m_view, &QListView::activated, this, choose);
}

MemberEmojiPicker::MemberEmojiPicker(const QString &emoji, QWidget *parent)
    : QWidget(parent) {
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);

    m_iconButton = new QToolButton(this);
    m_iconButton->setObjectName(QStringLiteral("chooseIcon"));
    m_iconButton->setToolTip(QStringLiteral("Choose member icon"));
    m_iconButton->setAccessibleName(QStringLiteral("Choose member icon"));
    m_iconButton->setAutoRaise(true);
    m_iconButton->setPopupMode(QToolButton::InstantPopup);
    // The button is 41 pixels square; the layout's 5-pixel margins leave 31 of them for the icon,
    // which is made at 28.
    m_iconButton->setFixedSize(31 + 10, 31 + 10);
    // The menu's own arrow would crowd the icon.
    m_iconButton->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    auto *iconLayout = new QHBoxLayout(m_iconButton);
    iconLayout->setContentsMargins(5, 5, 5, 5);
    m_icon = new TeamMemberIcon(std::nullopt, 28, m_iconButton);
    // Clicks on the icon fall through to the button under it; otherwise the icon would take them
    // and the menu would not open.
    m_icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    iconLayout->addWidget(m_icon);

    // The suggestions, four to a row; the tool button's menu opens and closes them as the button is pressed.
    m_choices = new QMenu(m_iconButton);
    auto *grid = new QWidget(m_choices);
    auto *gridLayout = new QGridLayout(grid);
    gridLayout->setContentsMargins(16, 16, 16, 16);
    gridLayout->setHorizontalSpacing(2);
    gridLayout->setVerticalSpacing(12);
    gridLayout->addWidget(ui::styledLabel(QStringLiteral("Member icon"), ui::TextStyle::Headline, grid), 0, 0,
                          1, 4);
    const QStringList suggestions = MemberEmoji::choices();
    for (qsizetype i = 0; i < suggestions.size(); ++i) {
        auto *option = new QToolButton(grid);
        option->setAutoRaise(true);
        option->setText(suggestions.at(i));
        option->setAccessibleName(suggestions.at(i));
        QFont large = option->font();
        large.setPointSize(18);
        option->setFont(large);
        option->setFixedSize(34, 34);
        // Row 0 holds the headline, so suggestions start in row 1: number 5 goes to row 1 + 5 / 4
        // = 2, column 5 % 4 = 1.
        gridLayout->addWidget(option, int(1 + i / 4), int(i % 4), Qt::AlignCenter);
        // The menu is closed by hand because a click on a button inside a widget action does not
        // trigger the action.
        connect(option, &QToolButton::clicked, this, [this, emoji = suggestions.at(i)] {
            setEmoji(emoji);
            m_choices->close();
        });
    }
    auto *gridAction = new QWidgetAction(m_choices);
    gridAction->setDefaultWidget(grid);
    m_choices->addAction(gridAction);
    m_iconButton->setMenu(m_choices);
    row->addWidget(m_iconButton);

    m_field = new QLineEdit(emoji, this);
    m_field->setPlaceholderText(QStringLiteral("Emoji"));
    m_field->setAccessibleName(QStringLiteral("Member emoji"));
    m_field->setFixedWidth(70);
    row->addWidget(m_field);
    connect(m_field, &QLineEdit::textChanged, this, [this](const QString &text) {
        sync();
        emit emojiChanged(text);
    });

    m_more = new QPushButton(QString::fromUtf8("More emoji…"), this);
    m_more->setObjectName(QStringLiteral("moreEmoji"));
    m_more->setAutoDefault(false);
    row->addWidget(m_more);
    connect(m_more, &QPushButton::clicked, this, &MemberEmojiPicker::showMore);

    m_reset = new QPushButton(QStringLiteral("Reset"), this);
    m_reset->setObjectName(QStringLiteral("resetEmoji"));
    m_reset->setAutoDefault(false);
    row->addWidget(m_reset);
    connect(m_reset, &QPushButton::clicked, this, [this] { setEmoji(QString()); });
    row->addStretch(1);
    // The field got its first text before textChanged was connected, so the icon and Reset still
    // need their first state; listeners are not told of that text.
    sync();
}

QString MemberEmojiPicker::emoji() const {
    return m_field->text();
}

// The field reports a change only when the text differs, so setting the same emoji again emits
// nothing.
void MemberEmojiPicker::setEmoji(const QString &emoji) {
    m_field->setText(emoji);
}

void MemberEmojiPicker::showMore() {
    m_field->setFocus(Qt::OtherFocusReason);
    // A character chosen in the grid takes the place of what the field holds.
    m_field->selectAll();
    const QPointer<MemberEmojiPicker> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->openGrid();
    });
}

void MemberEmojiPicker::openGrid() {
    if (m_grid)
        m_grid->close();
    m_grid = new MemberEmojiGrid(this);
    // insert replaces the selection showMore made: a field holding one selected emoji ends up with
    // the chosen one alone. Without a selection the character would go in at the cursor.
    connect(m_grid, &MemberEmojiGrid::chosen, this, [this](const QString &emoji) {
        m_field->insert(emoji);
        m_field->setFocus(Qt::OtherFocusReason);
    });
    // A popup is a window of its own and is placed in screen coordinates; this point is the
    // button's lower left corner.
    m_grid->move(m_more->mapToGlobal(QPoint(0, m_more->height())));
    m_grid->show();
    m_grid->view()->setFocus(Qt::PopupFocusReason);
}

// Empty text means no emoji: the icon gets nullopt rather than an empty string, and Reset hides as
// there is nothing to clear.
void MemberEmojiPicker::sync() {
    const QString text = m_field->text();
    m_icon->setEmoji(text.isEmpty() ? std::nullopt : std::optional<QString>(text));
    m_reset->setVisible(!text.isEmpty());
}

} // namespace kelm
