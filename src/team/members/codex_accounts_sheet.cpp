#include "team/members/codex_accounts_sheet.h"

#include "core/core_calling.h"
#include "core/failure_text.h"
#include "dictation/team_dictation.h"
#include "platform/detached_task.h"
#include "platform/icons.h"
#include "team/members/codex_accounts_rules.h"
#include "team/model/team_model.h"
#include "ui/return_key.h"
#include "ui/ui_style.h"

#include <QButtonGroup>
#include <QCheckBox>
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
#include <QToolButton>
#include <QVBoxLayout>

namespace kelm {

namespace {

bool accountsSheetBusyStatus(const QString &status) {
    return status == QLatin1String("connecting") || status == QLatin1String("working") ||
           status == QLatin1String("waiting");
}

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

void accountsSheetTint(QLabel *label, const QColor &color) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

} // namespace

CodexAccountsSheet::CodexAccountsSheet(TeamModel &team, QWidget *parent)
    : QDialog(parent)
    , m_team(&team) {
    ui::focusReturn(*this);
    setWindowTitle(QStringLiteral("Codex accounts"));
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
    connect(m_global, &QPushButton::clicked, this, [this] { setScope(QStringLiteral("global")); });
    connect(m_agent, &QPushButton::clicked, this, [this] { setScope(QStringLiteral("agent")); });

    m_useGlobal = new QCheckBox(QStringLiteral("Use global settings"), this);
    layout->addWidget(m_useGlobal);
    m_description = ui::styledLabel(QString(), ui::TextStyle::Callout, this, true);
    layout->addWidget(m_description);
    m_automatic = new QCheckBox(QStringLiteral("Automatically switch on usage limits"), this);
    layout->addWidget(m_automatic);
    // The toggles show the refreshed state, not the value just chosen: a refused change springs back.
    connect(m_useGlobal, &QCheckBox::toggled, this, [this](bool on) {
        QJsonObject change;
        change.insert(QStringLiteral("useGlobal"), on);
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
        QLabel *label =
            ui::styledLabel(QStringLiteral("No accounts enabled"), ui::TextStyle::Body, m_noneEnabled);
        accountsSheetTint(label, ui::attentionColor());
        warning->addWidget(label);
        warning->addStretch(1);
    }
    layout->addWidget(m_noneEnabled);

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setMinimumHeight(190);
    scroll->setMaximumHeight(360);
    m_rows = new QWidget(scroll);
    m_rowsLayout = new QVBoxLayout(m_rows);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(12);
    m_rowsLayout->addStretch(1);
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
    connect(m_name, &QLineEdit::textChanged, this, &CodexAccountsSheet::sync);
    connect(m_add, &QPushButton::clicked, this, [this] { run(add()); });

    m_errorLabel = ui::styledLabel(QString(), ui::TextStyle::Body, this, false, true);
    m_errorLabel->setObjectName(QStringLiteral("errorText"));
    accountsSheetTint(m_errorLabel, ui::errorColor(this));
    layout->addWidget(m_errorLabel);
    m_progress = new QProgressBar(this);
    m_progress->setRange(0, 0);
    m_progress->setMaximumWidth(80);
    m_progress->setTextVisible(false);
    layout->addWidget(m_progress);

    connect(&team, &TeamModel::stateChanged, this, &CodexAccountsSheet::sync);
    connect(&team.dictation(), &TeamDictation::phaseChanged, this, &CodexAccountsSheet::sync);
    sync();
    run(perform(QStringLiteral("team.accounts.list"), QJsonObject()));
}

void CodexAccountsSheet::run(QCoro::Task<void> task) {
    detach(std::move(task), "a Codex account request");
}

void CodexAccountsSheet::setScope(const QString &scope) {
    m_scope = scope == QLatin1String("agent") ? scope : QStringLiteral("global");
    sync();
}

void CodexAccountsSheet::setName(const QString &name) {
    m_name->setText(name);
}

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

void CodexAccountsSheet::sync() {
    if (!m_team)
        return;
    const std::optional<TeamState> &state = m_team->state();
    const CodexAccountPolicy *policy = codexaccounts::policy(state, m_scope);
    const bool inherited = codexaccounts::inherited(policy, m_scope);
    m_refresh->setEnabled(!m_busy);
    m_global->setEnabled(!m_busy);
    m_agent->setEnabled(!m_busy);
    m_global->setChecked(m_scope == QLatin1String("global"));
    m_agent->setChecked(m_scope != QLatin1String("global"));
    {
        const QSignalBlocker blockUseGlobal(m_useGlobal);
        const QSignalBlocker blockAutomatic(m_automatic);
        m_useGlobal->setVisible(m_scope == QLatin1String("agent"));
        m_useGlobal->setChecked(policy && policy->useGlobal);
        m_useGlobal->setEnabled(!m_busy && policy);
        m_automatic->setChecked(policy && policy->automaticSwitch);
        m_automatic->setEnabled(!m_busy && !inherited && policy);
    }
    m_description->setText(
        m_scope == QLatin1String("global")
            ? QStringLiteral("Applies to agents using global settings, across all projects.")
        : inherited ? QStringLiteral("This agent follows global settings, across all its conversations.")
                    : QStringLiteral("Overrides settings for this agent, across all its conversations."));
    m_noneEnabled->setVisible(!policy || !policy->defaultAccountId);
    const QList<CodexAccountProfile> listed = codexaccounts::profiles(state, policy);
    bool signingIn = false;
    for (const CodexAccountProfile &profile : listed)
        signingIn = signingIn || profile.signingIn;
    m_add->setEnabled(!m_busy && !m_name->text().trimmed().isEmpty() && !signingIn);
    m_errorLabel->setVisible(m_error.has_value());
    m_errorLabel->setText(m_error.value_or(QString()));
    m_progress->setVisible(m_busy);
    rebuildRows();
}

void CodexAccountsSheet::rebuildRows() {
    // A handful of accounts: the rows are built again from each state, so every toggle shows what the core
    // holds now.
    while (m_rowsLayout->count() > 1) {
        QLayoutItem *item = m_rowsLayout->takeAt(0);
        // Hidden at once: until it is deleted, a row would still draw over the new one.
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    const CodexAccountPolicy *policy = codexaccounts::policy(m_team->state(), m_scope);
    const QList<CodexAccountProfile> listed = codexaccounts::profiles(m_team->state(), policy);
    for (qsizetype i = 0; i < listed.size(); ++i)
        m_rowsLayout->insertWidget(int(i), accountRow(listed.at(i), i == 0, i == listed.size() - 1));
}

QWidget *CodexAccountsSheet::accountRow(const CodexAccountProfile &profile, bool first, bool last) {
    const std::optional<TeamState> &state = m_team->state();
    const CodexAccountPolicy *policy = codexaccounts::policy(state, m_scope);
    const bool inherited = codexaccounts::inherited(policy, m_scope);
    const bool enabled = codexaccounts::enabled(policy, profile.id);
    bool anySigningIn = false;
    for (const CodexAccountProfile &other : codexaccounts::profiles(state, policy))
        anySigningIn = anySigningIn || other.signingIn;

    auto *row = new QFrame(m_rows);
    row->setObjectName(QStringLiteral("account:") + profile.id);
    QColor background = palette().color(QPalette::WindowText);
    background.setAlphaF(0.035);
    row->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border-radius: 10px; }")
                           .arg(row->objectName().replace(QLatin1Char(':'), QLatin1Char('_')),
                                background.name(QColor::HexArgb)));
    row->setObjectName(row->objectName().replace(QLatin1Char(':'), QLatin1Char('_')));
    auto *column = new QVBoxLayout(row);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(10);

    auto *top = new QHBoxLayout;
    auto *text = new QVBoxLayout;
    text->setSpacing(5);
    auto *nameLine = new QHBoxLayout;
    nameLine->addWidget(ui::styledLabel(profile.name, ui::TextStyle::Headline, row));
    if (policy && policy->defaultAccountId == profile.id)
        nameLine->addWidget(accountsSheetBadge(QStringLiteral("Default"), QColor(0x2e, 0x9e, 0x4f), row));
    if (state && state->codexAccountId == profile.id)
        nameLine->addWidget(accountsSheetBadge(QStringLiteral("Using now"), QColor(0x1f, 0x6f, 0xeb), row));
    if (!enabled)
        nameLine->addWidget(accountsSheetBadge(QStringLiteral("Manual only"), ui::attentionColor(), row));
    nameLine->addStretch(1);
    text->addLayout(nameLine);
    text->addWidget(ui::styledLabel(codexaccounts::statusLine(profile), ui::TextStyle::Callout, row, true));
    if (profile.account)
        text->addWidget(
            ui::styledLabel(codexaccounts::usageLine(profile), ui::TextStyle::Caption, row, true));
    top->addLayout(text, 1);

    const auto moveButton = [&](const QString &symbol, const QString &direction, int offset, bool disabled) {
        auto *button = new QToolButton(row);
        button->setAutoRaise(true);
        button->setIcon(Icons::icon(symbol));
        const QString label = QStringLiteral("Move ") + profile.name + direction;
        button->setToolTip(label);
        button->setAccessibleName(label);
        button->setEnabled(!m_busy && !inherited && !disabled);
        connect(button, &QToolButton::clicked, this, [this, profile, offset] { run(move(profile, offset)); });
        top->addWidget(button, 0, Qt::AlignTop);
    };
    moveButton(QStringLiteral("arrow.up"), QStringLiteral(" up"), -1, first);
    moveButton(QStringLiteral("arrow.down"), QStringLiteral(" down"), 1, last);

    auto *actions = new QToolButton(row);
    actions->setIcon(Icons::icon(QStringLiteral("ellipsis.circle")));
    actions->setAutoRaise(true);
    actions->setAccessibleName(QStringLiteral("Actions for ") + profile.name);
    actions->setPopupMode(QToolButton::InstantPopup);
    actions->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    actions->setFixedWidth(28);
    actions->setEnabled(!m_busy);
    auto *menu = new QMenu(actions);
    connect(menu->addAction(QString::fromUtf8("Rename…")), &QAction::triggered, this,
            [this, profile] { openRename(profile); });
    if (profile.account) {
        QAction *signOut = menu->addAction(QStringLiteral("Sign out"));
        signOut->setEnabled(!recordingAccount(profile));
        connect(signOut, &QAction::triggered, this, [this, id = profile.id] {
            QJsonObject params;
            params.insert(QStringLiteral("accountId"), id);
            run(perform(QStringLiteral("team.accounts.logout"), params));
        });
    }
    if (profile.id != QLatin1String("default")) {
        QAction *remove = menu->addAction(QString::fromUtf8("Remove account…"));
        remove->setEnabled(!recordingAccount(profile));
        connect(remove, &QAction::triggered, this, [this, profile] { openRemoval(profile); });
    }
    actions->setMenu(menu);
    top->addWidget(actions, 0, Qt::AlignTop);
    column->addLayout(top);

    auto *second = new QHBoxLayout;
    auto *automatic = new QCheckBox(QStringLiteral("Use automatically"), row);
    automatic->setChecked(enabled);
    automatic->setEnabled(!m_busy && !inherited && policy);
    connect(automatic, &QCheckBox::toggled, this, [this, profile](bool on) { run(setEnabled(profile, on)); });
    second->addWidget(automatic);
    second->addStretch(1);
    QJsonObject accountParams;
    accountParams.insert(QStringLiteral("accountId"), profile.id);
    if (profile.signingIn) {
        auto *spinner = new QProgressBar(row);
        spinner->setRange(0, 0);
        spinner->setTextVisible(false);
        spinner->setMaximumWidth(40);
        second->addWidget(spinner);
        auto *cancel = new QPushButton(QStringLiteral("Cancel sign-in"), row);
        cancel->setEnabled(!m_busy);
        connect(cancel, &QPushButton::clicked, this, [this, accountParams] {
            run(perform(QStringLiteral("team.accounts.cancelLogin"), accountParams));
        });
        second->addWidget(cancel);
    } else if (profile.account && (!state || state->codexAccountId != profile.id)) {
        auto *use = new QPushButton(QStringLiteral("Use for this conversation"), row);
        use->setEnabled(!m_busy && !(state && accountsSheetBusyStatus(state->status)) &&
                        !recordingConversation());
        connect(use, &QPushButton::clicked, this, [this, profile] { run(this->use(profile)); });
        second->addWidget(use);
    } else if (!profile.account) {
        auto *signIn = new QPushButton(QStringLiteral("Sign in with ChatGPT"), row);
        signIn->setEnabled(!m_busy && !anySigningIn && !recordingAccount(profile));
        connect(signIn, &QPushButton::clicked, this, [this, accountParams] {
            run(perform(QStringLiteral("team.accounts.login"), accountParams));
        });
        second->addWidget(signIn);
    }
    column->addLayout(second);
    if (profile.error) {
        QLabel *error = ui::styledLabel(*profile.error, ui::TextStyle::Caption, row);
        accountsSheetTint(error, ui::errorColor(this));
        column->addWidget(error);
    }
    return row;
}

QCoro::Task<void> CodexAccountsSheet::perform(QString method, QJsonObject params) {
    if (m_busy || !m_team)
        co_return;
    const QPointer<CodexAccountsSheet> self(this);
    const QPointer<TeamModel> team = m_team;
    m_busy = true;
    m_error.reset();
    sync();
    const std::shared_ptr<CoreCalling> client = team->sharedClient();
    std::optional<QString> failure;
    std::optional<QUrl> link;
    try {
        QCoro::Task<QByteArray> call = client->call(method, params);
        const QByteArray bytes = co_await std::move(call);
        link = codexaccounts::signInLink(codexaccounts::replyObject(bytes));
    } catch (const std::exception &error) {
        failure = failureText(error);
    }
    if (link && team && team->openExternalURL)
        team->openExternalURL(*link);
    if (self) {
        m_error = failure;
        sync();
    }
    if (team)
        co_await team->refresh();
    if (self) {
        m_busy = false;
        sync();
    }
}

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
    try {
        QCoro::Task<QByteArray> call = client->call(QStringLiteral("team.accounts.add"), params);
        const QByteArray bytes = co_await std::move(call);
        const QJsonValue id = codexaccounts::replyObject(bytes).value(QStringLiteral("id"));
        if (id.isString())
            accountID = id.toString();
    } catch (const std::exception &error) {
        failure = failureText(error);
    }
    if (self) {
        m_error = failure;
        m_busy = false;
        if (!failure)
            m_name->clear();
        sync();
    }
    if (accountID && self) {
        QJsonObject login;
        login.insert(QStringLiteral("accountId"), *accountID);
        co_await perform(QStringLiteral("team.accounts.login"), login);
    }
    if (team)
        co_await team->refresh();
}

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

