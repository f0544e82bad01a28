/*
 * Shows a conversation's Git status in a dialog, asks the core for a fresh check and lets the user
 * choose the target that the check compares with. start() detaches request(), which sends the
 * call, keeps a failure in m_error or a returned status in m_answer, redraws through sync() and,
 * on success, reloads the team model. status() picks what is drawn: the model's status if it has
 * one for the conversation, else m_answer. The model's stateChanged leads to sync() as well, so
 * the sheet follows loads it did not start. sync() leaves the target field alone, so typed text
 * survives a redraw.
 */
#include "storage/workspace_git_sheet.h"

#include "core/core_calling.h"
#include "core/failure_text.h"
#include "core/reply_object.h"
#include "model/json_decoder.h"
#include "model/text_parts.h"
#include "model/timestamps.h"
#include "platform/detached_task.h"
#include "team/model/team_model.h"
#include "team/model/team_replies.h"
#include "ui/keys/return_key.h"
#include "ui/sheets/sheet_drafts.h"
#include "ui/text/ui_style.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kelm {

namespace {

// The reply of "team.workspace.git": the status of the check it ran.
struct WorkspaceGitAnswer {
    std::optional<WorkspaceGitStatus> git;
};

void decode(const JsonValue &value, WorkspaceGitAnswer &out) {
    JsonObject object(value);
    object.read("git", out.git);
}

// The target key has three forms: with automatic it is null, with sendTarget alone it is the text,
// and with neither it is left out. So (true, false, "main") sends "main", (false, true, "main")
// sends null and (false, false, "main") sends no target. If both flags are set, automatic wins.
QJsonObject workspaceGitParams(const QString &memberID, const QString &conversationID, bool sendTarget,
                               bool automatic, const QString &target) {
    QJsonObject params = conversationParams(TeamConversationKey{memberID, conversationID});
    if (automatic)
        params.insert(QStringLiteral("target"), QJsonValue::Null);
    else if (sendTarget)
        params.insert(QStringLiteral("target"), target); // as typed: spaces are the owner's to send
    return params;
}

} // namespace

