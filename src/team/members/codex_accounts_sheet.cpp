/*
 * Runs a dialog that lists the Codex accounts, edits the policy of one scope and starts sign-ins.
 * sync() redraws the sheet from the Team model's state and its own m_scope, m_busy and m_error,
 * then has rebuildRows() pass each row its profile and context through display(). Clicks start
 * coroutines that lead to perform(), or to add() for a new account; the outcome shows once the
 * model has refreshed, not from the reply itself. m_busy admits one request at a time and others
 * are dropped. Both coroutines hold QPointers, as the sheet or the model may go while they wait.
 */
#include "team/members/codex_accounts_sheet.h"

#include "core/core_calling.h"
#include "core/core_no_answer.h"
#include "core/failure_text.h"
#include "dictation/team_dictation.h"
#include "platform/detached_task.h"
#include "platform/icons.h"
#include "team/members/codex_accounts_rules.h"
#include "team/model/team_model.h"
#include "ui/accessibility/accessible_factory.h"
#include "ui/focus/row_focus.h"
#include "ui/focus/scroll_focus.h"
#include "ui/keys/return_key.h"
#include "ui/lists/keyed_widgets.h"
#include "ui/sheets/busy_area.h"
#include "ui/sheets/sheet_drafts.h"
#include "ui/text/line_first_label.h"
#include "ui/text/ui_style.h"

#include <QAccessibleWidget>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace kelm {

namespace {

// The statuses during which the open conversation may not be switched to another account;
// display() uses this to disable "Use for this conversation".
bool accountsSheetBusyStatus(const QString &status) {
    return status == QLatin1String("connecting") || status == QLatin1String("working") ||
           status == QLatin1String("waiting");
}

// One colour serves for both text and fill, the fill at 13 percent opacity. HexArgb keeps that
// opacity in the style sheet: 2e9e4f gives the text #2e9e4f and the fill #212e9e4f, since 0.13 of
// 255 is 33, or hex 21.
QLabel *accountsSheetBadge(const QString &text, const QColor &color, QWidget *parent) {
    auto *badge = new QLabel(text, parent);
    badge->setTextFormat(Qt::PlainText);
    QFont font = ui::font(ui::TextStyle::Caption, badge->font());
    font.setWeight(QFont::DemiBold);
    badge->setFont(font);
    QColor fill = color;
    fill.setAlphaF(0.13);
    badge->setStyleSheet(
        QStringLiteral("QLabel { color: %1; background: %2; border-radius: 8px; padding: 3px 7px; }")
            .arg(color.name(QColor::HexRgb), fill.name(QColor::HexArgb)));
    return badge;
}

// A row holds the account's controls; without a role of its own it would be read as a bare frame.
class CodexAccountRowAccessible : public QAccessibleWidget {
public:
    explicit CodexAccountRowAccessible(QWidget *row)
        : QAccessibleWidget(row, QAccessible::Grouping) {}
};

// Changes only the palette role a label draws its text with, so the font set before it stays as it
// is.
void accountsSheetTint(QLabel *label, const QColor &color) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

} // namespace

