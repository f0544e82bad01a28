/*
 * Asks for a new title for one conversation and sends it through the team's client, staying open
 * until the outcome is known. save() raises m_saving and starts run(), which lowers it once the
 * outcome is in; while it is up, a second save and a dismissal are refused. A failure shows its
 * text and leaves the sheet open for another try, while success refreshes the team and then
 * accepts the dialog.
 */
#include "team/composer/team_conversation_rename_sheet.h"

#include "core/core_calling.h"
#include "platform/detached_task.h"
#include "team/model/team_model.h"
#include "team/model/team_replies.h"
#include "ui/keys/return_key.h"
#include "ui/sheets/busy_area.h"
#include "ui/sheets/sheet_drafts.h"
#include "ui/text/ui_style.h"

#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kelm {

namespace teamrename {

// Surrounding spaces do not count towards the limit, and a title of spaces alone is refused. The
// size is in UTF-16 units, so most emoji count as two.
bool validTitle(const QString &title) {
    const QString trimmed = title.trimmed();
    return !trimmed.isEmpty() && trimmed.size() <= titleLimit;
}

// The revision is the one the conversation had when the sheet was opened, not a fresh one; a
// conversation without a revision sends 1.
QJsonObject renameParams(const TeamConversation &conversation, const QString &title) {
    return QJsonObject{{QStringLiteral("memberId"), conversation.memberId},
                       {QStringLiteral("conversationId"), conversation.id},
                       {QStringLiteral("title"), title},
                       {QStringLiteral("expectedTitleRevision"), conversation.titleRevision.value_or(1)}};
}

} // namespace teamrename

TeamConversationRenameSheet::TeamConversationRenameSheet(TeamModel &team, TeamConversation conversation,
                                                         QWidget *parent)
    : QDialog(parent)
    , m_team(&team)
    , m_conversation(std::move(conversation)) {
    setWindowTitle(QStringLiteral("Rename conversation"));
    // Two conversations may carry the same default title: the draft goes by the conversation.
    SheetDrafts::declare(*this,
                         DraftTarget::saved(QStringLiteral("conversation title"),
                                            m_conversation.memberId + QLatin1Char('/') + m_conversation.id,
                                            m_conversation.titleRevision.value_or(0)));
    setFixedWidth(440);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    QLabel *heading = ui::styledLabel(QStringLiteral("Rename conversation"), ui::TextStyle::Title2, this);
    QFont bold = heading->font();
    bold.setWeight(QFont::DemiBold);
    heading->setFont(bold);
    column->addWidget(heading);
    m_field = new QLineEdit(m_conversation.title, this);
    m_field->setPlaceholderText(QStringLiteral("Title"));
    m_field->setAccessibleName(QStringLiteral("Title"));
    column->addWidget(m_field);
    column->addWidget(
        ui::styledLabel(QStringLiteral("Your title will be kept when the agent suggests a name."),
                        ui::TextStyle::Caption, this, true));
    m_error = ui::announcedPlainLabel(QString(), this, true);
    QPalette palette = m_error->palette();
    palette.setColor(QPalette::WindowText, ui::errorColor(this));
    m_error->setPalette(palette);
    m_error->hide();
    column->addWidget(m_error);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    connect(m_cancel, &QPushButton::clicked, this, &TeamConversationRenameSheet::reject);
    buttons->addWidget(m_cancel);
    m_rename = new QPushButton(QStringLiteral("Rename"), this);
    connect(m_rename, &QPushButton::clicked, this, &TeamConversationRenameSheet::save);
    buttons->addWidget(m_rename);
    column->addLayout(buttons);
    ui::bindReturn(*this, *m_field, *m_rename);
    connect(m_field, &QLineEdit::textChanged, this, &TeamConversationRenameSheet::sync);
    m_field->setFocus();
    m_field->selectAll();
    sync();
}

void TeamConversationRenameSheet::sync() {
    // The sheet waits for the rename with the keyboard where it is.
    ui::setBusy(*this, m_saving, QStringLiteral("Renaming the conversation\u2026"));
    // While saving, the button stays enabled whatever the field holds, so that Qt does not move
    // the keyboard away from it.
    m_rename->setEnabled(m_saving || teamrename::validTitle(m_field->text()));
}

// Cancel, Escape and closing the window all arrive here, so this one test keeps the sheet open
// until the rename has an outcome to show.
void TeamConversationRenameSheet::reject() {
    if (!ui::refuseWhileBusy(*this) && !m_saving)
        QDialog::reject();
}

void TeamConversationRenameSheet::save() {
    if (m_saving || !m_team || !teamrename::validTitle(m_field->text()))
        return;
    // Raised before the task starts: run() may finish at once, and its own reset has to come last
    // or the sheet would stay busy.
    m_saving = true;
    sync();
    detach(run(teamrename::renameParams(m_conversation, m_field->text())), "renaming a conversation");
}

QCoro::Task<void> TeamConversationRenameSheet::run(QJsonObject params) {
    // Both guards live in the coroutine's frame and can be read after the sheet is destroyed, when
    // m_team and the other members no longer can. Each wait is therefore followed by a test of
    // self before a member is touched.
    const QPointer<TeamConversationRenameSheet> self(this);
    const QPointer<TeamModel> team = m_team;
    if (!team)
        co_return;
    QCoro::Task<std::optional<QString>> call =
        callForFailure(team->sharedClient(), QStringLiteral("team.conversation.rename"), std::move(params));
    const std::optional<QString> failure = co_await std::move(call);
    if (!self)
        co_return;
    if (failure) {
        // An earlier message stays until this attempt has an outcome of its own.
        m_error->setText(*failure);
        m_error->show();
        m_saving = false;
        sync();
        co_return;
    }
    // The refresh is awaited before accept(), so the sheet stays busy until it ends. This second
    // wait is another chance for the sheet to go away, hence the repeated test below.
    if (team) {
        QCoro::Task<void> refreshing = team->refresh();
        co_await std::move(refreshing);
    }
    if (!self)
        co_return;
    m_saving = false;
    accept();
}

} // namespace kelm
