/*
 * Builds one row of widgets in the constructor and from then on only updates them: show() takes a
 * TeamChatContext and derives each widget's text, visibility and enabled state from it. Clicks
 * leave as signals, and the bar itself carries out none of the actions. show() also keeps a copy
 * of the context's state, which the archive button sends along with its request. The switcher's
 * menu gets its entries in show() too, so it is empty until a context with a state arrives.
 */
#include "team/conversation/team_conversation_bar.h"

#include "platform/icons.h"
#include "team/conversation/team_chat_actions.h"
#include "team/conversation/team_usage_view.h"
#include "ui/sheets/busy_area.h"
#include "ui/text/as_written.h"
#include "ui/text/elided_label.h"
#include "ui/text/menu_text.h"
#include "ui/text/ui_style.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

namespace kelm {

namespace {

// Plain text keeps a name or label that happens to contain markup from being rendered as rich
// text. The caption font is derived from the label's own font.
QLabel *captionLabel(QWidget *parent) {
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(ui::font(ui::TextStyle::Caption, label->font()));
    ui::makeSecondary(label);
    return label;
}

// The background comes from the palette, so the capsule follows the light or dark appearance
// without a second style.
const QString capsuleStyle =
    QStringLiteral("padding: 4px 7px; border-radius: 9px; background: palette(midlight);");

} // namespace

TeamConversationBar::TeamConversationBar(QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("conversationBar"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(22, 0, 22, 14);
    row->setSpacing(8);

    m_switcher = new QPushButton(this);
    m_switcher->setObjectName(QStringLiteral("conversationSwitcher"));
    m_switcher->setAccessibleName(QStringLiteral("Conversation"));
    m_switcher->setFlat(true);
    m_switcher->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 3px 6px; }"));
    m_switcher->setFixedWidth(340);
    // QPushButton does not take ownership of a menu given to setMenu(), so the button is also made
    // its parent. This one menu is kept for the bar's lifetime and only refilled, which is why
    // connecting to it once below is enough.
    m_switcher->setMenu(new QMenu(m_switcher));
    row->addWidget(m_switcher);

    m_newSession = new QToolButton(this);
    m_newSession->setObjectName(QStringLiteral("newSession"));
    m_newSession->setIcon(Icons::icon(QStringLiteral("square.and.pencil")));
    m_newSession->setAutoRaise(true);
    m_newSession->setToolTip(QStringLiteral("Start a new session with fresh context"));
    m_newSession->setAccessibleName(QStringLiteral("New session"));
    row->addWidget(m_newSession);
    // The stretch takes up the spare width: the switcher and the new session button stay at the
    // left, everything added after it moves to the right edge.
    row->addStretch(1);

    m_gitBadge = new QToolButton(this);
    m_gitBadge->setIcon(Icons::tinted(QStringLiteral("exclamationmark.circle"), ui::attentionColor()));
    m_gitBadge->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_gitBadge->setAutoRaise(true);
    m_gitBadge->setFont(ui::font(ui::TextStyle::Caption, m_gitBadge->font()));
    // The text is coloured through the button's own palette, so that it matches the tinted icon.
    QPalette orange = m_gitBadge->palette();
    orange.setColor(QPalette::ButtonText, ui::attentionColor());
    m_gitBadge->setPalette(orange);
    row->addWidget(m_gitBadge);

    m_archived = captionLabel(this);
    m_archived->setText(QStringLiteral("Archived"));
    m_archived->setAccessibleName(QStringLiteral("Archived"));
    m_archived->setStyleSheet(capsuleStyle);
    m_archived->setToolTip(QStringLiteral(
        "Chat and source changes are saved. Restore the worktree to reconnect Codex and continue."));
    row->addWidget(m_archived);

    m_worktree = new QToolButton(this);
    m_worktree->setIcon(Icons::icon(QStringLiteral("arrow.triangle.branch")));
    m_worktree->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_worktree->setAutoRaise(true);
    m_worktree->setFont(ui::font(ui::TextStyle::Caption, m_worktree->font()));
    row->addWidget(m_worktree);

    m_archive = new QToolButton(this);
    m_archive->setObjectName(QStringLiteral("archiveWorktree"));
    m_archive->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    row->addWidget(m_archive);

    m_context = captionLabel(this);
    m_context->setObjectName(QStringLiteral("contextUsage"));
    row->addWidget(m_context);
    m_usage = new TeamUsageView(this);
    row->addWidget(m_usage);
    m_account = captionLabel(this);
    m_account->setObjectName(QStringLiteral("accountLabel"));
    row->addWidget(m_account);

    // The action's data is the conversation ID that show() stored in the entry, so the choice does
    // not depend on the title, which two conversations may share.
    connect(m_switcher->menu(), &QMenu::triggered, this,
            [this](QAction *action) { emit conversationChosen(action->data().toString()); });
    connect(m_newSession, &QToolButton::clicked, this, &TeamConversationBar::newSessionRequested);
    connect(m_gitBadge, &QToolButton::clicked, this, &TeamConversationBar::gitDetailsRequested);
    connect(m_worktree, &QToolButton::clicked, this, &TeamConversationBar::gitDetailsRequested);
    // Without a state a click does nothing. An unset workspaceRemoved counts as false and asks for
    // an archive; only true asks for a restore.
    connect(m_archive, &QToolButton::clicked, this, [this] {
        if (m_state)
            emit workspaceRequested(*m_state, m_state->workspaceRemoved.value_or(false));
    });
}

// Safe to call repeatedly, as every widget is set again from the context. Its name hides
// QWidget::show(), so showing the bar itself through this type needs setVisible(true) or a
// qualified call.
void TeamConversationBar::show(const TeamChatContext &context) {
    m_state = context.state;
    const QString title = context.switcherTitle();
    // The title is cut to 320 px inside a button fixed at 340, which leaves 20 px for the 6 px
    // padding on each side and some slack. The tooltip carries the uncut title.
    m_switcher->setText(ui::asWritten(ui::ElidedLabel::elided(title, QFontMetrics(m_switcher->font()), 320)));
    m_switcher->setToolTip(title);
    QMenu *menu = m_switcher->menu();
    // An open menu is left alone, because clear() would remove the entries while the user is
    // choosing. It keeps its old list until a later show() finds it closed.
    if (!menu->isVisible()) {
        menu->clear();
        if (context.state) {
            for (const TeamConversation &conversation : context.state->conversations) {
                QAction *entry =
                    ui::addMenuItem(*menu, {teamchat::menuTitle(conversation)}, conversation.statusParts());
                entry->setData(conversation.id);
                if (conversation.id == context.state->conversationId)
                    entry->setIcon(Icons::icon(QStringLiteral("checkmark")));
            }
        }
    }
    // New session and the archive button wait for the Team model's work with the keyboard where it is.
    m_newSession->setEnabled(!context.startBlocked());
    ui::setBusy(*m_newSession, context.teamWait());

    // The optional values below share one pattern: no value hides the widget and also empties its
    // text, so nothing from an earlier context lingers.
    const std::optional<QString> badge = context.gitBadge();
    m_gitBadge->setVisible(badge.has_value());
    m_gitBadge->setText(badge.value_or(QString()));
    m_gitBadge->setToolTip(context.state && context.state->git ? context.state->git->detail : QString());

    m_archived->setVisible(context.showsArchivedCapsule());
    const std::optional<QString> worktree = context.worktreeCapsule();
    m_worktree->setVisible(worktree.has_value());
    m_worktree->setText(worktree.value_or(QString()));
    m_worktree->setToolTip(context.worktreeHelp());

    // Without a value the button is only hidden; its label, help and icon keep their last settings
    // until there is a button to draw again.
    const std::optional<TeamArchiveButton> archive = context.archiveButton();
    m_archive->setVisible(archive.has_value());
    if (archive) {
        m_archive->setText(archive->label);
        m_archive->setAccessibleName(archive->label);
        m_archive->setToolTip(archive->help);
        m_archive->setEnabled(archive->enabled);
        // Only an idle archive button has an icon. With busy false and restore true, for example,
        // plainArchive is false, so the icon is cleared and the style becomes text only.
        const bool plainArchive = !archive->busy && !archive->restore;
        m_archive->setIcon(plainArchive ? Icons::icon(QStringLiteral("archivebox")) : QIcon());
        m_archive->setToolButtonStyle(plainArchive ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonTextOnly);
    }
    // Runs outside the block above so that a hidden button is also updated, with no wait, instead
    // of keeping the one from the last context.
    ui::setBusy(*m_archive, archive ? archive->waitingFor : std::nullopt);

    const std::optional<QString> usedContext = context.contextUsage();
    m_context->setVisible(usedContext.has_value());
    m_context->setText(usedContext.value_or(QString()));
    // True only when there is a state, which makes the dereference for the usage view below valid.
    const bool account = context.state && context.state->account;
    m_usage->setVisible(account);
    if (account)
        m_usage->show(*context.state);
    const std::optional<QString> label = context.accountLabel();
    m_account->setVisible(label.has_value());
    m_account->setText(label.value_or(QString()));
    m_account->setToolTip(label.value_or(QString()));
}

// isVisibleTo() asks whether the label would show if the bar did, so the answer holds even while
// the bar or its window is not on screen.
QString TeamConversationBar::contextText() const {
    return m_context->isVisibleTo(this) ? m_context->text() : QString();
}

QString TeamConversationBar::accountText() const {
    return m_account->isVisibleTo(this) ? m_account->text() : QString();
}

} // namespace kelm