// The widgets are built empty, and only then does the sheet follow the model, draw itself and ask
// for the list. That order is needed because sync() touches nearly every widget made here,
// including the row container and m_accountRows.
CodexAccountsSheet::CodexAccountsSheet(TeamModel &team, QWidget *parent)
    : QDialog(parent)
    , m_team(&team) {
    ui::focusReturn(*this);
    setWindowTitle(QStringLiteral("Codex accounts"));
    SheetDrafts::declare(*this, DraftTarget::fresh(QStringLiteral("new codex account"), QString()));
    setFixedWidth(690);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(14);

    auto *header = new QHBoxLayout;
    auto *title = new QLabel(QStringLiteral("Codex accounts"), this);
    QFont titleFont = ui::font(ui::TextStyle::Title2, title->font());
    titleFont.setBold(true);
    title->setFont(titleFont);
    header->addWidget(title);
    header->addStretch(1);
    m_refresh = new QPushButton(QStringLiteral("Refresh"), this);
    header->addWidget(m_refresh);
    auto *done = new QPushButton(QStringLiteral("Done"), this);
    // Escape presses Done, so both ways out accept. Changes are sent as they are made, which
    // leaves nothing for closing to discard.
    done->setShortcut(QKeySequence::Cancel);
    header->addWidget(done);
    layout->addLayout(header);
    connect(m_refresh, &QPushButton::clicked, this,
            [this] { run(perform(QStringLiteral("team.accounts.list"), QJsonObject())); });
    connect(done, &QPushButton::clicked, this, &QDialog::accept);

    // "Settings scope": two segments; changing it sends nothing.
    auto *scopeRow = new QHBoxLayout;
    scopeRow->setSpacing(0);
    m_global = new QPushButton(QStringLiteral("Global"), this);
    m_agent = new QPushButton(QStringLiteral("This agent"), this);
    // A button group is exclusive by default, so checking one segment unchecks the other.
    auto *scopes = new QButtonGroup(this);
    for (QPushButton *segment : {m_global, m_agent}) {
        segment->setCheckable(true);
        segment->setFixedWidth(130);
        scopes->addButton(segment);
        scopeRow->addWidget(segment);
    }
    m_global->setAccessibleName(QStringLiteral("Settings scope: Global"));
    m_agent->setAccessibleName(QStringLiteral("Settings scope: This agent"));
    m_global->setChecked(true);
    scopeRow->addStretch(1);
    layout->addLayout(scopeRow);
    // Listens to clicked, not toggled: sync() also sets the checked segment, and that must not
    // come back as a choice by the user.
    connect(m_global, &QPushButton::clicked, this, [this] { setScope(QStringLiteral("global")); });
    connect(m_agent, &QPushButton::clicked, this, [this] { setScope(QStringLiteral("agent")); });

    m_useGlobal = new QCheckBox(QStringLiteral("Use global settings"), this);
    layout->addWidget(m_useGlobal);
    m_description = ui::styledLabel(QString(), ui::TextStyle::Callout, this, true);
    layout->addWidget(m_description);
    m_automatic = new QCheckBox(QStringLiteral("Automatically switch on usage limits"), this);
    layout->addWidget(m_automatic);
    // A toggle keeps the value just chosen while it is stored, then shows the refreshed state: a refused
    // change springs back.
    connect(m_useGlobal, &QCheckBox::toggled, this, [this](bool on) {
        QJsonObject change;
        change.insert(QStringLiteral("useGlobal"), on);
        // updatePolicy() may send nothing, for instance when no policy or member is known. The
        // sync() that follows then passes the stored value to the box again.
        run(updatePolicy(change));
        sync();
    });
    connect(m_automatic, &QCheckBox::toggled, this, [this](bool on) {
        QJsonObject change;
        change.insert(QStringLiteral("automaticSwitch"), on);
        run(updatePolicy(change));
        sync();
    });
    layout->addWidget(ui::styledLabel(
        QStringLiteral("The first account enabled for automatic use is the default for new conversations. "
                       "Fallback follows this order. Changes do not move active conversations; turns with "
                       "actions or pending requests still pause for review."),
        ui::TextStyle::Caption, this, true));
    // "No accounts enabled", with its warning symbol.
    m_noneEnabled = new QWidget(this);
    m_noneEnabled->setObjectName(QStringLiteral("noAccountsEnabled"));
    {
        auto *warning = new QHBoxLayout(m_noneEnabled);
        warning->setContentsMargins(0, 0, 0, 0);
        auto *symbol = new QLabel(m_noneEnabled);
        symbol->setPixmap(
            Icons::tinted(QStringLiteral("exclamationmark.triangle"), ui::attentionColor()).pixmap(14, 14));
        warning->addWidget(symbol);
        // Its line beside the stretch, not the narrow width a wrapping label guesses.
        auto *label = new ui::LineFirstLabel(QStringLiteral("No accounts enabled"), m_noneEnabled);
        label->setFont(ui::font(ui::TextStyle::Body, label->font()));
        accountsSheetTint(label, ui::attentionColor());
        warning->addWidget(label);
        warning->addStretch(1);
    }
    layout->addWidget(m_noneEnabled);

    auto *scroll = new QScrollArea(this);
    m_accountsScroll = scroll;
    scroll->setWidgetResizable(true);
    scroll->setAccessibleName(QStringLiteral("Accounts"));
    ui::leaveFocusToControls(*scroll);
    scroll->setFrameShape(QFrame::NoFrame);
    // A scroll bar that is always there keeps the rows at one width whether or not the list
    // outgrows its maximum height.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setMinimumHeight(190);
    scroll->setMaximumHeight(360);
    m_rows = new QWidget(scroll);
    m_rowsLayout = new QVBoxLayout(m_rows);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(12);
    // The stretch takes the spare height, so a few rows are not pulled apart to fill the area.
    m_rowsLayout->addStretch(1);
    m_accountRows = std::make_unique<KeyedWidgets>(*m_rowsLayout);
    scroll->setWidget(m_rows);
    layout->addWidget(scroll);

    layout->addWidget(ui::divider(this));
    layout->addWidget(
        ui::styledLabel(QStringLiteral("Sign-ins are shared. Adding or removing an account applies "
                                       "everywhere."),
                        ui::TextStyle::Caption, this, true));
    auto *addRow = new QHBoxLayout;
    m_name = new QLineEdit(this);
    m_name->setPlaceholderText(QStringLiteral("New account name"));
    m_name->setAccessibleName(QStringLiteral("New account name"));
    addRow->addWidget(m_name, 1);
    m_add = new QPushButton(QStringLiteral("Add and sign in"), this);
    m_add->setObjectName(QStringLiteral("addAccount"));
    addRow->addWidget(m_add);
    layout->addLayout(addRow);
    ui::bindReturn(*this, *m_name, *m_add);
    // The name decides whether "Add and sign in" is enabled, so each edit of it redraws the
    // controls.
    connect(m_name, &QLineEdit::textChanged, this, &CodexAccountsSheet::sync);
    connect(m_add, &QPushButton::clicked, this, [this] { run(add()); });

    m_errorLabel = ui::announcedStyledLabel(QString(), ui::TextStyle::Body, this, false, true);
    m_errorLabel->setObjectName(QStringLiteral("errorText"));
    accountsSheetTint(m_errorLabel, ui::errorColor(this));
    layout->addWidget(m_errorLabel);
    m_progress = new QProgressBar(this);
    // An empty range turns the bar into a moving busy indicator, as no progress figure is known.
    m_progress->setRange(0, 0);
    m_progress->setMaximumWidth(80);
    m_progress->setTextVisible(false);
    layout->addWidget(m_progress);

    connect(&team, &TeamModel::stateChanged, this, &CodexAccountsSheet::sync);
    // Dictation counts as well as the state: while it records into a conversation, switching,
    // signing out of or removing the account involved is disabled.
    connect(&team.dictation(), &TeamDictation::phaseChanged, this, &CodexAccountsSheet::sync);
    sync();
    // Draws what the model already has first, then asks for the list. The reply's accounts are not
    // read here; they arrive with the model refresh at the end of perform().
    run(perform(QStringLiteral("team.accounts.list"), QJsonObject()));
}

