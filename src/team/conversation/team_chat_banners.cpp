/*
 * Two column widgets build their rows once in the constructor and then only hide, show and refill
 * them from a TeamChatContext in show(). The facts behind a button (the switch offer, the loop
 * run, the access row, the member and conversation ids) are stored by show() and read again on
 * click, so a click acts on what was last displayed. Requests leave through the teamchat functions
 * with a guarded Team model pointer; other clicks are passed on as signals. The one asynchronous
 * path is the Codex check, which starts when the error text changes and may finish after the
 * widget or that error is gone.
 */
#include "team/conversation/team_chat_banners.h"

#include "core/core_calling.h"
#include "model/conversation_link.h"
#include "model/json_decoder.h"
#include "model/team_account_records.h"
#include "model/text_parts.h"
#include "platform/detached_task.h"
#include "platform/icons.h"
#include "state/app_model.h"
#include "team/conversation/team_chat_actions.h"
#include "team/model/team_model.h"
#include "ui/sheets/busy_area.h"
#include "ui/text/as_written.h"
#include "ui/text/ui_style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace kelm {

namespace {

// The text starts empty; the constructor or a later show() fills it in.
QLabel *textLabel(QWidget *parent, ui::TextStyle style, bool secondary) {
    return ui::styledLabel(QString(), style, parent, secondary);
}

// A row on a faint tint: orange for failures, the text colour for the connection banner.
void tint(QWidget *widget, QColor colour, qreal alpha) {
    // The colour came in by value, so changing its alpha leaves the caller's colour as it was.
    colour.setAlphaF(float(alpha));
    // A plain child widget does not paint its Window colour by itself; without this the palette
    // set below would have no visible effect.
    widget->setAutoFillBackground(true);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    widget->setPalette(palette);
}

QLabel *symbol(const QString &name, QWidget *parent) {
    auto *label = new QLabel(parent);
    // The pixmap is rendered once, so the symbol keeps the attention colour that was current when
    // the row was built.
    label->setPixmap(Icons::tinted(name, ui::attentionColor()).pixmap(16, 16));
    label->setAlignment(Qt::AlignTop);
    return label;
}

} // namespace

// Nothing here hides a row, so the first show(context) decides what is visible. The child widgets
// belong to this widget or to a row inside it, and the raw member pointers stay valid as long as
// it lives.
TeamAccountBanners::TeamAccountBanners(AppModel &model, TeamModel &team, QWidget *parent)
    : QWidget(parent)
    , m_model(&model)
    , m_team(&team) {
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_switchRow = new QWidget(this);
    auto *switchLayout = new QHBoxLayout(m_switchRow);
    switchLayout->setContentsMargins(22, 0, 22, 8);
    QLabel *review = textLabel(m_switchRow, ui::TextStyle::Caption, true);
    review->setText(QStringLiteral("Review completed actions before continuing."));
    switchLayout->addWidget(review, 1);
    m_switchButton = new QPushButton(m_switchRow);
    m_switchButton->setObjectName(QStringLiteral("switchAccount"));
    switchLayout->addWidget(m_switchButton);
    column->addWidget(m_switchRow);
    connect(m_switchButton, &QPushButton::clicked, this, [this] {
        // The id and revision are those stored by the last show(), not values looked up at click
        // time, so the request matches the account named on the button.
        if (!m_switch)
            return;
        QJsonObject extra;
        extra.insert(QStringLiteral("accountId"), m_switch->accountId);
        extra.insert(QStringLiteral("expectedAccountRevision"), m_switch->expectedAccountRevision);
        teamchat::action(m_team, QStringLiteral("team.accounts.switchEligible"), extra);
    });

    // This label sits directly in the column without a row layout, so it carries the 22 pixel side
    // margins itself.
    m_problem = textLabel(this, ui::TextStyle::Caption, true);
    m_problem->setObjectName(QStringLiteral("defaultAccountProblem"));
    m_problem->setContentsMargins(22, 0, 22, 0);
    column->addWidget(m_problem);

    m_warningRow = new QWidget(this);
    auto *warningLayout = new QHBoxLayout(m_warningRow);
    warningLayout->setContentsMargins(22, 0, 22, 12);
    warningLayout->setSpacing(8);
    warningLayout->addWidget(symbol(QStringLiteral("exclamationmark.triangle"), m_warningRow), 0,
                             Qt::AlignTop);
    auto *warningText = new QVBoxLayout;
    warningText->setSpacing(2);
    m_warningText = textLabel(m_warningRow, ui::TextStyle::Callout, false);
    m_warningText->setObjectName(QStringLiteral("accountWarning"));
    warningText->addWidget(m_warningText);
    m_warningReset = textLabel(m_warningRow, ui::TextStyle::Caption, true);
    warningText->addWidget(m_warningReset);
    warningLayout->addLayout(warningText, 1);
    auto *accounts = new QPushButton(QString::fromUtf8("Codex accounts…"), m_warningRow);
    warningLayout->addWidget(accounts, 0, Qt::AlignTop);
    column->addWidget(m_warningRow);
    connect(accounts, &QPushButton::clicked, this, &TeamAccountBanners::accountsRequested);

    m_loopRow = new QWidget(this);
    auto *loopLayout = new QHBoxLayout(m_loopRow);
    loopLayout->setContentsMargins(22, 0, 22, 12);
    m_loopTitle = textLabel(m_loopRow, ui::TextStyle::Callout, false);
    loopLayout->addWidget(m_loopTitle, 1);
    m_openSession = new QPushButton(QStringLiteral("Open session"), m_loopRow);
    loopLayout->addWidget(m_openSession);
    m_stop = new QPushButton(QStringLiteral("Stop"), m_loopRow);
    loopLayout->addWidget(m_stop);
    column->addWidget(m_loopRow);
    connect(m_openSession, &QPushButton::clicked, this, [this] {
        // The model pointer is guarded and turns null if the model is destroyed first; m_loop is
        // empty whenever the last context had no active loop run.
        if (!m_model || !m_loop)
            return;
        // This is the same condition that shows the button. Missing ids are passed as empty
        // strings, and if no link can be made from them the click does nothing.
        if (m_loop->sessionURL())
            if (const std::optional<QString> link = conversationLink(
                    m_loop->assignedMemberId.value_or(QString()), m_loop->conversationId.value_or(QString())))
                m_model->openTeamSession(*link, false);
    });
    connect(m_stop, &QPushButton::clicked, this, [this] { teamchat::stopWork(m_team); });
}