WorkspaceGitSheet::WorkspaceGitSheet(TeamModel &team, QString memberID, QString conversationID,
                                     QWidget *parent)
    : QDialog(parent)
    , m_team(&team)
    , m_memberID(std::move(memberID))
    , m_conversationID(std::move(conversationID)) {
    ui::focusReturn(*this);
    setWindowTitle(QStringLiteral("Workspace changes"));
    // The draft's key joins both ids, so each member and conversation pair has its own. The
    // members are read here because the parameters were moved from in the initializer list.
    SheetDrafts::declare(*this, DraftTarget::fresh(QStringLiteral("workspace git target"),
                                                   m_memberID + QLatin1Char('/') + m_conversationID));
    setFixedWidth(620);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(14);
    column->addWidget(ui::sheetTitle(QStringLiteral("Workspace changes"), this));

    // Groups what needs a status, so that sync() can hide it all at once while there is none.
    m_statusArea = new QWidget(this);
    auto *statusLayout = new QVBoxLayout(m_statusArea);
    statusLayout->setContentsMargins(0, 0, 0, 0);
    statusLayout->setSpacing(14);
    m_headline = ui::styledLabel(QString(), ui::TextStyle::Headline, m_statusArea);
    m_headline->setObjectName(QStringLiteral("headline"));
    statusLayout->addWidget(m_headline);
    m_detail = ui::styledLabel(QString(), ui::TextStyle::Callout, m_statusArea, true);
    statusLayout->addWidget(m_detail);
    m_commits = ui::styledLabel(QString(), ui::TextStyle::Body, m_statusArea, true);
    m_commits->setObjectName(QStringLiteral("commits"));
    statusLayout->addWidget(m_commits);
    m_checked = ui::styledLabel(QString(), ui::TextStyle::Caption, m_statusArea, true);
    m_checked->setObjectName(QStringLiteral("checked"));
    statusLayout->addWidget(m_checked);
    m_files = new QPlainTextEdit(m_statusArea);
    m_files->setObjectName(QStringLiteral("files"));
    m_files->setReadOnly(true);
    m_files->setAccessibleName(QStringLiteral("Changed files"));
    // Each file has its own line; without wrapping, a long path stays on it and the view scrolls
    // sideways.
    m_files->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_files->setMaximumHeight(250);
    m_files->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // The system's fixed font comes with its own size, so it is given that of the Callout style
    // used around it.
    mono.setPointSizeF(ui::font(ui::TextStyle::Callout).pointSizeF());
    m_files->setFont(mono);
    statusLayout->addWidget(m_files);
    column->addWidget(m_statusArea);

    m_target = new QLineEdit(this);
    m_target->setObjectName(QStringLiteral("target"));
    m_target->setPlaceholderText(QStringLiteral("Integration target, e.g. refs/remotes/origin/main"));
    m_target->setAccessibleName(QStringLiteral("Integration target"));
    column->addWidget(m_target);
    column->addWidget(ui::styledLabel(
        QStringLiteral(
            "Status describes the whole working folder, including changes from other sessions using it."),
        ui::TextStyle::Caption, this, true));
    m_errorLabel = ui::announcedPlainLabel(QString(), this);
    QPalette errorPalette = m_errorLabel->palette();
    errorPalette.setColor(QPalette::WindowText, ui::errorColor(this));
    m_errorLabel->setPalette(errorPalette);
    column->addWidget(m_errorLabel);

    auto *buttons = new QHBoxLayout;
    auto *refreshButton = new QPushButton(QStringLiteral("Refresh"), this);
    m_setTarget = new QPushButton(QStringLiteral("Set target"), this);
    m_setTarget->setObjectName(QStringLiteral("setTarget"));
    auto *automatic = new QPushButton(QStringLiteral("Use automatic target"), this);
    auto *close = new QPushButton(QStringLiteral("Close"), this);
    // Left auto-default, as buttons in a QDialog are, one of these could take the Return that
    // bindReturn() below ties to the target field and Set target.
    for (QPushButton *button : {refreshButton, m_setTarget, automatic, close})
        button->setAutoDefault(false);
    buttons->addWidget(refreshButton);
    buttons->addWidget(m_setTarget);
    buttons->addWidget(automatic);
    buttons->addStretch(1);
    buttons->addWidget(close);
    column->addLayout(buttons);
    ui::bindReturn(*this, *m_target, *m_setTarget);

    connect(refreshButton, &QPushButton::clicked, this, [this] { start(false, false); });
    connect(m_setTarget, &QPushButton::clicked, this, [this] { start(true, false); });
    // Clearing the field also disables Set target through textChanged. The field stays empty after
    // the check, as sync() does not write to it; a target the core reports appears in the commits
    // sentence instead.
    connect(automatic, &QPushButton::clicked, this, [this] {
        m_target->clear();
        start(false, true);
    });
    connect(close, &QPushButton::clicked, this, &WorkspaceGitSheet::reject);
    // Only an empty field disables the button. A single space counts as text and is sent as typed.
    connect(m_target, &QLineEdit::textChanged, this,
            [this] { m_setTarget->setEnabled(!m_target->text().isEmpty()); });
    connect(&team, &TeamModel::stateChanged, this, &WorkspaceGitSheet::sync);

    if (const std::optional<WorkspaceGitStatus> current = status())
        m_target->setText(current->target.value_or(QString()));
    // Setting an empty text on an empty field emits no textChanged, so the button's first state
    // has to be set directly.
    m_setTarget->setEnabled(!m_target->text().isEmpty());
    sync();
}

// Returns a copy, so the result stays valid when the model replaces its state. A conversation the
// model holds without a Git status also falls through to m_answer. Where the model does have one,
// it wins even over a newer answer, which is why request() reloads the model after a check.
std::optional<WorkspaceGitStatus> WorkspaceGitSheet::status() const {
    if (m_team && m_team->state()) {
        for (const TeamConversation &conversation : m_team->state()->conversations) {
            if (conversation.id == m_conversationID && conversation.git)
                return conversation.git;
        }
    }
    // A conversation the Team model does not hold (another member's, a deleted project's): the core
    // answered the check by its ids.
    return m_answer;
}

QString WorkspaceGitSheet::target() const {
    return m_target->text();
}

void WorkspaceGitSheet::setTarget(const QString &target) {
    m_target->setText(target);
}