// Defined here because the unique_ptr to KeyedWidgets needs the complete type to delete it.
CodexAccountsSheet::~CodexAccountsSheet() = default;

// A slot cannot wait for a coroutine, so the task is detached. Failed calls are caught inside
// perform() and add(), which turn them into the sheet's error text.
void CodexAccountsSheet::run(QCoro::Task<void> task) {
    detach(std::move(task), "a Codex account request");
}

// Anything but "agent" becomes "global". The scope chosen here also decides which policy later
// edits go to, since updatePolicy(), move() and setEnabled() read m_scope when they run.
void CodexAccountsSheet::setScope(const QString &scope) {
    m_scope = scope == QLatin1String("agent") ? scope : QStringLiteral("global");
    sync();
}

void CodexAccountsSheet::setName(const QString &name) {
    m_name->setText(name);
}

// True while dictation is active for the open conversation. Both the member and the conversation
// must match; with nothing selected the model's ids count as empty strings.
bool CodexAccountsSheet::recordingConversation() const {
    if (!m_team)
        return false;
    const TeamDictation &dictation = m_team->dictation();
    if (dictation.phase() == TeamDictation::Phase::Idle || !dictation.target())
        return false;
    const TeamConversationKey &key = dictation.target()->key;
    return key.memberID == m_team->memberId().value_or(QString()) &&
           key.conversationID == m_team->conversationId().value_or(QString());
}

// Looks through the conversations that use this account, which need not include the open one. Only
// the conversation id is compared here, and an account without a conversation list is not
// recording.
bool CodexAccountsSheet::recordingAccount(const CodexAccountProfile &profile) const {
    if (!m_team)
        return false;
    const TeamDictation &dictation = m_team->dictation();
    if (dictation.phase() == TeamDictation::Phase::Idle || !dictation.target())
        return false;
    for (const CodexAccountConversation &conversation :
         profile.conversations.value_or(QList<CodexAccountConversation>())) {
        if (conversation.id == dictation.target()->key.conversationID)
            return true;
    }
    return false;
}

// Brings the whole sheet in line with the model and its own fields. It runs after each change of
// state, name, scope or dictation phase, so it must send no request itself. Once the model is gone
// it leaves the sheet as it stands.
void CodexAccountsSheet::sync() {
    if (!m_team)
        return;
    // The controls and the rows wait for each request, the keyboard staying where it is.
    for (QWidget *area : {static_cast<QWidget *>(m_refresh), static_cast<QWidget *>(m_global),
                          static_cast<QWidget *>(m_agent), static_cast<QWidget *>(m_useGlobal),
                          static_cast<QWidget *>(m_automatic), static_cast<QWidget *>(m_add), m_rows})
        ui::setBusy(*area, m_busy, QStringLiteral("Updating Codex accounts\u2026"));
    const std::optional<TeamState> &state = m_team->state();
    const CodexAccountPolicy *policy = codexaccounts::policy(state, m_scope);
    const bool inherited = codexaccounts::inherited(policy, m_scope);
    m_global->setChecked(m_scope == QLatin1String("global"));
    m_agent->setChecked(m_scope != QLatin1String("global"));
    m_useGlobal->setVisible(m_scope == QLatin1String("agent"));
    // Plain setChecked() would emit toggled when the value differs, and the handler would send the
    // stored value back as a new policy change.
    ui::showStored(*m_useGlobal, policy && policy->useGlobal);
    m_useGlobal->setEnabled(policy);
    ui::showStored(*m_automatic, policy && policy->automaticSwitch);
    // While the agent follows the global settings its own switch has no say, so it is locked until
    // "Use global settings" is turned off.
    m_automatic->setEnabled(!inherited && policy);
    m_description->setText(
        m_scope == QLatin1String("global")
            ? QStringLiteral("Applies to agents using global settings, across all projects.")
        : inherited ? QStringLiteral("This agent follows global settings, across all its conversations.")
                    : QStringLiteral("Overrides settings for this agent, across all its conversations."));
    // The warning follows the policy's default account rather than the flags of the rows, and it
    // also shows while no policy is known.
    m_noneEnabled->setVisible(!policy || !policy->defaultAccountId);
    const QList<CodexAccountProfile> listed = codexaccounts::profiles(state, policy);
    bool signingIn = false;
    for (const CodexAccountProfile &profile : listed)
        signingIn = signingIn || profile.signingIn;
    // A name of spaces alone does not count. Adding also starts a sign-in, so it waits while a
    // listed account is still signing in.
    m_add->setEnabled(!m_name->text().trimmed().isEmpty() && !signingIn);
    m_errorLabel->setVisible(m_error.has_value());
    m_errorLabel->setText(m_error.value_or(QString()));
    m_progress->setVisible(m_busy);
    rebuildRows();
}

