/*
 * Shows one conversation's worktree in a dialog and sends the core the requests that keep,
 * archive, restore or mark it removed. The first showing starts refresh(), which lists the
 * worktree, measures it and, if measuring fails, inspects it; run() sends an action and, when that
 * succeeds, goes on to refresh(). Both leave their results in m_row, m_error, m_missingDetails and
 * m_folderGone, and sync() redraws the controls from these. Both are coroutines that may outlive
 * the sheet, so after a wait they test a QPointer before touching a member. While m_loading is
 * set, act() and reject() do nothing.
 */
#include "storage/team_workspace_sheet.h"

#include "core/core_calling.h"
#include "core/failure_text.h"
#include "core/reply_object.h"
#include "platform/detached_task.h"
#include "platform/file_manager.h"
#include "storage/storage_sheet_column.h"
#include "storage/workspace_git_sheet.h"
#include "team/model/team_model.h"
#include "team/model/team_replies.h"
#include "ui/keys/return_key.h"
#include "ui/sheets/busy_area.h"
#include "ui/sheets/sheet_size.h"
#include "ui/text/as_written.h"
#include "ui/text/inline_error.h"
#include "ui/text/ui_style.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace kelm {

namespace {

// The ids go in first and extra second, so an extra entry with the same key as an id would replace
// it.
QJsonObject workspaceSheetParams(const TeamWorkspaceTarget &target, const QJsonObject &extra) {
    QJsonObject params = conversationParams(TeamConversationKey{target.memberID, target.conversationID});
    for (auto it = extra.constBegin(); it != extra.constEnd(); ++it)
        params.insert(it.key(), it.value());
    return params;
}

// The list and this conversation's entry in it; throws what the call or the decoding throws.
QCoro::Task<std::optional<StoredWorktree>> workspaceSheetListRow(std::shared_ptr<CoreCalling> core,
                                                                 QString conversationID) {
    QCoro::Task<QByteArray> call = core->call(QStringLiteral("team.storage.list"), QJsonObject());
    const QByteArray bytes = co_await std::move(call);
    const WorktreeStorageSnapshot snapshot = decodeRecord<WorktreeStorageSnapshot>(bytes);
    // The request names no conversation, so the match is made here. No match gives nullopt, which
    // is not a failure: the sheet then hides its details without an error.
    for (const StoredWorktree &worktree : snapshot.worktrees) {
        if (worktree.id == conversationID)
            co_return worktree;
    }
    co_return std::nullopt;
}

QLabel *workspaceSheetValue(QWidget *parent, bool selectable = false) {
    QLabel *label = ui::plainLabel(QString(), parent, selectable);
    return label;
}

} // namespace