QString WorkspaceGitSheet::headline(const WorkspaceGitStatus &status) {
    // The badge comes first, so it is shown even while the status is "checking".
    if (const std::optional<QString> badge = status.badge())
        return *badge;
    if (status.status == QLatin1String("checking"))
        return QString::fromUtf8("Checking…");
    return QStringLiteral("No uncommitted files or branch commits found");
}

QString WorkspaceGitSheet::commitsSentence(const WorkspaceGitStatus &status) {
    // An absent count and zero both give an empty text, on which sync() hides the label. One
    // commit takes the singular form; three without a target read as commits that are outside "the
    // comparison branch".
    if (!status.branchCommits || *status.branchCommits < 1)
        return QString();
    return countText(*status.branchCommits, QStringLiteral("commit is"), QStringLiteral("commits are")) +
           QStringLiteral(" outside ") + status.target.value_or(QStringLiteral("the comparison branch")) +
           QStringLiteral(". This compares local Git references; it does not indicate whether delivered work "
                          "needs review.");
}

void WorkspaceGitSheet::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    // Both flags are false, so merely opening the sheet sends no target. m_shown limits this to
    // the first showing.
    start(false, false);
}

void WorkspaceGitSheet::sync() {
    const std::optional<WorkspaceGitStatus> current = status();
    m_statusArea->setVisible(current.has_value());
    if (current) {
        m_headline->setText(headline(*current));
        m_detail->setText(current->detail);
        const QString commits = commitsSentence(*current);
        m_commits->setText(commits);
        m_commits->setVisible(!commits.isEmpty());
        m_checked->setText(current->checkedAt ? QStringLiteral("Checked ") + dateLabel(*current->checkedAt)
                                              : QString());
        m_checked->setVisible(current->checkedAt.has_value());
        const QString files = current->files.join(QLatin1Char('\n'));
        // setPlainText() would reset the scroll position and the selection, so an unchanged list
        // is left alone when the model reports a change elsewhere.
        if (m_files->toPlainText() != files)
            m_files->setPlainText(files);
    }
    m_errorLabel->setText(m_error.value_or(QString()));
    m_errorLabel->setVisible(m_error.has_value());
    // Comes last, as the size depends on which labels are now visible.
    adjustSize();
}

void WorkspaceGitSheet::start(bool sendTarget, bool automatic) {
    detach(request(sendTarget, automatic), "checking a workspace's Git status");
}

QCoro::Task<void> WorkspaceGitSheet::request(bool sendTarget, bool automatic) {
    const QPointer<WorkspaceGitSheet> self(this);
    const QPointer<TeamModel> team = m_team;
    if (!team)
        co_return;
    const std::shared_ptr<CoreCalling> core = team->sharedClient();
    // The target is read before the wait, so the check uses the text as it was at the click,
    // whatever is typed meanwhile.
    const QJsonObject params =
        workspaceGitParams(m_memberID, m_conversationID, sendTarget, automatic, target());
    std::optional<QString> failure;
    std::optional<WorkspaceGitStatus> answer;
    try {
        QCoro::Task<QByteArray> call = core->call(QStringLiteral("team.workspace.git"), params);
        const QByteArray bytes = co_await std::move(call);
        // Any JSON will do; a status in it is shown.
        if (readReplyObject(bytes).contains(QLatin1String("git")))
            answer = decodeRecord<WorkspaceGitAnswer>(bytes).git;
    } catch (const std::exception &error) {
        failure = failureText(error);
    }
    if (!self)
        co_return;
    // Assigned after a success too, which clears the error of an earlier check.
    self->m_error = failure;
    // A failed check, or a reply without a status, keeps the previous answer in view.
    if (answer)
        self->m_answer = std::move(answer);
    self->sync();
    // status() prefers the model's copy to m_answer, so the model must be reloaded for the new
    // result to show. After a failure there is nothing new to load.
    if (!failure && team) {
        QCoro::Task<void> reload = team->refresh();
        co_await std::move(reload);
    }
    // Sent after the reload, and after failures as well, so a listener must look at error() to
    // tell the two apart. It is not sent when the model was already gone at the start.
    if (self)
        emit self->requestFinished();
}

} // namespace kelm