// Fills one context from the state, updates or creates a row for each listed profile, scrolls to a
// newly added account if one is waiting, and repairs the Tab order when the set of rows changed.
void CodexAccountsSheet::rebuildRows() {
    // Rows are kept by account and updated in place, so an open row menu, the focus and the list's scroll
    // survive every state the core sends.
    const std::optional<TeamState> &state = m_team->state();
    const CodexAccountPolicy *policy = codexaccounts::policy(state, m_scope);
    const QList<CodexAccountProfile> listed = codexaccounts::profiles(state, policy);
    CodexAccountRowContext context;
    // The context points into the model's current state and is meant for this pass only; display()
    // copies the profile but keeps neither of these pointers.
    context.state = state ? &*state : nullptr;
    context.policy = policy;
    context.inherited = codexaccounts::inherited(policy, m_scope);
    context.recordingConversation = recordingConversation();
    for (const CodexAccountProfile &profile : listed)
        context.anySigningIn = context.anySigningIn || profile.signingIn;
    QStringList ids;
    for (const CodexAccountProfile &profile : listed)
        ids.append(profile.id);
    // The one context is reused for all rows, so the three values that belong to a single row are
    // set right before its display() call.
    const auto present = [&](CodexAccountRow *row, qsizetype i) {
        context.first = i == 0;
        context.last = i == listed.size() - 1;
        context.recordingAccount = recordingAccount(listed.at(i));
        row->display(listed.at(i), context);
    };
    // New and kept rows both go through present(), so a row looks the same whichever way it came
    // about.
    const bool changed = m_accountRows->setIds(
        ids,
        [&](qsizetype i) {
            auto *row = new CodexAccountRow(*this, m_rows);
            present(row, i);
            return row;
        },
        [&](QWidget *row, qsizetype i) { present(static_cast<CodexAccountRow *>(row), i); });
    // The account to reveal may be missing from the state at first. Its id is kept until a pass
    // finds its row and is then cleared, so the list scrolls to it once and leaves later scrolling
    // to the user.
    if (m_revealAccount && m_accountRows->widget(*m_revealAccount)) {
        // Once laid out, with the list's new length.
        QTimer::singleShot(0, this, [this, id = *m_revealAccount] {
            // The row is looked up again by id, because another state may have removed it before
            // the timer fires.
            if (QWidget *row = m_accountRows->widget(id)) {
                // Handles the pending layout requests now; otherwise the row's position could
                // still be the old one when the area scrolls to it.
                QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
                m_accountsScroll->ensureWidgetVisible(row, 0, 0);
            }
        });
        m_revealAccount.reset();
    }
    // Rows that only changed their content keep their place in the Tab order, so the chain is left
    // alone.
    if (!changed)
        return;
    // Rows made after "New account name" would follow it in the Tab order: they go between the switches
    // above them and the name field below, in the order they are shown.
    QWidget *previous = m_automatic;
    // Links the controls in pairs: with rows a and b the order runs from m_automatic through the
    // controls of a, then those of b, to the name field.
    for (const QString &id : m_accountRows->ids()) {
        QWidget *row = m_accountRows->widget(id);
        if (!row)
            continue;
        for (QWidget *control : row->findChildren<QWidget *>()) {
            // A widget with a focus proxy hands its focus on to another one, so it is not a stop
            // of its own.
            if ((control->focusPolicy() & Qt::TabFocus) && !control->focusProxy()) {
                QWidget::setTabOrder(previous, control);
                previous = control;
            }
        }
    }
    QWidget::setTabOrder(previous, m_name);
}

// Exported as a function because the accessible class is local to this file and cannot be named
// elsewhere.
void installCodexAccountRowAccessibility() {
    ui::installAccessibleFactory<CodexAccountRow, CodexAccountRowAccessible>();
}