// Builds the controls once, with their changing texts empty, and ends in sync(), which hides the
// details because m_row is still empty. No request is sent from here; that waits for showEvent().
TeamWorkspaceSheet::TeamWorkspaceSheet(TeamModel &team, TeamWorkspaceTarget target, QWidget *parent)
    : QDialog(parent)
    , m_team(&team)
    , m_target(std::move(target)) {
    ui::focusReturn(*this);
    setWindowTitle(QStringLiteral("Free up space"));
    setFixedWidth(630);
    ui::holdToSmallestWindow(*this);
    const StorageSheetColumn frame = storageSheetColumn(*this);
    // sync() and reject() pass this widget to the busy helpers, so a control meant to wait with
    // the others belongs inside it.
    m_column = frame.widget;
    QVBoxLayout *column = frame.layout;

    column->addWidget(ui::sheetTitle(QStringLiteral("Free up space"), m_column));

    // Holds what depends on a row, so that one setVisible() in sync() covers it. The error,
    // Refresh and Close stay outside and remain in view when the list could not be loaded.
    m_details = new QWidget(m_column);
    auto *details = new QVBoxLayout(m_details);
    details->setContentsMargins(0, 0, 0, 0);
    details->setSpacing(16);
    auto *form = new QFormLayout;
    m_folder = workspaceSheetValue(m_details, true);
    m_folder->setObjectName(QStringLiteral("folder"));
    form->addRow(QStringLiteral("Folder"), m_folder);
    m_sizeLabel = new QLabel(QStringLiteral("Checkout size"), m_details);
    m_size = workspaceSheetValue(m_details);
    m_size->setObjectName(QStringLiteral("size"));
    form->addRow(m_sizeLabel, m_size);
    m_recoveryLabel = new QLabel(QStringLiteral("Recovery data"), m_details);
    m_recovery = workspaceSheetValue(m_details);
    form->addRow(m_recoveryLabel, m_recovery);
    details->addLayout(form);
    // Qt reads a single & in a button's text as a mnemonic marker, hence the pass through
    // asWritten().
    m_gitButton =
        new QPushButton(ui::asWritten(QString::fromUtf8("Changes & integration target…")), m_details);
    m_gitButton->setObjectName(QStringLiteral("gitDetails"));
    details->addWidget(m_gitButton, 0, Qt::AlignLeft);
    details->addWidget(ui::divider(m_details));
    details->addWidget(ui::styledLabel(
        QStringLiteral(
            "Keep chat history and source changes, including uncommitted tracked files and new files "
            "that Git does not ignore. Remove the checkout and all ignored files, including "
            "dependencies, builds and local configuration such as .env. Ignored files are not "
            "restored."),
        ui::TextStyle::Body, m_details, true));
    m_excludedToggle = new QToolButton(m_details);
    m_excludedToggle->setText(QStringLiteral("Folders and files to remove"));
    m_excludedToggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_excludedToggle->setArrowType(Qt::RightArrow);
    m_excludedToggle->setCheckable(true);
    m_excludedToggle->setAutoRaise(true);
    details->addWidget(m_excludedToggle);
    m_excludedArea = new QScrollArea(m_details);
    m_excludedArea->setAccessibleName(QStringLiteral("Excluded files"));
    // The label is put in while it is still empty. A resizable widget follows the text that sync()
    // writes later, where otherwise it would keep its first size.
    m_excludedArea->setWidgetResizable(true);
    m_excludedArea->setMaximumHeight(100);
    m_excludedArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_excluded = ui::styledLabel(QString(), ui::TextStyle::Caption, m_excludedArea, false, true);
    m_excluded->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Clear of the box's edge, as text in a field is.
    m_excluded->setContentsMargins(6, 4, 6, 4);
    m_excludedArea->setWidget(m_excluded);
    // Matches the toggle, which starts unchecked with its arrow to the right.
    m_excludedArea->hide();
    details->addWidget(m_excludedArea);
    m_detail = ui::styledLabel(QString(), ui::TextStyle::Callout, m_details, true);
    details->addWidget(m_detail);
    m_keep = new QCheckBox(QStringLiteral("Keep this worktree"), m_details);
    m_keep->setObjectName(QStringLiteral("keep"));
    details->addWidget(m_keep);
    auto *actions = new QHBoxLayout;
    m_showFolder = new QPushButton(QStringLiteral("Show folder"), m_details);
    m_showFolder->setAutoDefault(false);
    actions->addWidget(m_showFolder);
    actions->addStretch(1);
    m_action = new QPushButton(m_details);
    m_action->setObjectName(QStringLiteral("action"));
    // A push button in a QDialog is auto-default unless told otherwise, and the dialog may then
    // let Return press it. This one can remove a checkout.
    m_action->setAutoDefault(false);
    actions->addWidget(m_action);
    details->addLayout(actions);
    column->addWidget(m_details);

    m_errorView = new InlineError(m_column);
    column->addWidget(m_errorView);

    auto *bottom = new QHBoxLayout;
    auto *refreshButton = new QPushButton(QStringLiteral("Refresh"), m_column);
    refreshButton->setAutoDefault(false);
    bottom->addWidget(refreshButton);
    m_progress = ui::busyIndicator(m_column);
    bottom->addWidget(m_progress);
    m_progressLabel = ui::styledLabel(QString(), ui::TextStyle::Caption, m_column, true);
    bottom->addWidget(m_progressLabel);
    bottom->addStretch(1);
    auto *close = new QPushButton(QStringLiteral("Close"), m_column);
    close->setAutoDefault(false);
    bottom->addWidget(close);
    column->addLayout(bottom);

    connect(m_gitButton, &QPushButton::clicked, this, &TeamWorkspaceSheet::openGitDetails);
    connect(m_excludedToggle, &QToolButton::toggled, this, [this](bool open) {
        m_excludedToggle->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        m_excludedArea->setVisible(open);
        fitContent();
    });
    // clicked, unlike toggled, is not emitted by setChecked(), so a state set from code sends no
    // request. The box changes before the core has agreed; if the call fails, m_row is unchanged
    // and sync() passes its kept value to the box again.
    connect(m_keep, &QCheckBox::clicked, this, [this](bool kept) {
        QJsonObject extra;
        extra.insert(QStringLiteral("kept"), kept);
        detach(run(QStringLiteral("team.storage.keep"), extra), "keeping a worktree");
    });
    connect(m_showFolder, &QPushButton::clicked, this, [this] {
        if (m_row)
            revealInFileManager(QUrl::fromLocalFile(m_row->path));
    });
    connect(m_action, &QPushButton::clicked, this, &TeamWorkspaceSheet::act);
    connect(refreshButton, &QPushButton::clicked, this,
            [this] { detach(refresh(), "reloading a worktree"); });
    connect(close, &QPushButton::clicked, this, &TeamWorkspaceSheet::reject);
    sync();
}

