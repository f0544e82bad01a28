/*
 * Asks the core what is wrong with one conversation's worktree, shows the path and the problem,
 * and offers at most one remedy, chosen by workspaceRemedy(). The work runs in two coroutines:
 * refresh() loads the details, and run() sends a remedy and, when it succeeds, refreshes the Team
 * model and ends in refresh(). Both store their result in m_details and m_error before they drop
 * the busy flag, because setBusy() redraws the sheet from those fields through render(). The sheet
 * may be destroyed while a coroutine waits, so each one holds a QPointer to it and tests that
 * before touching a member again.
 */
#include "team/dock/workspace_problem_sheet.h"

#include "core/core_calling.h"
#include "core/failure_text.h"
#include "platform/detached_task.h"
#include "team/model/team_model.h"
#include "team/model/team_replies.h"
#include "ui/keys/return_key.h"
#include "ui/sheets/busy_area.h"
#include "ui/text/inline_error.h"
#include "ui/text/ui_style.h"

#include <QAction>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace kelm {

namespace {

// The extra keys go in last, so one that repeats "memberId" or "conversationId" would replace the
// target's value. With a "confirmedPath" as extra the result has three keys.
QJsonObject workspaceProblemParams(const TeamWorkspaceTarget &target, const QJsonObject &extra = {}) {
    QJsonObject params;
    params.insert(QStringLiteral("memberId"), target.memberID);
    params.insert(QStringLiteral("conversationId"), target.conversationID);
    for (auto it = extra.constBegin(); it != extra.constEnd(); ++it)
        params.insert(it.key(), it.value());
    return params;
}

} // namespace

WorkspaceProblemSheet::WorkspaceProblemSheet(TeamModel &team, TeamWorkspaceTarget target, QWidget *parent)
    : QDialog(parent)
    , m_team(team)
    , m_target(std::move(target)) {
    setWindowTitle(QStringLiteral("Conversation workspace"));
    // The quit command reaches the application while this sheet blocks its window, even while busy: only
    // the content is disabled, never the dialog.
    if (parent) {
        // A window's shortcut does not fire while this sheet has the keyboard, so the quit action
        // is added to the sheet too. addAction() takes no ownership: the action still belongs to
        // the window, and the QPointer m_quit turns null if it goes first.
        for (QAction *action : parent->window()->findChildren<QAction *>()) {
            if (action->shortcut() == QKeySequence(Qt::CTRL | Qt::Key_Q)) {
                addAction(action);
                m_quit = action;
            }
        }
    }
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_content = new QWidget(this);
    outer->addWidget(m_content);
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(14);
    QLabel *title =
        ui::styledLabel(QStringLiteral("Conversation workspace"), ui::TextStyle::Title2, m_content);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    column->addWidget(title);
    m_path = ui::plainLabel(QString(), m_content, true);
    m_problem = ui::plainLabel(QString(), m_content);
    m_markText = ui::plainLabel(
        QStringLiteral(
            "If you intentionally deleted this worktree, mark it as removed to clear this alert. Your "
            "conversation, task records and Git branch stay. Manually deleted uncommitted files cannot "
            "be recovered without saved recovery data."),
        m_content);
    m_markRemoved = new QPushButton(QStringLiteral("Mark as removed…"), m_content);
    m_restore = new QPushButton(QStringLiteral("Restore saved worktree"), m_content);
    m_advice =
        ui::plainLabel(QStringLiteral("Reconnect the volume or restore the original folder. Removal can "
                                      "only be acknowledged for a missing managed worktree with an "
                                      "accessible parent and no active processes."),
                       m_content);
    ui::makeSecondary(m_advice);
    // Push buttons in a dialog are auto-default, which lets Return press them; that is turned off
    // here so Return does not start a remedy by accident.
    for (QPushButton *button : {m_markRemoved, m_restore})
        button->setAutoDefault(false);
    column->addWidget(m_path);
    column->addWidget(m_problem);
    column->addWidget(m_markText);
    column->addWidget(m_markRemoved, 0, Qt::AlignLeft);
    column->addWidget(m_restore, 0, Qt::AlignLeft);
    column->addWidget(m_advice);
    m_errorView = new InlineError(m_content);
    column->addWidget(m_errorView);
    auto *row = new QHBoxLayout;
    auto *refreshButton = new QPushButton(QStringLiteral("Refresh"), m_content);
    refreshButton->setAutoDefault(false);
    m_progress = ui::busyIndicator(m_content);
    auto *close = new QPushButton(QStringLiteral("Close"), m_content);
    row->addWidget(refreshButton);
    row->addWidget(m_progress);
    row->addStretch(1);
    row->addWidget(close);
    column->addLayout(row);

    connect(refreshButton, &QPushButton::clicked, this,
            [this] { detach(refresh(), "workspace problem refresh"); });
    // Close goes through the reject() override, so it is refused while a request runs, just as
    // Escape is.
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    ui::focusReturn(*this);
    connect(m_markRemoved, &QPushButton::clicked, this, &WorkspaceProblemSheet::confirmMarkRemoved);
    connect(m_restore, &QPushButton::clicked, this,
            [this] { detach(run(QStringLiteral("team.workspace.restore"), {}), "workspace restore"); });
    // No details are loaded yet, so this first pass hides the path, the problem and the remedies
    // and gives the sheet its size.
    render();
}