// This overload hides QWidget::show() for calls made through this type, so showing the widget
// itself needs setVisible(true) or a qualified call. It is meant to be called again for each new
// context and overwrites what the previous one left.
void TeamAccountBanners::show(const TeamChatContext &context) {
    // Stored as well as displayed, because the click handler reads it. When it is empty the button
    // keeps its old label, which the hidden row conceals.
    m_switch = context.switchBanner();
    m_switchRow->setVisible(m_switch.has_value());
    if (m_switch) {
        m_switchButton->setText(QStringLiteral("Switch to ") + ui::asWritten(m_switch->accountName));
        // Enabled covers a busy or recording conversation; waiting for the Team model is kept
        // apart and goes through setBusy below.
        m_switchButton->setEnabled(m_switch->enabled);
    }
    // The banners' buttons wait for the Team model's work with the keyboard where it is.
    ui::setBusy(*m_switchButton, m_switch ? m_switch->waitingFor : std::nullopt);
    // An absent problem also clears the text, so no earlier message lingers in the hidden label.
    const std::optional<QString> problem = context.defaultAccountProblem();
    m_problem->setVisible(problem.has_value());
    m_problem->setText(problem.value_or(QString()));

    const std::optional<CodexAccountWarning> warning = context.accountWarning();
    m_warningRow->setVisible(warning.has_value());
    if (warning) {
        m_warningText->setText(warning->message);
        // The reset line is optional within a warning, so it is hidden on its own and the message
        // then stands alone.
        const std::optional<QString> reset = warning->resetLabel();
        m_warningReset->setVisible(reset.has_value());
        m_warningReset->setText(reset.value_or(QString()));
    }

    // A copy is kept, so the Open session handler does not depend on the context after this call
    // returns.
    m_loop = context.loopOccurrence();
    m_loopRow->setVisible(m_loop.has_value());
    if (m_loop) {
        m_loopTitle->setText(joinedParts({QStringLiteral("Loop"), m_loop->title}));
        // A run without a session URL still shows the row and its Stop button; just the way into
        // the session is withheld.
        m_openSession->setVisible(m_loop->sessionURL().has_value());
    }
    // Stop waits on stopWait(), not teamWait(), so another Team action in progress does not hold
    // it back. With no loop run it gets nullopt, which drops any earlier wait.
    ui::setBusy(*m_stop, m_loop ? context.stopWait() : std::nullopt);
}

// isVisibleTo(this) asks whether the row would be visible if this widget were, so the answer holds
// even before the window is on screen. The other visibility queries here work the same way.
bool TeamAccountBanners::switchShown() const {
    return m_switchRow->isVisibleTo(this);
}