void TeamWorkspaceSheet::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    // A sheet hidden and shown again gets another show event. Only the first one loads; after that
    // Refresh and run() do.
    if (m_shown)
        return;
    m_shown = true;
    detach(refresh(), "loading a worktree");
}

// Close calls this, and QDialog also routes Escape and the window's own close button here, so this
// one test covers all three.
void TeamWorkspaceSheet::reject() {
    if (!ui::refuseWhileBusy(*m_column) && !m_loading)
        QDialog::reject();
}

// A removed worktree has no checkout to miss, so it does not count. The test is needed because
// refresh() returns early for a removed row and leaves m_folderGone as it was: if the folder was
// found gone and the next list says removed, the answer here is false.
bool TeamWorkspaceSheet::folderMissing() const {
    return m_folderGone && m_row && !m_row->removed;
}

// The order decides: a restorable row gives Restore even if an earlier inspection allowed marking.
// An absent canMarkRemoved counts as no, and no row at all gives the last title. sync() and act()
// compare these very texts to choose what to do, so new wording here must be carried over to both.
QString TeamWorkspaceSheet::actionTitle() const {
    if (m_row && m_row->restorable)
        return QStringLiteral("Restore worktree");
    if (m_row && !m_row->removed && m_missingDetails && m_missingDetails->canMarkRemoved.value_or(false))
        return QString::fromUtf8("Mark as removed…");
    return QStringLiteral("Free up space");
}

// Ends in sync(), which draws at once, so callers store m_row and m_error before they call this.
// The progress text is dropped when loading ends.
void TeamWorkspaceSheet::setLoading(bool loading, const QString &progress) {
    m_loading = loading;
    m_progressText = loading ? progress : QString();
    sync();
}