// Creates each control once and without data; display() fills and shows them. The click handlers
// read m_profile when they run, not when they are connected, so a row that is updated in place
// acts on its latest profile.
CodexAccountRow::CodexAccountRow(CodexAccountsSheet &sheet, QWidget *parent)
    : QFrame(parent)
    , m_sheet(sheet) {
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(10);

    auto *top = new QHBoxLayout;
    auto *text = new QVBoxLayout;
    text->setSpacing(5);
    auto *nameLine = new QHBoxLayout;
    m_name = ui::styledLabel(QString(), ui::TextStyle::Headline, this);
    nameLine->addWidget(m_name);
    m_defaultBadge = accountsSheetBadge(QStringLiteral("Default"), QColor(0x2e, 0x9e, 0x4f), this);
    m_usingBadge = accountsSheetBadge(QStringLiteral("Using now"), QColor(0x1f, 0x6f, 0xeb), this);
    m_manualBadge = accountsSheetBadge(QStringLiteral("Manual only"), ui::attentionColor(), this);
    for (QLabel *badge : {m_defaultBadge, m_usingBadge, m_manualBadge})
        nameLine->addWidget(badge);
    nameLine->addStretch(1);
    text->addLayout(nameLine);
    m_status = ui::announcedStyledLabel(QString(), ui::TextStyle::Callout, this, true);
    text->addWidget(m_status);
    m_usage = ui::styledLabel(QString(), ui::TextStyle::Caption, this, true);
    text->addWidget(m_usage);
    top->addLayout(text, 1);

    // Each call appends its button to the top line, so the order of the calls is the order on
    // screen. The offset is the step in the policy's list, -1 for one place earlier.
    const auto moveButton = [&](const QString &symbol, int offset) {
        auto *button = new QToolButton(this);
        button->setAutoRaise(true);
        button->setIcon(Icons::icon(symbol));
        connect(button, &QToolButton::clicked, this,
                [this, offset] { m_sheet.run(m_sheet.move(m_profile, offset)); });
        top->addWidget(button, 0, Qt::AlignTop);
        return button;
    };
    m_up = moveButton(QStringLiteral("arrow.up"), -1);
    m_down = moveButton(QStringLiteral("arrow.down"), 1);

    m_actions = new QToolButton(this);
    m_actions->setIcon(Icons::icon(QStringLiteral("ellipsis.circle")));
    m_actions->setAutoRaise(true);
    m_actions->setPopupMode(QToolButton::InstantPopup);
    m_actions->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    m_actions->setFixedWidth(28);
    auto *menu = new QMenu(m_actions);
    connect(menu->addAction(QString::fromUtf8("Rename…")), &QAction::triggered, this,
            [this] { m_sheet.openRename(m_profile); });
    m_signOut = menu->addAction(QStringLiteral("Sign out"));
    // Signing out is sent at once, while renaming and removing open a prompt first.
    connect(m_signOut, &QAction::triggered, this, [this] {
        QJsonObject params;
        params.insert(QStringLiteral("accountId"), m_profile.id);
        m_sheet.run(m_sheet.perform(QStringLiteral("team.accounts.logout"), params));
    });
    m_remove = menu->addAction(QString::fromUtf8("Remove account…"));
    connect(m_remove, &QAction::triggered, this, [this] { m_sheet.openRemoval(m_profile); });
    m_actions->setMenu(menu);
    top->addWidget(m_actions, 0, Qt::AlignTop);
    column->addLayout(top);

    auto *second = new QHBoxLayout;
    m_automatic = new QCheckBox(QStringLiteral("Use automatically"), this);
    connect(m_automatic, &QCheckBox::toggled, this,
            [this](bool on) { m_sheet.run(m_sheet.setEnabled(m_profile, on)); });
    second->addWidget(m_automatic);
    second->addStretch(1);
    m_spinner = new QProgressBar(this);
    m_spinner->setRange(0, 0);
    m_spinner->setTextVisible(false);
    m_spinner->setMaximumWidth(40);
    second->addWidget(m_spinner);
    m_cancel = new QPushButton(QStringLiteral("Cancel sign-in"), this);
    connect(m_cancel, &QPushButton::clicked, this,
            [this] { m_sheet.run(m_sheet.perform(QStringLiteral("team.accounts.cancelLogin"), params())); });
    second->addWidget(m_cancel);
    m_use = new QPushButton(QStringLiteral("Use for this conversation"), this);
    connect(m_use, &QPushButton::clicked, this, [this] { m_sheet.run(m_sheet.use(m_profile)); });
    second->addWidget(m_use);
    m_signIn = new QPushButton(QStringLiteral("Sign in with ChatGPT"), this);
    connect(m_signIn, &QPushButton::clicked, this,
            [this] { m_sheet.run(m_sheet.perform(QStringLiteral("team.accounts.login"), params())); });
    second->addWidget(m_signIn);
    column->addLayout(second);
    m_error = ui::announcedStyledLabel(QString(), ui::TextStyle::Caption, this);
    accountsSheetTint(m_error, ui::errorColor(this));
    column->addWidget(m_error);
}

// The parameters shared by the sign-in and cancel requests, built at the click from the profile
// last displayed.
QJsonObject CodexAccountRow::params() const {
    QJsonObject params;
    params.insert(QStringLiteral("accountId"), m_profile.id);
    return params;
}