QCoro::Task<void> CodexAccountsSheet::updatePolicy(QJsonObject change) {
    if (!m_team)
        co_return;
    const std::optional<QJsonObject> params =
        codexaccounts::policyParams(std::move(change), m_scope, m_team->state(), m_team->memberId());
    if (!params)
        co_return;
    co_await perform(QStringLiteral("team.accounts.policy"), *params);
}

QCoro::Task<void> CodexAccountsSheet::updateAccounts(std::optional<QJsonArray> accounts) {
    if (!accounts)
        co_return;
    QJsonObject change;
    change.insert(QStringLiteral("accounts"), *accounts);
    co_await updatePolicy(change);
}

QCoro::Task<void> CodexAccountsSheet::move(CodexAccountProfile profile, int offset) {
    if (!m_team)
        co_return;
    co_await updateAccounts(
        codexaccounts::moved(codexaccounts::policy(m_team->state(), m_scope), profile.id, offset));
}

QCoro::Task<void> CodexAccountsSheet::setEnabled(CodexAccountProfile profile, bool on) {
    if (!m_team)
        co_return;
    co_await updateAccounts(
        codexaccounts::withEnabled(codexaccounts::policy(m_team->state(), m_scope), profile.id, on));
}

void CodexAccountsSheet::openRename(const CodexAccountProfile &profile) {
    auto *prompt = new QDialog(this);
    prompt->setObjectName(QStringLiteral("renameAccount"));
    prompt->setAttribute(Qt::WA_DeleteOnClose);
    prompt->setWindowModality(Qt::WindowModal);
    prompt->setWindowTitle(QStringLiteral("Rename account"));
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
        prompt->accept();
        run(perform(QStringLiteral("team.accounts.rename"), params));
    });
    prompt->open();
}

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
            params.insert(QStringLiteral("expectedRevision"), profile.revision);
            run(perform(QStringLiteral("team.accounts.remove"), params));
        });
    }
    prompt->open();
}

} // namespace kelm