void TeamWorkspaceSheet::sync() {
    // The column waits for each request, the keyboard staying on the control it was on.
    ui::setBusy(*m_column, m_loading,
                m_progressText.isEmpty() ? QStringLiteral("Loading the worktree\u2026") : m_progressText);
    m_progress->setVisible(m_loading);
    m_progressLabel->setText(m_progressText);
    m_progressLabel->setVisible(m_loading && !m_progressText.isEmpty());
    m_errorView->setText(m_error);
    // Without a row the labels keep their old texts, which is harmless only because the whole
    // block is hidden.
    m_details->setVisible(m_row.has_value());
    if (m_row) {
        const StoredWorktree &row = *m_row;
        m_folder->setText(row.path);
        m_sizeLabel->setText(row.removed ? QStringLiteral("Removed checkout")
                                         : QStringLiteral("Checkout size"));
        // A size measured before the folder went is no size of anything on disk now.
        const bool missing = folderMissing();
        m_size->setText(row.checkoutBytes && !missing ? formattedBytes(*row.checkoutBytes)
                                                      : QStringLiteral("Not measured"));
        // Zero recovery bytes hide the label as well as the value, so the form shows no half-empty
        // line.
        const bool recovery = row.recoveryBytes >= 1;
        m_recoveryLabel->setVisible(recovery);
        m_recovery->setVisible(recovery);
        m_recovery->setText(recovery ? formattedBytes(row.recoveryBytes) : QString());
        m_gitButton->setEnabled(!row.removed && !missing);
        // An absent list and an empty one are treated alike: neither the toggle nor the list is
        // shown.
        const bool excluded = !row.removed && row.excluded && !row.excluded->isEmpty();
        m_excludedToggle->setVisible(excluded);
        // The toggle keeps its checked state through a reload, so a list the user had opened is
        // open again once the new row has one.
        m_excludedArea->setVisible(excluded && m_excludedToggle->isChecked());
        m_excluded->setText(excluded ? row.excluded->join(QLatin1Char('\n')) : QString());
        m_detail->setVisible(!row.detail.isEmpty());
        m_detail->setText(row.detail);
        ui::showStored(*m_keep, row.kept);
        m_keep->setEnabled(!row.removed);
        m_showFolder->setEnabled(!row.removed && !missing);
        const QString title = actionTitle();
        m_action->setText(title);
        // actionTitle() returns the other two titles only when the row or the inspection allows
        // them, so only archiving needs the further test of canClean.
        m_action->setEnabled(title != QLatin1String("Free up space") || row.canClean);
        m_action->setToolTip(title == QLatin1String("Free up space")
                                 ? QStringLiteral("Keep chat and source changes. Remove the checkout and all "
                                                  "ignored files; ignored files are not restored.")
                                 : QString());
    }
    // The height is computed from the texts and visibilities set above, so this must follow them.
    // The signal goes last, so that its listeners find the sheet finished.
    fitContent();
    emit stateChanged();
}

void TeamWorkspaceSheet::fitContent() {
    // Wrapped lines (the folder's path, the explanation) are measured at the sheet's own width, and the
    // height follows what each step shows, shrinking as well as growing: adjustSize() would measure them at
    // the content's preferred width and keep the minimum height an earlier step had set.
    // Inner layouts first, so that each outer one reads the sizes of what changed since the last step.
    const QList<QWidget *> inner = findChildren<QWidget *>();
    // findChildren() lists a parent before its descendants, so walking the list backwards reaches
    // the innermost layouts first.
    for (auto it = inner.crbegin(); it != inner.crend(); ++it) {
        if (QLayout *own = (*it)->layout())
            own->activate();
    }
    QLayout *frame = layout();
    frame->activate();
    // No taller than the room a sheet has: the list of folders and files to remove gives up its height first.
    const int height = std::min(frame->hasHeightForWidth() ? frame->totalHeightForWidth(width())
                                                           : frame->totalSizeHint().height(),
                                ui::sheetRoom(*this).height());
    // Setting both limits pins the height, and renewing both at each step lets it shrink: going
    // from 500 to 400, a minimum left at 500 would stop the resize there. Content that needs 900
    // in a room of 700 gets 700.
    setMinimumHeight(height);
    setMaximumHeight(height);
    resize(width(), height);
}