// Sets everything the row shows from the profile and the context. It is called again for each
// state, so each control's visibility is set both ways and nothing is left over from the previous
// call.
void CodexAccountRow::display(const CodexAccountProfile &profile, const CodexAccountRowContext &context) {
    // Done on the first call only, as a row stays with one account. The style names this object
    // because QLabel is a QFrame too: a bare QFrame selector would put the background on the row's
    // labels as well.
    if (objectName().isEmpty()) {
        const QString name = QStringLiteral("account_") + profile.id;
        setObjectName(name);
        QColor background = palette().color(QPalette::WindowText);
        background.setAlphaF(0.035);
        setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border-radius: 10px; }")
                          .arg(name, background.name(QColor::HexArgb)));
    }
    m_profile = profile;
    const TeamState *state = context.state;
    const CodexAccountPolicy *policy = context.policy;
    const bool enabled = codexaccounts::enabled(policy, profile.id);
    m_name->setText(profile.name);
    m_defaultBadge->setVisible(policy && policy->defaultAccountId == profile.id);
    m_usingBadge->setVisible(state && state->codexAccountId == profile.id);
    // Also shown when no policy is known, since enabled() is then false.
    m_manualBadge->setVisible(!enabled);
    m_status->setText(codexaccounts::statusLine(profile));
    m_usage->setVisible(profile.account.has_value());
    if (profile.account)
        m_usage->setText(codexaccounts::usageLine(profile));

    const QString up = QStringLiteral("Move ") + profile.name + QStringLiteral(" up");
    const QString down = QStringLiteral("Move ") + profile.name + QStringLiteral(" down");
    m_up->setToolTip(up);
    m_up->setAccessibleName(up);
    // The first row cannot go up nor the last one down, and an inherited policy cannot be
    // reordered from here.
    m_up->setEnabled(!context.inherited && !context.first);
    m_down->setToolTip(down);
    m_down->setAccessibleName(down);
    m_down->setEnabled(!context.inherited && !context.last);
    m_actions->setAccessibleName(QStringLiteral("Actions for ") + profile.name);
    // Read as its account and all the eye reads on it: the badges, the sign-in state and the usage left.
    // Its switch and its button say which account they apply to.
    QStringList read{profile.name};
    // Tests isHidden(), not isVisible(): rows are filled before the sheet is first shown, and
    // until then isVisible() is false for each badge, which would leave them out of the name.
    for (const QLabel *badge : {m_usingBadge, m_defaultBadge, m_manualBadge})
        if (!badge->isHidden())
            read.append(badge->text());
    read.append(m_status->text());
    if (profile.account)
        read.append(m_usage->text());
    // Drops empty parts so the spoken name has no doubled commas; a row reads like "Work, Using
    // now, Default" followed by the sign-in state and the usage.
    read.removeAll(QString());
    setAccessibleName(read.join(QStringLiteral(", ")));
    m_automatic->setAccessibleName(QStringLiteral("Use ") + profile.name + QStringLiteral(" automatically"));
    m_use->setAccessibleName(QStringLiteral("Use ") + profile.name +
                             QStringLiteral(" for this conversation"));
    // An account that is not signed in has nothing to sign out of. The action is disabled while
    // dictation records into a conversation on this account.
    m_signOut->setVisible(profile.account.has_value());
    m_signOut->setEnabled(!context.recordingAccount);
    // The account whose id is "default" offers no removal.
    m_remove->setVisible(profile.id != QLatin1String("default"));
    m_remove->setEnabled(!context.recordingAccount);

    ui::showStored(*m_automatic, enabled);
    m_automatic->setEnabled(!context.inherited && policy);
    const bool inUse = state && state->codexAccountId == profile.id;
    m_spinner->setVisible(profile.signingIn);
    // At most one of the three buttons shows: Cancel during a sign-in, Use for a signed-in account
    // the open conversation is not on, Sign in for one that is signed out. The account in use
    // shows none of them.
    ui::setRowControlVisible(*m_cancel, profile.signingIn, *this);
    ui::setRowControlVisible(*m_use, !profile.signingIn && profile.account && !inUse, *this);
    m_use->setEnabled(!(state && accountsSheetBusyStatus(state->status)) && !context.recordingConversation);
    ui::setRowControlVisible(*m_signIn, !profile.signingIn && !profile.account, *this);
    // One sign-in at a time across the listed accounts, so a running one disables this button on
    // the other rows.
    m_signIn->setEnabled(!context.anySigningIn && !context.recordingAccount);
    m_error->setVisible(profile.error.has_value());
    m_error->setText(profile.error.value_or(QString()));
}

// Sends one request, opens a sign-in link if the reply carries one, shows a failure and refreshes
// the model. A call made while another request runs, or after the model has gone, returns without
// sending anything.
QCoro::Task<void> CodexAccountsSheet::perform(QString method, QJsonObject params) {
    if (m_busy || !m_team)
        co_return;
    const QPointer<CodexAccountsSheet> self(this);
    const QPointer<TeamModel> team = m_team;
    m_busy = true;
    m_error.reset();
    sync();
    // The shared pointer keeps the client alive through the wait, even if the model is destroyed
    // meanwhile.
    const std::shared_ptr<CoreCalling> client = team->sharedClient();
    std::optional<QString> failure;
    std::optional<QUrl> link;
    try {
        QCoro::Task<QByteArray> call = client->call(method, params);
        const QByteArray bytes = co_await std::move(call);
        // Each reply is read the same way, whatever the method; one without a valid link gives
        // none. A reply that is not JSON throws and is shown as a failure.
        link = codexaccounts::signInLink(codexaccounts::replyObject(bytes));
    } catch (const std::exception &error) {
        failure = failureText(error);
    }
    // This depends on the model and not on the sheet, so a sign-in still opens when the sheet was
    // closed during the request.
    if (link && team && team->openExternalURL)
        team->openExternalURL(*link);
    if (self) {
        m_error = failure;
        sync();
    }
    // Refreshes after a failure too, so a switch whose change was refused can return to the stored
    // value.
    if (team)
        co_await team->refresh();
    if (self) {
        // Released only after the refresh: an edit takes its expected revision from the model's
        // state, and one made earlier would still carry the revision from before this request.
        m_busy = false;
        sync();
    }
}