// A dialog can be shown more than once; the flag keeps a later show from loading again and from
// replacing what is on screen.
void WorkspaceProblemSheet::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    if (m_loadedOnce)
        return;
    m_loadedOnce = true;
    detach(refresh(), "workspace problem load");
}

// Escape, the Close button and QDialog's own close handling all end here, which is why
// closeEvent() has to deal with the busy case itself.
void WorkspaceProblemSheet::reject() {
    if (m_busy) {
        ui::refuseWhileBusy(*m_content);
        return;
    }
    QDialog::reject();
}

void WorkspaceProblemSheet::closeEvent(QCloseEvent *event) {
    // Qt holds the window manager's close back from the window this sheet blocks, so it arrives here. While
    // busy the sheet cannot close on its own; the close asks the application to quit instead, as Ctrl+Q
    // does. A close the application asks for when quitting goes through.
    if (m_busy && event->spontaneous()) {
        event->ignore();
        if (m_quit)
            m_quit->trigger();
        return;
    }
    if (m_busy) {
        // done() is called directly because reject() would refuse while busy, and the base
        // closeEvent() goes through reject() and would keep the sheet open.
        QDialog::done(QDialog::Rejected);
        event->accept();
        return;
    }
    QDialog::closeEvent(event);
}

// Callers store m_details and m_error before they clear the flag, so one redraw shows the result
// and the released controls together.
void WorkspaceProblemSheet::setBusy(bool busy) {
    m_busy = busy;
    render();
}

void WorkspaceProblemSheet::render() {
    // Waiting refuses input without disabling: a disabled sheet opens on nothing and drops the keyboard.
    ui::setBusy(*m_content, m_busy, QStringLiteral("Checking the workspace\u2026"));
    m_progress->setVisible(m_busy);
    const bool loaded = m_details.has_value();
    m_path->setVisible(loaded);
    m_problem->setVisible(loaded);
    // Before the first successful load there is no remedy. After a failed reload m_details still
    // holds the previous answer, so its path and remedy stay on screen beside the error.
    const WorkspaceRemedy remedy = loaded ? workspaceRemedy(*m_details) : WorkspaceRemedy::None;
    if (loaded) {
        m_path->setText(m_details->path);
        m_problem->setText(m_details->problem.value_or(QStringLiteral("The workspace problem has cleared.")));
    }
    m_markText->setVisible(remedy == WorkspaceRemedy::MarkRemoved);
    m_markRemoved->setVisible(remedy == WorkspaceRemedy::MarkRemoved);
    m_restore->setVisible(remedy == WorkspaceRemedy::Restore);
    m_advice->setVisible(remedy == WorkspaceRemedy::Advice);
    m_errorView->setText(m_error);
    // The wrapped texts decide the height at the sheet's fixed width.
    m_content->layout()->invalidate();
    // The layout was invalidated because labels were just shown, hidden or refilled, which leaves
    // its cached heights stale. The outer layout has no margins, so the content's height is also
    // the dialog's.
    setFixedSize(590, m_content->layout()->totalHeightForWidth(590));
}