void TeamWorkspaceSheet::act() {
    // The button can be pressed only with a row in view, but the slot checks for itself, as a
    // second request must not start while one runs.
    if (m_loading || !m_row)
        return;
    // The title is worked out again from the present state, not read from the button. The marking
    // title is matched by its beginning because it ends in an ellipsis character, which Latin-1
    // cannot hold. canClean is not tested here: sync() disables the button for that.
    const QString title = actionTitle();
    if (title == QLatin1String("Restore worktree"))
        detach(run(QStringLiteral("team.workspace.restore")), "restoring a worktree");
    else if (title.startsWith(QLatin1String("Mark as removed")))
        confirmMissing();
    else
        detach(run(QStringLiteral("team.workspace.archive")), "archiving a worktree");
}

void TeamWorkspaceSheet::confirmMissing() {
    // open() below returns at once and the answer arrives through the button's signal, so nothing
    // may follow it that needs the choice. The sheet is the parent, so the box cannot outlive it.
    auto *box = new QMessageBox(
        QMessageBox::Warning, QStringLiteral("Mark this missing worktree as removed?"),
        QStringLiteral("Mark this missing worktree as removed?"), QMessageBox::NoButton, this);
    box->setObjectName(QStringLiteral("confirmMissing"));
    box->setTextFormat(Qt::PlainText);
    box->setInformativeText(QStringLiteral(
        "No files will be deleted. The chat and Git branch stay; pending questions and approvals remain."));
    QPushButton *mark = box->addButton(QStringLiteral("Mark as removed"), QMessageBox::AcceptRole);
    QPushButton *cancel = box->addButton(QMessageBox::Cancel);
    // Marking cannot be undone here: Return does not choose it unless it has the focus.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    // Only this button is connected, so Cancel and Escape just close the box. The path is read
    // from m_row at the click, not when the box opened, and is empty if there is no row by then.
    connect(mark, &QPushButton::clicked, this, [this] {
        QJsonObject extra;
        extra.insert(QStringLiteral("confirmedPath"), m_row ? m_row->path : QString());
        detach(run(QStringLiteral("team.workspace.markRemoved"), extra), "marking a worktree removed");
    });
    box->open();
}