// Adds an account under the typed name and, when the reply gives its id, goes on to sign it in. It
// ends in one of three ways: an answer, a plain failure, or no answer in time, where the late
// reply is still waited for.
QCoro::Task<void> CodexAccountsSheet::add() {
    if (m_busy || !m_team)
        co_return;
    const QPointer<CodexAccountsSheet> self(this);
    const QPointer<TeamModel> team = m_team;
    m_busy = true;
    m_error.reset();
    sync();
    QJsonObject params;
    params.insert(QStringLiteral("name"), m_name->text());
    const std::shared_ptr<CoreCalling> client = team->sharedClient();
    std::optional<QString> failure;
    std::optional<QString> accountID;
    std::optional<CoreNoAnswer> unanswered;
    try {
        QCoro::Task<QByteArray> call = client->call(QStringLiteral("team.accounts.add"), params);
        const QByteArray bytes = co_await std::move(call);
        const QJsonValue id = codexaccounts::replyObject(bytes).value(QStringLiteral("id"));
        // A reply without a text id is not treated as a failure: the name is cleared and the model
        // refreshed, but no sign-in starts.
        if (id.isString())
            accountID = id.toString();
    } catch (const std::exception &error) {
        failure = failureText(error);
        // The exception ends with its handler, and a handler may not contain co_await, so a copy
        // is taken out to wait on further down.
        if (const auto *noAnswer = dynamic_cast<const CoreNoAnswer *>(&error))
            unanswered = *noAnswer;
    }
    // Shows the failure and frees the sheet first, so the user can go on working while the late
    // reply is awaited.
    if (unanswered && self) {
        m_error = failure;
        m_busy = false;
        sync();
        // Added after all: the account shows as if the core had answered in time, its sign-in left to its
        // card, unless it was added again meanwhile, whose own reply tells.
        try {
            QCoro::Task<QByteArray> late = unanswered->lateAnswer();
            const QByteArray bytes = co_await std::move(late);
            const QJsonValue id = codexaccounts::replyObject(bytes).value(QStringLiteral("id"));
            // A late reply is ignored when the sheet is gone, when another request is running at
            // that moment, or when it carries no id.
            if (!self || m_busy || !id.isString())
                co_return;
            m_error.reset();
            // Cleared only if the field still holds the name that was sent, so a name typed in the
            // meantime is kept.
            if (m_name->text() == params.value(QStringLiteral("name")).toString())
                m_name->clear();
            sync();
            // The state may not list the account yet; the refresh further down brings it, and the
            // id waits in m_revealAccount until its row exists.
            m_revealAccount = id.toString();
            rebuildRows();
        } catch (const std::exception &) {
            // If the late reply fails as well, the error already on the sheet stays.
            co_return;
        }
        if (team)
            co_await team->refresh();
        co_return;
    }
    if (self) {
        m_error = failure;
        // Must be cleared before the sign-in below, because perform() returns at once while m_busy
        // is set. A failed add keeps the typed name for another try.
        m_busy = false;
        if (!failure)
            m_name->clear();
        sync();
    }
    if (accountID && self) {
        // Its card comes last, where the list may end out of sight: it is shown whole as it comes.
        m_revealAccount = *accountID;
        rebuildRows();
        QJsonObject login;
        login.insert(QStringLiteral("accountId"), *accountID);
        co_await perform(QStringLiteral("team.accounts.login"), login);
    }
    if (team)
        co_await team->refresh();
}

// Moves the open conversation to this account. Without a selected member and conversation, or
// before the state holds an account revision, nothing is sent. The profile is taken by value, as
// the row's own copy may be replaced during the wait.
QCoro::Task<void> CodexAccountsSheet::use(CodexAccountProfile profile) {
    if (m_busy || !m_team || !m_team->memberId() || !m_team->conversationId() || !m_team->state() ||
        !m_team->state()->accountRevision)
        co_return;
    QJsonObject params;
    params.insert(QStringLiteral("memberId"), *m_team->memberId());
    params.insert(QStringLiteral("conversationId"), *m_team->conversationId());
    params.insert(QStringLiteral("accountId"), profile.id);
    params.insert(QStringLiteral("expectedAccountRevision"), *m_team->state()->accountRevision);
    co_await perform(QStringLiteral("team.accounts.switch"), params);
}

// Sends one changed policy field for the current scope. policyParams() adds the revisions and, for
// an agent, the member; when it returns none, the call ends without touching the busy flag or the
// error.
QCoro::Task<void> CodexAccountsSheet::updatePolicy(QJsonObject change) {
    if (!m_team)
        co_return;
    const std::optional<QJsonObject> params =
        codexaccounts::policyParams(std::move(change), m_scope, m_team->state(), m_team->memberId());
    if (!params)
        co_return;
    co_await perform(QStringLiteral("team.accounts.policy"), *params);
}

