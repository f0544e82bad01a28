/*
 * Lets a person find, check and apply the Codex executable. Opening the sheet inspects the
 * installation and goes straight on to a check; a "ready" result enables Apply, which configures
 * the path, refreshes the team and closes the sheet. The path, candidates, result, error and
 * progress flags live in fields, and `sync()` redraws the widgets from them, so a change to those
 * fields has to be followed by it. A result belongs to one path and is dropped when the path
 * changes. The sheet may be destroyed during a core call, so the coroutines look at a guarded
 * pointer before touching it again.
 */
#include "team/members/team_runtime_sheet.h"

#include "core/core_calling.h"
#include "core/failure_text.h"
#include "platform/detached_task.h"
#include "platform/icons.h"
#include "team/model/team_model.h"
#include "team/model/team_replies.h"
#include "ui/keys/return_key.h"
#include "ui/sheets/busy_area.h"
#include "ui/sheets/fit_height.h"
#include "ui/sheets/sheet_drafts.h"
#include "ui/text/ui_style.h"
#include "ui/widgets/link_button.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QUrl>
#include <QVBoxLayout>

namespace kelm {

namespace {

const char runtimeSheetInstructions[] = "https://developers.openai.com/docs/codex-cli";

// Changes one role in a copy of the label's palette, so its other colours stay as they were.
void runtimeSheetTint(QLabel *label, const QColor &color) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

// Shared by the check and the configure call, so both name the path in the same way. An empty
// path, which stands for automatic detection, is still sent under the key.
QJsonObject runtimeSheetParams(const QString &path) {
    QJsonObject params;
    params.insert(QStringLiteral("executable"), path);
    return params;
}

} // namespace

TeamRuntimeSheet::TeamRuntimeSheet(TeamModel &team, QWidget *parent)
    : QDialog(parent)
    , m_team(&team) {
    ui::focusReturn(*this);
    setWindowTitle(QStringLiteral("Codex setup"));
    SheetDrafts::declare(*this, DraftTarget::fresh(QStringLiteral("codex setup"), QString()));
    setFixedWidth(600);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // Everything sits in one body widget because the busy state is set and asked for on it, not on
    // the dialog.
    m_body = new QWidget(this);
    outer->addWidget(m_body);
    auto *layout = new QVBoxLayout(m_body);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(16);

    auto *title = new QLabel(QStringLiteral("Codex setup"), m_body);
    QFont titleFont = ui::font(ui::TextStyle::Title2, title->font());
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    layout->addWidget(title);
    layout->addWidget(
        ui::styledLabel(QStringLiteral("Check your installation without starting an agent. Applying a "
                                       "change requires all agent work, dictation and account "
                                       "changes to be idle."),
                        ui::TextStyle::Body, m_body, true));

    m_field = new QLineEdit(m_body);
    m_field->setObjectName(QStringLiteral("executablePath"));
    m_field->setPlaceholderText(QStringLiteral("Automatic detection, or a custom executable path"));
    m_field->setAccessibleName(QStringLiteral("Codex executable"));
    layout->addWidget(m_field);
    // `textEdited` reports typing but not `setText`, so a path written into the field by `sync()`
    // does not come back here as an edit.
    connect(m_field, &QLineEdit::textEdited, this, &TeamRuntimeSheet::setPath);

    auto *buttons = new QHBoxLayout;
    auto *choose = new QPushButton(QString::fromUtf8("Choose executable…"), m_body);
    auto *automatic = new QPushButton(QStringLiteral("Use automatic detection"), m_body);
    auto *again = new QPushButton(QStringLiteral("Check again"), m_body);
    again->setObjectName(QStringLiteral("checkAgain"));
    for (QPushButton *button : {choose, automatic, again})
        buttons->addWidget(button);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    connect(choose, &QPushButton::clicked, this, &TeamRuntimeSheet::chooseExecutable);
    // The path is emptied first because the check takes its copy of `m_path` as it starts.
    connect(automatic, &QPushButton::clicked, this, [this] {
        setPath(QString());
        run(check());
    });
    connect(again, &QPushButton::clicked, this, [this] { run(check()); });

    // A push button keeps room for its menu arrow beside its text.
    m_detected = new QPushButton(QStringLiteral("Use detected installation"), m_body);
    // Buttons in a dialog are auto-default unless told otherwise, and Return could then open this
    // menu.
    m_detected->setAutoDefault(false);
    // The menu starts empty; `sync()` fills it from the candidates and hides the button when there
    // are none.
    m_detected->setMenu(new QMenu(m_detected));
    layout->addWidget(m_detected, 0, Qt::AlignLeft);

    m_result = new QWidget(m_body);
    auto *result = new QVBoxLayout(m_result);
    result->setContentsMargins(0, 0, 0, 0);
    result->setSpacing(8);
    auto *statusRow = new QHBoxLayout;
    statusRow->setSpacing(6);
    m_statusSymbol = new QLabel(m_result);
    statusRow->addWidget(m_statusSymbol);
    m_status = new ui::AnnouncedLabel(m_result);
    m_status->setObjectName(QStringLiteral("checkStatus"));
    m_status->setTextFormat(Qt::PlainText);
    statusRow->addWidget(m_status);
    statusRow->addStretch(1);
    result->addLayout(statusRow);
    // The core's words are as long as they need to be: the sheet grows to show the result whole (sync).
    m_version = ui::styledLabel(QString(), ui::TextStyle::Callout, m_result, false, true);
    m_version->setObjectName(QStringLiteral("checkVersion"));
    m_version->setFont(QFont(QStringLiteral("monospace"), m_version->font().pointSize()));
    result->addWidget(m_version);
    m_checkedPath = ui::styledLabel(QString(), ui::TextStyle::Caption, m_result, false, true);
    m_checkedPath->setObjectName(QStringLiteral("checkPath"));
    result->addWidget(m_checkedPath);
    m_detail = ui::styledLabel(QString(), ui::TextStyle::Callout, m_result);
    m_detail->setObjectName(QStringLiteral("checkDetail"));
    result->addWidget(m_detail);
    layout->addWidget(m_result);

    auto *link = new ui::LinkButton(QStringLiteral("Codex installation instructions"), m_body);
    link->setObjectName(QStringLiteral("installationInstructions"));
    connect(link, &QPushButton::clicked, this, [this] {
        if (m_team && m_team->openExternalURL)
            m_team->openExternalURL(QUrl(QString::fromLatin1(runtimeSheetInstructions)));
    });
    layout->addWidget(link);

    m_errorLabel = ui::announcedStyledLabel(QString(), ui::TextStyle::Body, m_body, false, true);
    m_errorLabel->setObjectName(QStringLiteral("errorText"));
    runtimeSheetTint(m_errorLabel, ui::errorColor(this));
    layout->addWidget(m_errorLabel);

    auto *bottom = new QHBoxLayout;
    m_spinner = new QProgressBar(m_body);
    // A range of 0 to 0 makes the bar show activity without a percentage, as the calls report no
    // progress.
    m_spinner->setRange(0, 0);
    m_spinner->setTextVisible(false);
    m_spinner->setMaximumWidth(60);
    bottom->addWidget(m_spinner);
    bottom->addStretch(1);
    auto *close = new QPushButton(QStringLiteral("Close"), m_body);
    close->setShortcut(QKeySequence::Cancel);
    bottom->addWidget(close);
    m_apply = new QPushButton(QStringLiteral("Apply installation"), m_body);
    m_apply->setObjectName(QStringLiteral("applyInstallation"));
    bottom->addWidget(m_apply);
    layout->addLayout(bottom);
    connect(close, &QPushButton::clicked, this, &TeamRuntimeSheet::reject);
    connect(m_apply, &QPushButton::clicked, this, [this] { run(apply()); });

    // The sheet waits for its first inspection with the keyboard already on the path.
    m_field->setFocus(Qt::OtherFocusReason);
    // Draws the waiting state now, since `load()` does not redraw before its first reply arrives.
    sync();
    run(load());
}

// Gives the task away: the sheet keeps no handle to it and cannot stop it, which is why the
// coroutines check for themselves whether the sheet still exists.
void TeamRuntimeSheet::run(QCoro::Task<void> task) {
    detach(std::move(task), "the Codex setup");
}

// The Close button, Escape and the window's own close all arrive here. A successful `apply()`
// leaves through `accept()` and is not held up by this test.
void TeamRuntimeSheet::reject() {
    // Closing waits for the first inspection and for a running check or apply: there is no cancel.
    if (!ui::refuseWhileBusy(*m_body) && !working())
        QDialog::reject();
}

// Drops the result as soon as the path differs, which also turns Apply off. With "/a" checked and
// ready, typing "/ab" clears the result, and going back to "/a" needs a new check.
void TeamRuntimeSheet::setPath(const QString &path) {
    if (path != m_path)
        m_checked.reset();
    m_path = path;
    sync();
}

// `open()` returns at once and the choice arrives later by signal. Choosing a file only sets the
// path; unlike the detected installations, it does not start a check.
void TeamRuntimeSheet::chooseExecutable() {
    auto *dialog = new QFileDialog(this, QStringLiteral("Choose executable"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    // Executables often sit below dot directories, which the dialog would not list without the
    // hidden entries.
    dialog->setFilter(QDir::AllEntries | QDir::Hidden | QDir::System);
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString &file) {
        if (!file.isEmpty())
            setPath(file);
    });
    dialog->open();
}

// Rebuilds what is shown from the fields alone, so it can be called at any time and as often as
// needed.
void TeamRuntimeSheet::sync() {
    // Waiting refuses input without disabling: a disabled sheet would drop the keyboard.
    ui::setBusy(*m_body, working(),
                m_applying ? QStringLiteral("Applying the installation\u2026")
                           : QStringLiteral("Checking the Codex installation\u2026"));
    // While the person types, the texts already match and the field is left alone. Calling
    // `setText` anyway would move the cursor and clear the modified flag that `load()` relies on.
    if (m_field->text() != m_path) {
        const QSignalBlocker blocker(m_field);
        m_field->setText(m_path);
    }
    QMenu *menu = m_detected->menu();
    menu->clear();
    for (const QString &candidate : m_candidates) {
        // Paths are shown as written: "&" would mark a shortcut.
        QString title = candidate;
        // "/opt/a&b" becomes "/opt/a&&b" in the title and is shown with one "&"; the action itself
        // uses the unchanged candidate.
        title.replace(QLatin1Char('&'), QStringLiteral("&&"));
        connect(menu->addAction(title), &QAction::triggered, this, [this, candidate] {
            setPath(candidate);
            run(check());
        });
    }
    m_detected->setVisible(!m_candidates.isEmpty());
    m_result->setVisible(m_checked.has_value());
    if (m_checked) {
        // Any status other than "ready" reads as needing attention, so an unfamiliar one cannot
        // enable Apply.
        const bool ready = m_checked->status == QLatin1String("ready");
        const QColor tint = ready ? QColor(0x2e, 0x9e, 0x4f) : ui::attentionColor();
        m_status->setText(ready ? QStringLiteral("Ready") : QStringLiteral("Needs attention"));
        runtimeSheetTint(m_status, tint);
        const QString symbol =
            ready ? QStringLiteral("checkmark.circle") : QStringLiteral("exclamationmark.triangle");
        // The symbol is as tall as a line of the status text, so it follows the font size.
        const int side = m_status->fontMetrics().height();
        m_statusSymbol->setPixmap(Icons::tinted(symbol, tint).pixmap(side, side));
        m_version->setVisible(m_checked->version.has_value());
        m_version->setText(m_checked->version.value_or(QString()));
        m_checkedPath->setVisible(!m_checked->path.isEmpty());
        m_checkedPath->setText(m_checked->path);
        m_detail->setText(m_checked->detail);
    }
    m_errorLabel->setVisible(m_error.has_value());
    m_errorLabel->setText(m_error.value_or(QString()));
    m_spinner->setVisible(m_checking || m_applying);
    m_apply->setEnabled(m_checked && m_checked->status == QLatin1String("ready"));
    // Comes last because the height depends on the texts and on which labels are visible.
    ui::fitHeightToWidth(*this);
}

QCoro::Task<void> TeamRuntimeSheet::load() {
    const QPointer<TeamRuntimeSheet> self(this);
    // Without a team there is nothing to inspect, but the first wait must still be marked as over.
    if (!m_team) {
        m_loaded = true;
        sync();
        co_return;
    }
    // The shared pointer keeps the client alive through the call even if the team goes away
    // meanwhile.
    const std::shared_ptr<CoreCalling> client = m_team->sharedClient();
    // The outcome is held in locals until the sheet is known to exist; writing to fields inside
    // the `try` would touch a sheet that may be gone.
    std::optional<RuntimeInspection> inspection;
    std::optional<QString> failure;
    try {
        QCoro::Task<QByteArray> call = client->call(QStringLiteral("team.runtime.inspect"), QJsonObject());
        const QByteArray bytes = co_await std::move(call);
        inspection = decodeRecord<RuntimeInspection>(bytes);
    } catch (const std::exception &error) {
        failure = failureText(error);
    }
    if (!self)
        co_return;
    m_loaded = true;
    // A failed inspection skips the check, so no result appears and Apply stays off. "Check again"
    // makes both calls afresh.
    if (!inspection) {
        m_error = failure;
        sync();
        co_return;
    }
    // A path the person typed (or had typed before, put back as the sheet opened) is what is checked.
    if (!m_field->isModified())
        m_path = inspection->configured;
    m_candidates = inspection->candidates;
    m_checked.reset();
    // Straight on to the check, which shows what was read: a sync between would end the wait for a moment,
    // and the same wait would be heard again as it began anew.
    co_await check();
}

QCoro::Task<void> TeamRuntimeSheet::check() {
    // A second request during a check or an apply is dropped, not queued.
    if (m_checking || m_applying || !m_team)
        co_return;
    const QPointer<TeamRuntimeSheet> self(this);
    // Set before `sync()` and before the first wait, so the sheet shows as busy and a second check
    // is turned away from the start.
    m_checking = true;
    m_error.reset();
    sync();
    const std::shared_ptr<CoreCalling> client = m_team->sharedClient();
    // This copy is sent to the core and later compared with `m_path`. If "/a" was sent and the
    // path is "/b" by the time of the reply, the result is discarded.
    const QString path = m_path;
    std::optional<QString> failure;
    try {
        // Inspects again so that an installation added since the sheet opened joins the
        // candidates. Both calls share one `try`: if this one fails, the path is not checked.
        QCoro::Task<QByteArray> inspect = client->call(QStringLiteral("team.runtime.inspect"), QJsonObject());
        const QByteArray inspected = co_await std::move(inspect);
        const RuntimeInspection inspection = decodeRecord<RuntimeInspection>(inspected);
        if (self)
            m_candidates = inspection.candidates;
        QCoro::Task<QByteArray> call =
            client->call(QStringLiteral("team.runtime.check"), runtimeSheetParams(path));
        const QByteArray bytes = co_await std::move(call);
        RuntimeCheck result = decodeRecord<RuntimeCheck>(bytes);
        // A path changed while the check ran has a result of its own to wait for.
        if (self && m_path == path)
            m_checked = std::move(result);
    } catch (const std::exception &error) {
        failure = failureText(error);
    }
    if (!self)
        co_return;
    if (failure)
        m_error = failure;
    // Cleared before `sync()`, which would otherwise draw the sheet as still busy.
    m_checking = false;
    sync();
    // A check done again is heard with its result, the same as before or not.
    if (!failure)
        m_status->repeat();
}

QCoro::Task<void> TeamRuntimeSheet::apply() {
    // Repeats the condition that enables the button, since the state may differ by the time the
    // task starts. `m_path` is then the path that was checked, as `setPath()` drops the result
    // with any change.
    if (m_checking || m_applying || !m_team || !m_checked || m_checked->status != QLatin1String("ready"))
        co_return;
    const QPointer<TeamRuntimeSheet> self(this);
    // A local copy, because `m_team` cannot be read after the wait if the sheet has gone.
    const QPointer<TeamModel> team = m_team;
    m_applying = true;
    sync();
    QCoro::Task<std::optional<QString>> call = callForFailure(
        team->sharedClient(), QStringLiteral("team.runtime.configure"), runtimeSheetParams(m_path));
    // No value means success; a failure comes back as text instead of an exception, so there is no
    // `try` here.
    const std::optional<QString> failure = co_await std::move(call);
    // Comes before the test for the sheet: the new installation is in force either way, and the
    // team has to pick it up even if the sheet has closed.
    if (!failure && team)
        co_await team->refresh();
    if (!self)
        co_return;
    m_applying = false;
    // A failure keeps the sheet open with its message, and the path and result stay for another
    // attempt.
    if (failure) {
        m_error = failure;
        sync();
        co_return;
    }
    // Ends the busy state before the sheet closes.
    sync();
    accept();
}

} // namespace kelm