void TeamWorkspaceSheet::openGitDetails() {
    // The sheet below takes the model by reference, so a model that is gone must be caught before
    // the dereference.
    if (!m_team)
        return;
    auto *sheet = new WorkspaceGitSheet(*m_team, m_target.memberID, m_target.conversationID, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->open();
}

// Works in steps and draws after each: the listed row is shown while its size is still being
// measured. Exceptions from the calls are caught and their texts kept for m_error.
QCoro::Task<void> TeamWorkspaceSheet::refresh() {
    const QPointer<TeamWorkspaceSheet> self(this);
    if (!m_team)
        co_return;
    // The shared pointer keeps the client alive through the waits even if the model goes. The id
    // and the parameters are copied for the same reason: the sheet's own members cannot be read
    // once it is destroyed.
    const std::shared_ptr<CoreCalling> core = m_team->sharedClient();
    const QString conversationID = m_target.conversationID;
    const QJsonObject params = workspaceSheetParams(m_target, {});
    m_error.reset();
    setLoading(true, QString::fromUtf8("Loading…"));

    std::optional<QString> listFailure;
    std::optional<StoredWorktree> row;
    try {
        QCoro::Task<std::optional<StoredWorktree>> listing = workspaceSheetListRow(core, conversationID);
        row = co_await std::move(listing);
    } catch (const std::exception &error) {
        listFailure = failureText(error);
    }
    if (!self)
        co_return;
    if (listFailure) {
        // m_row is left alone, so a row from an earlier load stays in view beside the error.
        self->m_error = listFailure;
        self->setLoading(false);
        co_return;
    }
    self->m_row = row;
    // With no worktree, or with its checkout already removed, there is nothing on disk to measure.
    if (!row || row->removed) {
        self->setLoading(false);
        co_return;
    }

    self->setLoading(true, QString::fromUtf8("Measuring…"));
    // The failure is kept and dealt with after the handler, because C++ allows no co_await inside
    // a catch block and the inspection has to wait for its reply.
    std::optional<QString> measureFailure;
    try {
        QCoro::Task<QByteArray> preview = core->call(QStringLiteral("team.storage.preview"), params);
        const QByteArray bytes = co_await std::move(preview);
        // The value read is not used: the measured row comes from the second listing. An exception
        // from the call, the reading or that listing counts as a failed measurement.
        readReplyObject(bytes);
        QCoro::Task<std::optional<StoredWorktree>> listing = workspaceSheetListRow(core, conversationID);
        std::optional<StoredWorktree> measured = co_await std::move(listing);
        if (self) {
            // If the worktree has left the list in the meantime, this empties m_row and the
            // details disappear.
            self->m_row = std::move(measured);
            self->m_folderGone = false; // measured: the folder is there
        }
    } catch (const std::exception &error) {
        measureFailure = failureText(error);
    }
    if (!self)
        co_return;
    if (measureFailure) {
        // A folder that vanished cannot be measured: the inspection says whether it may be marked removed.
        std::optional<QString> inspectFailure;
        std::optional<TeamWorkspaceDetails> details;
        try {
            QCoro::Task<QByteArray> inspect = core->call(QStringLiteral("team.workspace.inspect"), params);
            const QByteArray bytes = co_await std::move(inspect);
            details = decodeRecord<TeamWorkspaceDetails>(bytes);
        } catch (const std::exception &error) {
            inspectFailure = failureText(error);
        }
        if (!self)
            co_return;
        // When the inspection succeeds, the measuring error is still what the user sees, now with
        // marking offered if canMarkRemoved is true. When it fails too, its own error is shown
        // instead.
        if (details) {
            self->m_folderGone = details->canMarkRemoved.value_or(false);
            self->m_missingDetails = std::move(details);
            self->m_error = measureFailure;
        } else {
            self->m_error = inspectFailure;
        }
    }
    self->setLoading(false);
}

// The arguments are taken by value because the coroutine is still running after its caller's
// locals, such as the extra object built in a click handler, are gone.
QCoro::Task<void> TeamWorkspaceSheet::run(QString method, QJsonObject extra) {
    const QPointer<TeamWorkspaceSheet> self(this);
    const QPointer<TeamModel> team = m_team;
    if (!team)
        co_return;
    const std::shared_ptr<CoreCalling> core = team->sharedClient();
    const QJsonObject params = workspaceSheetParams(m_target, extra);
    m_error.reset();
    // Keeping and marking removed have no text of their own and show this one.
    QString progress = QString::fromUtf8("Working…");
    if (method == QLatin1String("team.workspace.archive"))
        progress = QString::fromUtf8("Freeing space…");
    else if (method == QLatin1String("team.workspace.restore"))
        progress = QString::fromUtf8("Restoring…");
    setLoading(true, progress);
    QCoro::Task<std::optional<QString>> call = callForFailure(core, method, params);
    // A failure comes back as a text, not as an exception; an empty optional means that the core
    // took the action.
    const std::optional<QString> failure = co_await std::move(call);
    if (!self)
        co_return;
    // Nothing is reloaded after a failure: the old row stays, and sync() draws the controls from
    // it again.
    if (failure) {
        self->m_error = failure;
        self->setLoading(false);
        co_return;
    }
    // The inspection described the worktree before the action: what the sheet offers now follows the
    // reload (a worktree just marked removed is not offered that again).
    self->m_missingDetails.reset();
    self->m_folderGone = false;
    // Sent before any reload, so a slot that calls row() still gets the worktree as it was before
    // the action. m_loading is still set, which keeps the sheet open and busy while the model
    // reloads.
    emit self->worktreeChanged();
    // The local pointer is used, not m_team, since the sheet may have been destroyed by a slot of
    // the signal above.
    if (team) {
        QCoro::Task<void> teamReload = team->refresh();
        co_await std::move(teamReload);
    }
    if (!self)
        co_return;
    // refresh() clears m_error and measures again, so an error shown after a successful action
    // comes from this reload.
    QCoro::Task<void> reload = self->refresh();
    co_await std::move(reload);
}

} // namespace kelm