bool TeamAccountBanners::problemShown() const {
    return m_problem->isVisibleTo(this);
}

bool TeamAccountBanners::warningShown() const {
    return m_warningRow->isVisibleTo(this);
}

bool TeamAccountBanners::loopShown() const {
    return m_loopRow->isVisibleTo(this);
}

// The rows are stacked in the order they are added: approvals, archive message, error, access
// notice, connection banner. As they start unhidden, show() has to run to settle which of them
// apply.
TeamStatusRows::TeamStatusRows(TeamModel &team, QWidget *parent)
    : QWidget(parent)
    , m_team(&team) {
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_approvalsBox = new QWidget(this);
    m_approvalsLayout = new QVBoxLayout(m_approvalsBox);
    m_approvalsLayout->setContentsMargins(12, 12, 12, 12);
    m_approvalsLayout->setSpacing(6);
    tint(m_approvalsBox, ui::attentionColor(), 0.08);
    column->addWidget(m_approvalsBox);

    m_archiveRow = new QWidget(this);
    auto *archiveLayout = new QHBoxLayout(m_archiveRow);
    archiveLayout->setContentsMargins(14, 14, 14, 14);
    archiveLayout->addWidget(symbol(QStringLiteral("exclamationmark.circle"), m_archiveRow), 0, Qt::AlignTop);
    m_archiveText = textLabel(m_archiveRow, ui::TextStyle::Callout, false);
    m_archiveText->setObjectName(QStringLiteral("archiveError"));
    m_archiveText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    archiveLayout->addWidget(m_archiveText, 1);
    auto *storage = new QPushButton(QString::fromUtf8("Open Storage…"), m_archiveRow);
    archiveLayout->addWidget(storage, 0, Qt::AlignTop);
    auto *dismiss = new QToolButton(m_archiveRow);
    dismiss->setIcon(Icons::icon(QStringLiteral("xmark")));
    dismiss->setAutoRaise(true);
    dismiss->setToolTip(QStringLiteral("Dismiss archive message"));
    dismiss->setAccessibleName(QStringLiteral("Dismiss archive message"));
    archiveLayout->addWidget(dismiss, 0, Qt::AlignTop);
    tint(m_archiveRow, ui::attentionColor(), 0.07);
    column->addWidget(m_archiveRow);
    // The two archive buttons just emit signals. Dismissing does not hide the row here; it goes
    // when show() is next called without an archive error.
    connect(storage, &QPushButton::clicked, this, &TeamStatusRows::storageRequested);
    connect(dismiss, &QToolButton::clicked, this, &TeamStatusRows::archiveDismissed);

    m_errorBox = new QWidget(this);
    auto *errorColumn = new QVBoxLayout(m_errorBox);
    errorColumn->setContentsMargins(0, 0, 0, 0);
    errorColumn->setSpacing(0);
    // Inset as the message below it, not against the pane's edge.
    m_setupRow = new QWidget(m_errorBox);
    auto *setupLayout = new QHBoxLayout(m_setupRow);
    setupLayout->setContentsMargins(14, 8, 14, 4);
    auto *setup = new QPushButton(QString::fromUtf8("Open Codex setup…"), m_setupRow);
    setup->setObjectName(QStringLiteral("codexSetupLink"));
    setup->setFlat(true);
    setup->setCursor(Qt::PointingHandCursor);
    // A flat button draws its text with ButtonText, so copying the palette's Link colour there
    // makes it look like a link while it stays a real, focusable button.
    QPalette link = setup->palette();
    link.setColor(QPalette::ButtonText, link.color(QPalette::Link));
    setup->setPalette(link);
    setupLayout->addWidget(setup);
    setupLayout->addStretch(1);
    // Hidden until a check has found that Codex is not ready; showing it earlier would flash the
    // link for errors that have nothing to do with set-up.
    m_setupRow->hide();
    errorColumn->addWidget(m_setupRow);
    auto *message = new QWidget(m_errorBox);
    auto *messageLayout = new QHBoxLayout(message);
    messageLayout->setContentsMargins(14, 14, 14, 14);
    messageLayout->addWidget(symbol(QStringLiteral("exclamationmark.circle"), message), 0, Qt::AlignTop);
    m_errorText = ui::announcedStyledLabel(QString(), ui::TextStyle::Callout, message);
    m_errorText->setObjectName(QStringLiteral("errorText"));
    m_errorText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    messageLayout->addWidget(m_errorText, 1);
    // The tint goes on the message alone, so the set-up link above it keeps the plain background.
    tint(message, ui::attentionColor(), 0.07);
    errorColumn->addWidget(message);
    column->addWidget(m_errorBox);
    connect(setup, &QPushButton::clicked, this, &TeamStatusRows::codexSetupRequested);

    m_accessNotice = textLabel(this, ui::TextStyle::Callout, true);
    m_accessNotice->setObjectName(QStringLiteral("accessNotice"));
    m_accessNotice->setContentsMargins(11, 11, 11, 11);
    column->addWidget(m_accessNotice);

    m_connectRow = new QWidget(this);
    m_connectRow->setObjectName(QStringLiteral("connectionBanner"));
    auto *connectLayout = new QHBoxLayout(m_connectRow);
    connectLayout->setContentsMargins(22, 12, 22, 12);
    m_connectText = textLabel(m_connectRow, ui::TextStyle::Callout, true);
    connectLayout->addWidget(m_connectText, 1);
    m_accessButton = new QPushButton(m_connectRow);
    m_accessButton->setObjectName(QStringLiteral("connectionButton"));
    connectLayout->addWidget(m_accessButton);
    tint(m_connectRow, palette().color(QPalette::WindowText), 0.05);
    column->addWidget(m_connectRow);
    connect(m_accessButton, &QPushButton::clicked, this, [this] {
        // accessRow() fills in a method for the connect and sign-in rows and leaves it alone for
        // the revoked and agent access notices, so an empty method means there is nothing to send.
        if (!m_access.method.isEmpty())
            teamchat::action(m_team, m_access.method);
    });
}