// An absent list means the edit was not possible, such as a move past the end, and no request is
// made. Otherwise the complete list is sent, not just the changed entry.
QCoro::Task<void> CodexAccountsSheet::updateAccounts(std::optional<QJsonArray> accounts) {
    if (!accounts)
        co_return;
    QJsonObject change;
    change.insert(QStringLiteral("accounts"), *accounts);
    co_await updatePolicy(change);
}

// The new order is worked out from the model's state when the click arrives, not from the rows on
// screen.
QCoro::Task<void> CodexAccountsSheet::move(CodexAccountProfile profile, int offset) {
    if (!m_team)
        co_return;
    co_await updateAccounts(
        codexaccounts::moved(codexaccounts::policy(m_team->state(), m_scope), profile.id, offset));
}

// Changes the automatic-use flag and keeps the account's place in the order.
QCoro::Task<void> CodexAccountsSheet::setEnabled(CodexAccountProfile profile, bool on) {
    if (!m_team)
        co_return;
    co_await updateAccounts(
        codexaccounts::withEnabled(codexaccounts::policy(m_team->state(), m_scope), profile.id, on));
}

// The handler keeps its own copy of the profile, so the revision it sends is the one from when the
// prompt opened, even if a newer state arrives while the user types.
void CodexAccountsSheet::openRename(const CodexAccountProfile &profile) {
    auto *prompt = new QDialog(this);
    prompt->setObjectName(QStringLiteral("renameAccount"));
    prompt->setAttribute(Qt::WA_DeleteOnClose);
    prompt->setWindowModality(Qt::WindowModal);
    prompt->setWindowTitle(QStringLiteral("Rename account"));
    SheetDrafts::declare(
        *prompt, DraftTarget::saved(QStringLiteral("codex account name"), profile.id, profile.revision));
    auto *layout = new QVBoxLayout(prompt);
    layout->addWidget(ui::styledLabel(QStringLiteral("Rename account"), ui::TextStyle::Headline, prompt));
    auto *field = new QLineEdit(profile.name, prompt);
    field->setPlaceholderText(QStringLiteral("Account name"));
    field->setAccessibleName(QStringLiteral("Account name"));
    layout->addWidget(field);
    auto *buttons = new QDialogButtonBox(prompt);
    QPushButton *cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    QPushButton *save = buttons->addButton(QStringLiteral("Save"), QDialogButtonBox::AcceptRole);
    Q_UNUSED(cancel);
    layout->addWidget(buttons);
    ui::bindReturn(*prompt, *field, *save);
    connect(buttons, &QDialogButtonBox::rejected, prompt, &QDialog::reject);
    connect(save, &QPushButton::clicked, this, [this, prompt, field, profile] {
        QJsonObject params;
        params.insert(QStringLiteral("accountId"), profile.id);
        params.insert(QStringLiteral("name"), field->text());
        params.insert(QStringLiteral("expectedRevision"), profile.revision);
        // The text has been read by now: accept() closes the prompt, which then deletes itself. A
        // failed rename is shown on the sheet, not in the prompt.
        prompt->accept();
        run(perform(QStringLiteral("team.accounts.rename"), params));
    });
    prompt->open();
}

// Opens one of two prompts, decided by the conversations known at this moment: with some still on
// the account it only explains and offers OK, otherwise it asks for confirmation. Title, text and
// buttons all rest on the same test.
void CodexAccountsSheet::openRemoval(const CodexAccountProfile &profile) {
    const bool inUse = !profile.conversations.value_or(QList<CodexAccountConversation>()).isEmpty();
    auto *prompt = new QMessageBox(this);
    prompt->setObjectName(QStringLiteral("removeAccount"));
    prompt->setAttribute(Qt::WA_DeleteOnClose);
    prompt->setWindowModality(Qt::WindowModal);
    prompt->setTextFormat(Qt::PlainText);
    prompt->setIcon(QMessageBox::Warning);
    prompt->setWindowTitle(codexaccounts::removalTitle(profile));
    prompt->setText(codexaccounts::removalTitle(profile));
    prompt->setInformativeText(codexaccounts::removalMessage(profile));
    if (inUse) {
        prompt->addButton(QStringLiteral("OK"), QMessageBox::RejectRole);
    } else {
        QPushButton *remove = prompt->addButton(QStringLiteral("Remove"), QMessageBox::DestructiveRole);
        QPushButton *cancel = prompt->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
        // Removing signs the account out everywhere: never the default answer.
        prompt->setDefaultButton(cancel);
        connect(remove, &QPushButton::clicked, this, [this, profile] {
            QJsonObject params;
            params.insert(QStringLiteral("accountId"), profile.id);
            // The revision is the one from the opened prompt, so the request refers to the account
            // as the user saw it when agreeing.
            params.insert(QStringLiteral("expectedRevision"), profile.revision);
            run(perform(QStringLiteral("team.accounts.remove"), params));
        });
    }
    prompt->open();
}

} // namespace kelm
