/*
 * Shows what the core finds in a member's folder and lets the owner create a repository there or
 * turn worktrees on. The first show starts a check through run(), whose answer lands in m_setup,
 * and sync() then decides from it which buttons appear. Both actions are coroutines that set
 * m_busy, wait, and touch the sheet again only if it still exists. The sheet accepts itself once
 * worktrees are on; until then it stays open with the latest result or error.
 */
#include "storage/git_setup_sheet.h"

#include "core/core_calling.h"
#include "core/failure_text.h"
#include "platform/detached_task.h"
#include "platform/file_manager.h"
#include "storage/storage_sheet_column.h"
#include "team/model/team_model.h"
#include "team/model/team_replies.h"
#include "ui/keys/return_key.h"
#include "ui/sheets/busy_area.h"
#include "ui/sheets/fit_height.h"
#include "ui/text/announced_label.h"
#include "ui/text/inline_error.h"
#include "ui/text/ui_style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace kelm {

namespace {

// A check sends the member id alone. Creating adds the member's revision and the path from the
// last check, so the request names the state and folder the owner was shown.
QJsonObject gitSetupParams(const TeamMember &member, bool initialize,
                           const std::optional<GitSetupState> &setup) {
    QJsonObject params;
    params.insert(QStringLiteral("memberId"), member.id);
    if (initialize) {
        params.insert(QStringLiteral("expectedRevision"), member.revision);
        params.insert(QStringLiteral("confirmedPath"), setup ? setup->path : QString());
    }
    return params;
}

} // namespace

GitSetupSheet::GitSetupSheet(TeamModel &team, TeamMember member, QWidget *parent)
    : QDialog(parent)
    , m_team(&team)
    , m_member(std::move(member)) {
    ui::focusReturn(*this);
    setWindowTitle(QStringLiteral("Set up Git for worktrees"));
    setFixedWidth(560);
    const StorageSheetColumn frame = storageSheetColumn(*this);
    m_column = frame.widget;
    QVBoxLayout *column = frame.layout;
    column->addWidget(ui::sheetTitle(QStringLiteral("Set up Git for worktrees"), m_column));
    QLabel *repository =
        ui::styledLabel(m_member.repositoryPath, ui::TextStyle::Callout, m_column, false, true);
    repository->setAccessibleName(QStringLiteral("Repository folder"));
    column->addWidget(repository);

    m_setupArea = new QWidget(m_column);
    auto *setup = new QVBoxLayout(m_setupArea);
    setup->setContentsMargins(0, 0, 0, 0);
    setup->setSpacing(16);
    m_detail = ui::announcedPlainLabel(QString(), m_setupArea, true);
    m_detail->setObjectName(QStringLiteral("detail"));
    setup->addWidget(m_detail);
    m_missingNote =
        ui::styledLabel(QStringLiteral("Create repository adds a .git folder. It does not commit or upload "
                                       "any files. Existing conversations continue in their original "
                                       "folder."),
                        ui::TextStyle::Callout, m_setupArea, true);
    setup->addWidget(m_missingNote);
    auto *buttons = new QHBoxLayout;
    auto *showFolder = new QPushButton(QStringLiteral("Show folder"), m_setupArea);
    m_create = new QPushButton(QStringLiteral("Create repository"), m_setupArea);
    m_create->setObjectName(QStringLiteral("create"));
    m_use = new QPushButton(QStringLiteral("Use worktrees for new conversations"), m_setupArea);
    m_use->setObjectName(QStringLiteral("use"));
    for (QPushButton *button : {showFolder, m_create, m_use}) {
        // Push buttons inside a QDialog are auto-default unless told otherwise, and Return could
        // then press one that does not have the focus.
        button->setAutoDefault(false);
        buttons->addWidget(button);
    }
    buttons->addStretch(1);
    setup->addLayout(buttons);
    column->addWidget(m_setupArea);

    m_errorView = new InlineError(m_column);
    column->addWidget(m_errorView);

    auto *bottom = new QHBoxLayout;
    auto *check = new QPushButton(QStringLiteral("Check again"), m_column);
    check->setObjectName(QStringLiteral("checkAgain"));
    check->setAutoDefault(false);
    bottom->addWidget(check);
    m_progress = ui::busyIndicator(m_column);
    bottom->addWidget(m_progress);
    bottom->addStretch(1);
    auto *close = new QPushButton(QStringLiteral("Close"), m_column);
    close->setAutoDefault(false);
    bottom->addWidget(close);
    column->addLayout(bottom);

    connect(showFolder, &QPushButton::clicked, this, [this] {
        // The path comes from the last check's result, not from the member's own repositoryPath.
        if (m_setup)
            revealInFileManager(QUrl::fromLocalFile(m_setup->path));
    });
    connect(m_create, &QPushButton::clicked, this, [this] { detach(run(true), "creating a repository"); });
    connect(m_use, &QPushButton::clicked, this, [this] { detach(useWorktrees(), "turning worktrees on"); });
    connect(check, &QPushButton::clicked, this, [this] { detach(run(false), "checking a member's folder"); });
    connect(close, &QPushButton::clicked, this, &GitSetupSheet::reject);
    // The sheet opens checking the folder, the keyboard on its one control shown meanwhile.
    check->setFocus(Qt::OtherFocusReason);
    // Brings the widgets in line with the starting state: no result and not busy, so the set-up
    // area and the progress bar start hidden.
    sync();
}