// Leaves m_details alone until a new reply has been parsed, so a failure adds an error without
// emptying the sheet.
QCoro::Task<void> WorkspaceProblemSheet::refresh() {
    const QPointer<WorkspaceProblemSheet> self(this);
    m_error.reset();
    setBusy(true);
    std::optional<WorkspaceProblem> loaded;
    std::optional<QString> failure;
    try {
        const QJsonObject params = workspaceProblemParams(m_target);
        const QByteArray reply =
            co_await m_team.client().call(QStringLiteral("team.workspace.problem"), params);
        if (!self)
            co_return;
        // A reply that cannot be decoded throws into the same handler as a failed call, and both
        // end as text in m_error.
        loaded = WorkspaceProblem::parse(reply);
    } catch (const std::exception &error) {
        failure = failureText(error);
    }
    // Needed besides the test inside the try block: a call that throws skips that one, and the
    // sheet may have gone during the wait.
    if (!self)
        co_return;
    if (loaded)
        m_details = loaded;
    m_error = failure;
    setBusy(false);
}

// The method and the extra keys are taken by value, since the coroutine goes on after the caller's
// temporaries are gone.
QCoro::Task<void> WorkspaceProblemSheet::run(QString method, QJsonObject extra) {
    const QPointer<WorkspaceProblemSheet> self(this);
    m_error.reset();
    setBusy(true);
    QCoro::Task<std::optional<QString>> call =
        callForFailure(m_team.sharedClient(), method, workspaceProblemParams(m_target, extra));
    const std::optional<QString> failure = co_await std::move(call);
    if (!self)
        co_return;
    // The details stay as they were, so the same remedy is still offered and can be tried again.
    if (failure) {
        m_error = failure;
        setBusy(false);
        co_return;
    }
    co_await m_team.refresh();
    if (!self)
        co_return;
    // The sheet is still busy at this point and refresh() is what releases it, so the remedy
    // buttons do not come back between the remedy and the new details.
    co_await refresh();
}

// One confirmation at a time: m_confirmation is set while the box exists and goes back to null
// when the box is destroyed.
void WorkspaceProblemSheet::confirmMarkRemoved() {
    if (m_confirmation)
        return;
    m_confirmation = new QMessageBox(
        QMessageBox::Warning, QStringLiteral("Mark this missing worktree as removed?"),
        QStringLiteral("Mark this missing worktree as removed?"), QMessageBox::NoButton, this);
    m_confirmation->setInformativeText(
        QStringLiteral("No files will be deleted or recreated. Only this workspace "
                       "alert clears; independent questions and approvals remain."));
    m_confirmation->setTextFormat(Qt::PlainText);
    QPushButton *mark =
        m_confirmation->addButton(QStringLiteral("Mark as removed"), QMessageBox::DestructiveRole);
    QPushButton *cancel = m_confirmation->addButton(QMessageBox::Cancel);
    // Irreversible: never the default.
    m_confirmation->setDefaultButton(cancel);
    m_confirmation->setEscapeButton(cancel);
    // The box deletes itself on closing, and the destroyed handler below then clears the plain
    // pointer; without that, the guard at the top would block later confirmations.
    m_confirmation->setAttribute(Qt::WA_DeleteOnClose);
    m_confirmation->setWindowModality(Qt::WindowModal);
    const QPointer<WorkspaceProblemSheet> self(this);
    connect(m_confirmation, &QMessageBox::buttonClicked, this, [this, mark](QAbstractButton *button) {
        if (button != mark)
            return;
        QJsonObject extra;
        // The path on display goes with the request, so the core receives exactly the folder the
        // user was shown when agreeing.
        extra.insert(QStringLiteral("confirmedPath"), m_details ? m_details->path : QString());
        detach(run(QStringLiteral("team.workspace.markRemoved"), extra), "workspace mark removed");
    });
    connect(m_confirmation, &QObject::destroyed, this, [this] { m_confirmation = nullptr; });
    m_confirmation->open();
}

} // namespace kelm