// As in the class above, this hides QWidget::show(). The archive error is a separate argument
// because it is not part of the context.
void TeamStatusRows::show(const TeamChatContext &context, const std::optional<QString> &archiveError) {
    // No loaded state and a state without an approvals list are treated alike: both give an empty
    // list, which clears the rows and hides the box.
    const QList<IntegrationApproval> approvals =
        context.state ? context.state->integrationApprovals.value_or(QList<IntegrationApproval>{})
                      : QList<IntegrationApproval>{};
    // Approval rows can outlive several show() calls, so their handlers read these two members at
    // click time instead of capturing values that may have gone stale.
    m_memberID = context.member.id;
    m_conversationID = context.state ? context.state->conversationId : QString();
    // The identities are compared in order. Going from [a, b] to [b, a] rebuilds the rows, while a
    // change to an approval that leaves its identity the same does not.
    QStringList shown, wanted;
    for (const IntegrationApproval &approval : m_approvals)
        shown.append(approval.identity());
    for (const IntegrationApproval &approval : approvals)
        wanted.append(approval.identity());
    if (shown != wanted) {
        // A handful of rows at most: the few pending approvals are rebuilt only when the set changes.
        while (QLayoutItem *item = m_approvalsLayout->takeAt(0)) {
            // takeAt() hands over the layout item but not the widget, which still belongs to
            // m_approvalsBox. Both must be deleted, the widget first because it is reached through
            // the item.
            delete item->widget();
            delete item;
        }
        for (const IntegrationApproval &approval : approvals) {
            auto *row = new QWidget(m_approvalsBox);
            auto *layout = new QHBoxLayout(row);
            layout->setContentsMargins(0, 0, 0, 0);
            auto *text = new QVBoxLayout;
            text->setSpacing(3);
            QLabel *title = textLabel(row, ui::TextStyle::Callout, false);
            QFont bold = title->font();
            bold.setBold(true);
            title->setFont(bold);
            title->setText(
                joinedParts({QStringLiteral("Approval needed in Corvanta"), approval.connectionName}));
            text->addWidget(title);
            QLabel *detail = textLabel(row, ui::TextStyle::Caption, false);
            detail->setTextInteractionFlags(Qt::TextSelectableByMouse);
            detail->setText(QStringLiteral("Decide in Corvanta, then check the result. Request ") +
                            approval.requestId);
            text->addWidget(detail);
            layout->addLayout(text, 1);
            auto *check = new QPushButton(QStringLiteral("Check result"), row);
            layout->addWidget(check);
            // The approval is captured by value, since the loop variable refers to a list that
            // does not outlive this call.
            connect(check, &QPushButton::clicked, this, [this, approval] {
                teamchat::checkApproval(m_team, approval, m_memberID, m_conversationID);
            });
            m_approvalsLayout->addWidget(row);
        }
        // Remembered as the set now on screen, which the next call compares against.
        m_approvals = approvals;
    }
    m_approvalsBox->setVisible(!approvals.isEmpty());

    m_archiveRow->setVisible(archiveError.has_value());
    m_archiveText->setText(archiveError.value_or(QString()));

    const std::optional<QString> error = context.errorMessage();
    m_errorBox->setVisible(error.has_value());
    m_errorText->setText(error.value_or(QString()));
    // Repeating the same error does not start another check, but an error that clears and then
    // returns does, because the empty value in between is recorded too.
    if (error != m_shownError) {
        // A new failure: the set-up link waits for the core to say whether Codex is set up.
        m_shownError = error;
        // Both flags must be set before checkSetup() is called: it runs at once up to its first
        // suspension and may already clear m_setupChecking there.
        m_setupApplies = false;
        m_setupChecking = error.has_value();
        if (error)
            detach(checkSetup(error), "checking the Codex installation");
    }
    // Evaluated on each call, so once a check has found Codex not ready the link survives later
    // refreshes with the same error.
    m_setupRow->setVisible(error && m_setupApplies);

    // Kept for the button's handler, which reads the method from it, and for accessRow().
    m_access = context.accessRow();
    // The access row has two looks: a notice with text alone, or a banner with a button. A row of
    // neither kind hides both.
    const bool notice =
        m_access.kind == TeamAccessRow::Kind::Revoked || m_access.kind == TeamAccessRow::Kind::AgentAccessOff;
    const bool banner =
        m_access.kind == TeamAccessRow::Kind::Connect || m_access.kind == TeamAccessRow::Kind::SignIn;
    m_accessNotice->setVisible(notice);
    m_accessNotice->setText(notice ? m_access.message : QString());
    m_connectRow->setVisible(banner);
    if (banner) {
        m_connectText->setText(m_access.message);
        m_accessButton->setText(m_access.button);
    }
    // Passing nullopt when no banner is shown ends a wait left over from an earlier context.
    ui::setBusy(*m_accessButton, banner ? context.teamWait() : std::nullopt);
}