void GitSetupSheet::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    // A dialog gets a show event each time it is shown again, so the flag limits the automatic
    // check to the first one.
    if (m_shown)
        return;
    m_shown = true;
    detach(run(false), "checking a member's folder");
}

void GitSetupSheet::reject() {
    // Escape and the window's close button reach this as well as Close. The m_busy test keeps the
    // sheet open during a call even when the first test lets the request through.
    if (!ui::refuseWhileBusy(*m_column) && !m_busy)
        QDialog::reject();
}

void GitSetupSheet::sync() {
    // Waiting refuses input without disabling: a disabled sheet would drop the keyboard.
    ui::setBusy(*m_column, m_busy, m_waitingFor);
    m_progress->setVisible(m_busy);
    m_setupArea->setVisible(m_setup.has_value());
    // The last result stays on display while a new call runs. A status other than "missing" or
    // "ready" leaves the explanation and Show folder, with neither action offered.
    if (m_setup) {
        m_detail->setText(m_setup->detail);
        const bool missing = m_setup->status == QLatin1String("missing");
        m_missingNote->setVisible(missing);
        m_create->setVisible(missing);
        m_use->setVisible(m_setup->status == QLatin1String("ready"));
    }
    m_errorView->setText(m_error);
    // adjustSize() would measure the wrapped sentences at the width they hint at, not the sheet's, and cut
    // the folder's explanation short.
    ui::fitHeightToWidth(*this);
    emit stateChanged();
}

QCoro::Task<void> GitSetupSheet::run(bool initialize) {
    // The sheet can be destroyed while the call is pending, so after the wait its members are
    // reached only through this pointer, once it has been tested.
    const QPointer<GitSetupSheet> self(this);
    if (!m_team)
        co_return;
    // Held by the coroutine itself, so the client outlives the wait even if the Team model goes
    // away.
    const std::shared_ptr<CoreCalling> core = m_team->sharedClient();
    // The revision of the member the sheet was built with: creating asks about the folder the owner saw.
    const QJsonObject params = gitSetupParams(m_member, initialize, m_setup);
    const QString method =
        initialize ? QStringLiteral("team.worktrees.initialize") : QStringLiteral("team.worktrees.inspect");
    m_busy = true;
    m_waitingFor = initialize ? QStringLiteral("Creating the repository\u2026")
                              : QStringLiteral("Checking the folder\u2026");
    // An error from an earlier attempt is cleared before the wait, so it is not shown next to the
    // new progress text.
    m_error.reset();
    sync();
    // The outcome is gathered in locals because the catch block may run after the sheet is gone,
    // when writing to m_error would touch freed memory.
    std::optional<GitSetupState> state;
    std::optional<QString> failure;
    try {
        QCoro::Task<QByteArray> call = core->call(method, params);
        const QByteArray bytes = co_await std::move(call);
        state = decodeRecord<GitSetupState>(bytes);
    } catch (const std::exception &error) {
        failure = failureText(error);
    }
    if (!self)
        co_return;
    // Only a decoded reply replaces the result. If a check fails after an earlier one found
    // "missing", the Create button stays and the error appears beneath it.
    if (state)
        self->m_setup = std::move(state);
    self->m_error = failure;
    self->m_busy = false;
    self->sync();
    // A check done again is heard with its result, the same as before or not.
    if (!failure)
        self->m_detail->repeat();
}

QCoro::Task<void> GitSetupSheet::useWorktrees() {
    const QPointer<GitSetupSheet> self(this);
    const QPointer<TeamModel> team = m_team;
    if (!team)
        co_return;
    // Starts from the sheet's copy and prefers the model's current record, so changes made to the
    // member while the sheet was open go into the request. A member no longer listed is sent as
    // the sheet knew it. This is a copy, so it stays valid if the model's list changes during the
    // wait.
    TeamMember latest = m_member;
    for (const TeamMember &candidate : team->members()) {
        if (candidate.id == m_member.id) {
            latest = candidate;
            break;
        }
    }
    m_busy = true;
    m_waitingFor = QStringLiteral("Turning worktrees on\u2026");
    sync();
    QCoro::Task<bool> configuring = team->configureWorktrees(latest, true);
    const bool on = co_await std::move(configuring);
    if (!self)
        co_return;
    self->m_busy = false;
    // The error is looked at before the result: a failure keeps the sheet open with its message,
    // while false without an error leads to a fresh check.
    if (team && team->error()) {
        self->m_error = team->error();
        self->sync();
        co_return;
    }
    if (!on) {
        // The folder stopped being ready since the last check: say what it is now rather than close as if
        // worktrees were on.
        self->sync();
        // run() sets m_busy again for its own call. Nothing touches the sheet after this wait, so
        // self needs no second test.
        QCoro::Task<void> checking = self->run(false);
        co_await std::move(checking);
        co_return;
    }
    // Closes through accept(), which has no busy check of its own, unlike reject(); m_busy is
    // already cleared by now.
    self->accept();
}

} // namespace kelm