// A hidden row reads as an empty string, whatever text its label still holds.
QString TeamStatusRows::errorText() const {
    return m_errorBox->isVisibleTo(this) ? m_errorText->text() : QString();
}

bool TeamStatusRows::setupShown() const {
    return m_errorBox->isVisibleTo(this) && m_setupRow->isVisibleTo(this);
}

// The error is taken by value so that the coroutine keeps its own copy; a reference could dangle
// once the caller returns at the first suspension.
QCoro::Task<void> TeamStatusRows::checkSetup(std::optional<QString> error) {
    // The widget may be destroyed while a call is awaited, so after the awaits it is reached
    // through this guarded pointer and not through this.
    const QPointer<TeamStatusRows> self(this);
    // Still ahead of the first suspension, so the members can be used directly. The flag is
    // cleared because no check will run to do it later.
    if (!m_team) {
        m_setupChecking = false;
        co_return;
    }
    // Holding a shared pointer keeps the client alive across both awaits even if the Team model
    // goes away in between.
    const std::shared_ptr<CoreCalling> client = m_team->sharedClient();
    bool ready = false;
    try {
        QCoro::Task<QByteArray> inspect = client->call(QStringLiteral("team.runtime.inspect"), QJsonObject());
        const QByteArray inspected = co_await std::move(inspect);
        const RuntimeInspection installation = decodeRecord<RuntimeInspection>(inspected);
        QJsonObject params;
        // The check needs the executable reported by the inspection, so the two calls have to run
        // one after the other.
        params.insert(QStringLiteral("executable"), installation.configured);
        QCoro::Task<QByteArray> check = client->call(QStringLiteral("team.runtime.check"), params);
        const QByteArray checked = co_await std::move(check);
        // Any status other than "ready" counts as not ready, as does an exception from either call
        // or from decoding its answer.
        ready = decodeRecord<RuntimeCheck>(checked).status == QLatin1String("ready");
    } catch (const std::exception &) {
        // An installation the core cannot vouch for is one set-up may mend.
        ready = false;
    }
    // The pointer is tested first, then whether the error is still the one this run was started
    // for. If error A's check ends after B has replaced it, A's result is dropped and B's own
    // check sets the flags.
    if (!self || self->m_shownError != error)
        co_return;
    self->m_setupChecking = false;
    self->m_setupApplies = !ready;
    // Set directly, so the link appears as soon as the answer arrives without waiting for another
    // show().
    self->m_setupRow->setVisible(!ready);
}

QString TeamStatusRows::archiveText() const {
    return m_archiveRow->isVisibleTo(this) ? m_archiveText->text() : QString();
}

bool TeamStatusRows::accessShown() const {
    return m_accessNotice->isVisibleTo(this) || m_connectRow->isVisibleTo(this);
}

} // namespace kelm
