/*
 * Lists the connections and puts each test, assignment and removal through one cycle. A row calls
 * the sheet, which hands an operation to run(); that raises m_busy, and runOperation() awaits the
 * operation, reloads the listing on success and only then lets the next one start. Rows are keyed
 * by connection id, so a reload redraws existing widgets instead of replacing them. update() shows
 * the busy, loading, error and notice state, while rebuildRows() shows m_connections, so a change
 * to either needs its own call. The coroutines watch the sheet through a QPointer and check it
 * after an await before touching members.
 */
#include "integrations/integrations_sheet.h"

#include "core/core_calling.h"
#include "core/failure_text.h"
#include "integrations/access_pairing_sheet.h"
#include "integrations/integration_editor.h"
#include "integrations/model/integration_credential_journal.h"
#include "integrations/model/integration_reply.h"
#include "model/text_parts.h"
#include "platform/detached_task.h"
#include "platform/icons.h"
#include "state/app_model.h"
#include "team/model/team_model.h"
#include "ui/keys/return_key.h"
#include "ui/lists/keyed_widgets.h"
#include "ui/sheets/busy_area.h"
#include "ui/text/announced_label.h"
#include "ui/text/inline_error.h"
#include "ui/text/menu_text.h"
#include "ui/text/ui_style.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace kelm {

namespace {

// Carries the revision of the listed connection along with its id, so an assignment or removal
// names the state it was decided on. A test sends the id alone.
QJsonObject integrationsConnectionParams(const IntegrationConnection &connection) {
    return QJsonObject{{QStringLiteral("connectionId"), connection.id},
                       {QStringLiteral("expectedRevision"), connection.revision}};
}

} // namespace

// A sheet without a member serves the whole Team and gets the assign menus; with one it gets
// "Assigned" boxes. The journal is borrowed, not owned, so one passed in has to outlive the sheet
// and its running coroutines.
IntegrationsSheet::IntegrationsSheet(AppModel &model, TeamModel &team, std::optional<TeamMember> member,
                                     QWidget *parent, IntegrationCredentialJournal *journal)
    : QDialog(parent)
    , m_model(&model)
    , m_team(&team)
    , m_member(std::move(member))
    , m_journal(journal ? journal : &IntegrationCredentialJournal::shared()) {
    setObjectName(QStringLiteral("integrationsSheet"));
    const QString title =
        joinedParts({QStringLiteral("Integrations"), m_member ? m_member->name : QString()});
    setWindowTitle(title);
    setFixedSize(720, 540);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The controls live under this one widget rather than directly in the dialog, which lets
    // update() and reject() hand a single widget to the busy helpers.
    m_content = new QWidget(this);
    outer->addWidget(m_content);
    auto *layout = new QVBoxLayout(m_content);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(16);

    auto *header = new QVBoxLayout;
    header->setSpacing(4);
    header->addWidget(ui::styledLabel(title, ui::TextStyle::Title2, m_content));
    header->addWidget(
        ui::styledLabel(QStringLiteral("Named connections can be shared across projects. Assign "
                                       "access to each member explicitly."),
                        ui::TextStyle::Callout, m_content, true));
    layout->addLayout(header);

    auto *adding = new QHBoxLayout;
    auto *pair = new QPushButton(QStringLiteral("Pair with Corvanta Access\u2026"), m_content);
    pair->setObjectName(QStringLiteral("integrationsPair"));
    auto *manual = new QPushButton(QStringLiteral("Add connection manually\u2026"), m_content);
    manual->setObjectName(QStringLiteral("integrationsAdd"));
    adding->addWidget(pair);
    adding->addWidget(manual);
    adding->addStretch(1);
    layout->addLayout(adding);

    m_errorView = new InlineError(m_content);
    layout->addWidget(m_errorView);
    m_noticeView = ui::announcedStyledLabel(QString(), ui::TextStyle::Callout, m_content, true);
    m_noticeView->setObjectName(QStringLiteral("integrationsNotice"));
    layout->addWidget(m_noticeView);
    m_progress = new QProgressBar(m_content);
    // An empty range makes Qt draw a moving bar without a percentage, as the length of a load is
    // unknown.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    layout->addWidget(m_progress);

    auto *scroll = new QScrollArea(m_content);
    scroll->setWidgetResizable(true);
    scroll->setAccessibleName(QStringLiteral("Integrations"));
    scroll->setFrameShape(QFrame::NoFrame);
    // With the bar always present, rows keep their width when the list grows past the visible
    // area.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto *list = new QWidget(scroll);
    auto *listLayout = new QVBoxLayout(list);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(12);
    m_empty =
        ui::styledLabel(QStringLiteral("Pair with Access on this computer, or add an existing profile using "
                                       "local stdio or a remote HTTP endpoint."),
                        ui::TextStyle::Body, list, true);
    m_empty->setContentsMargins(0, 30, 0, 30);
    listLayout->addWidget(m_empty);
    // Rows get a container and layout of their own, so KeyedWidgets arranges nothing but rows and
    // the empty text and the stretch stay outside its reach.
    m_rows = new QWidget(list);
    m_rowsLayout = new QVBoxLayout(m_rows);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(12);
    m_rowWidgets = std::make_unique<KeyedWidgets>(*m_rowsLayout);
    listLayout->addWidget(m_rows);
    listLayout->addStretch(1);
    scroll->setWidget(list);
    layout->addWidget(scroll, 1);

    layout->addWidget(ui::styledLabel(
        QStringLiteral(
            "Corvanta controls connector permissions and approvals. Use separate profiles for distinct "
            "access or audit identities. After upgrading Kelm, start a new conversation to load the "
            "integration tools."),
        ui::TextStyle::Caption, m_content, true));
    auto *buttons = new QHBoxLayout;
    auto *refreshButton = new QPushButton(QStringLiteral("Refresh"), m_content);
    buttons->addWidget(refreshButton);
    buttons->addStretch(1);
    m_done = new QPushButton(QStringLiteral("Done"), m_content);
    buttons->addWidget(m_done);
    layout->addLayout(buttons);

    connect(pair, &QPushButton::clicked, this, &IntegrationsSheet::openPairing);
    connect(manual, &QPushButton::clicked, this, [this] { openEditor(std::nullopt); });
    // A reload by hand skips run(), so it raises neither m_busy nor m_loading: the current rows
    // stay in view until the new listing arrives.
    connect(refreshButton, &QPushButton::clicked, this,
            [this] { detach(refresh(), "Reloading integrations"); });
    connect(m_done, &QPushButton::clicked, this, &IntegrationsSheet::reject);
    // Only the assign menus are built from the Team's overview members. A sheet for one member has
    // no menus, so it has no need to follow that list.
    if (m_team && !m_member)
        connect(m_team.data(), &TeamModel::overviewMembersChanged, this, &IntegrationsSheet::rebuildRows);
    ui::focusReturn(*this);
    // Drawn once before any reply: m_loading starts out true, so the person sees the progress bar
    // and not the text for an empty list.
    update();
    rebuildRows();
    detach(refresh(), "Loading integrations");
}

// Defined here because the header only declares KeyedWidgets, and the unique_ptr needs the
// complete type to delete it.
IntegrationsSheet::~IntegrationsSheet() = default;

// Gives child sheets a callback that may outlast this sheet: once the sheet is gone, calling it
// does nothing.
std::function<void()> IntegrationsSheet::reloader() {
    const QPointer<IntegrationsSheet> self(this);
    return [self] {
        if (self)
            detach(self->refresh(), "Reloading integrations");
    };
}

// Works in two stages: it fetches and shows the listing, then lets the journal reconcile. If the
// listing fails, the earlier connections stay in m_connections and the journal is not asked.
// Failures end up in m_error instead of being thrown to the caller.
QCoro::Task<void> IntegrationsSheet::refresh() {
    const QPointer<IntegrationsSheet> self(this);
    const QPointer<TeamModel> team = m_team;
    if (!team)
        co_return;
    IntegrationCredentialJournal *journal = m_journal;
    // The failure is held in a local because the sheet may be deleted during the await; m_error
    // may be touched only after the check of self below.
    std::optional<QString> failure;
    QList<IntegrationConnection> connections;
    try {
        QCoro::Task<QByteArray> listing =
            team->client().call(QStringLiteral("team.integrations.list"), QJsonObject());
        const QByteArray reply = co_await std::move(listing);
        connections = decodeIntegrationList(reply, MissingConnections::Empty);
    } catch (const std::exception &error) {
        failure = failureText(error);
    }
    // Both are checked: self because members follow, and team because its client is used again for
    // the journal.
    if (!self || !team)
        co_return;
    if (failure) {
        m_error = failure;
        m_loading = false;
        update();
        co_return;
    }
    // The rows appear before the journal is awaited, so a slow reconcile does not hold back the
    // list. During the first load m_loading is still true here, and the progress bar stays above
    // them.
    m_connections = connections;
    rebuildRows();
    update();
    std::optional<QString> reconcileFailure;
    try {
        QCoro::Task<void> reconciling = journal->reconcile(team->client());
        co_await std::move(reconciling);
    } catch (const std::exception &error) {
        reconcileFailure = failureText(error);
    }
    if (!self)
        co_return;
    // Assigned even when there was no failure, which clears the message of an earlier reload.
    m_error = reconcileFailure;
    m_loading = false;
    update();
}

// The gate for operations: a call that comes while one is running is dropped, not queued. The old
// error and notice are cleared before the start, so whatever shows afterwards belongs to this
// operation or its reload.
void IntegrationsSheet::run(Operation operation) {
    if (m_busy)
        return;
    m_busy = true;
    m_error.reset();
    m_notice.reset();
    update();
    detach(runOperation(std::move(operation)), "An integrations operation");
}

// Owns the operation for as long as it runs, since the closure is moved into this coroutine. A
// failure ends the cycle with its message and without a reload; success leads on to refresh().
QCoro::Task<void> IntegrationsSheet::runOperation(Operation operation) {
    const QPointer<IntegrationsSheet> self(this);
    std::optional<QString> failure;
    try {
        QCoro::Task<void> running = operation();
        co_await std::move(running);
    } catch (const std::exception &error) {
        failure = failureText(error);
    }
    if (!self)
        co_return;
    if (failure) {
        m_error = failure;
        m_busy = false;
        // A refused assignment leaves its box as the person clicked it: show the held state again, once
        // the rows no longer wait.
        update();
        rebuildRows();
        co_return;
    }
    // m_busy stays true through the reload. Otherwise a second click could start an operation with
    // the revision from before this change, because the rows still hold the old listing.
    QCoro::Task<void> reloading = refresh();
    co_await std::move(reloading);
    if (!self)
        co_return;
    // m_error is left as refresh() set it, so a failed reload remains visible although the
    // operation itself went through.
    m_busy = false;
    update();
    // An assignment kept the state chosen while it waited: the rows show what is stored now.
    rebuildRows();
}

namespace {

// The arguments are taken by value because the coroutine goes on after its caller has returned.
// The notice pointer leads into the sheet, so it is written only while the QPointer shows that the
// sheet still exists.
QCoro::Task<void> integrationsTest(QPointer<IntegrationsSheet> sheet, CoreCalling *client,
                                   IntegrationConnection connection, std::optional<QString> *notice) {
    QCoro::Task<QByteArray> testing =
        client->call(QStringLiteral("team.integrations.test"),
                     QJsonObject{{QStringLiteral("connectionId"), connection.id}});
    const QByteArray reply = co_await std::move(testing);
    const QJsonObject object = integrationReplyObject(reply);
    if (sheet)
        *notice = integrationTestNotice(connection.name, object);
}

QCoro::Task<void> integrationsAssign(CoreCalling *client, QJsonObject params) {
    QCoro::Task<QByteArray> assigning = client->call(QStringLiteral("team.integrations.assign"), params);
    const QByteArray reply = co_await std::move(assigning);
    // The parsed object is not needed. An exception thrown here would travel to runOperation(),
    // which shows it as the error.
    integrationReplyObject(reply);
}

// The credential reference is tracked before the removal is sent, so the journal already has it if
// the call fails part way. If tracking throws, no removal is sent.
QCoro::Task<void> integrationsRemoveAction(CoreCalling *client, IntegrationCredentialJournal *journal,
                                           IntegrationConnection connection) {
    QCoro::Task<void> tracking = journal->track(connection.credentialRef);
    co_await std::move(tracking);
    QCoro::Task<QByteArray> removing =
        client->call(QStringLiteral("team.integrations.remove"), integrationsConnectionParams(connection));
    const QByteArray reply = co_await std::move(removing);
    integrationReplyObject(reply);
}

// Runs the removal inside the journal's mutation(). The closure holds its own copies of the
// pointers and the connection, so it does not lean on the locals of this function.
QCoro::Task<void> integrationsRemove(CoreCalling *client, IntegrationCredentialJournal *journal,
                                     IntegrationConnection connection) {
    QCoro::Task<void> mutating = journal->mutation(*client, [client, journal, connection] {
        return integrationsRemoveAction(client, journal, connection);
    });
    co_await std::move(mutating);
}

} // namespace

void IntegrationsSheet::test(const IntegrationConnection &connection) {
    if (!m_team)
        return;
    CoreCalling *client = &m_team->client();
    const QPointer<IntegrationsSheet> self(this);
    // A raw pointer into this sheet, usable only together with the self guard that
    // integrationsTest() checks before writing.
    std::optional<QString> *notice = &m_notice;
    run([self, client, connection, notice] { return integrationsTest(self, client, connection, notice); });
}

// Serves both directions. Ticking member m2 on connection c1 at revision 7 sends connectionId c1,
// expectedRevision 7, memberId m2 and assigned true; unticking differs only in the last value.
void IntegrationsSheet::assign(const IntegrationConnection &connection, const QString &memberID,
                               bool assigned) {
    if (!m_team)
        return;
    CoreCalling *client = &m_team->client();
    QJsonObject params = integrationsConnectionParams(connection);
    params.insert(QStringLiteral("memberId"), memberID);
    params.insert(QStringLiteral("assigned"), assigned);
    run([client, params] { return integrationsAssign(client, params); });
}

void IntegrationsSheet::remove(const IntegrationConnection &connection) {
    if (!m_team)
        return;
    CoreCalling *client = &m_team->client();
    IntegrationCredentialJournal *journal = m_journal;
    run([client, journal, connection] { return integrationsRemove(client, journal, connection); });
}

// Removal affects every member, so it starts only from the box's own button. A connection without
// a name is called "connection" in the question.
void IntegrationsSheet::confirmRemoval(const IntegrationConnection &connection) {
    const QString name = connection.name.isEmpty() ? QStringLiteral("connection") : connection.name;
    auto *box = new QMessageBox(QMessageBox::Warning,
                                QStringLiteral("Remove ") + name + QStringLiteral(" from every member?"),
                                QString(), QMessageBox::NoButton, this);
    // Set before the text, so a connection name that contains markup is shown letter by letter and
    // not rendered.
    box->setTextFormat(Qt::PlainText);
    box->setText(QStringLiteral("Remove ") + name + QStringLiteral(" from every member?"));
    QPushButton *confirm = box->addButton(QStringLiteral("Remove connection"), QMessageBox::DestructiveRole);
    QPushButton *cancel = box->addButton(QMessageBox::Cancel);
    // Cancel is both the default and the escape button, so Escape or a hasty Return keeps the
    // connection.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    const QPointer<IntegrationsSheet> self(this);
    // The connection is captured by value. The parameter refers to the row's own copy, which a
    // reload may overwrite or delete with the row while the box is open; the removal therefore
    // carries the revision seen when the question was asked.
    connect(box, &QMessageBox::buttonClicked, this, [self, confirm, connection](QAbstractButton *button) {
        if (self && button == confirm)
            self->remove(connection);
    });
    presentChild(box);
}

// Keeps one child in m_child at a time and asks the previous one to close first. A child deletes
// itself on closing, which also empties the QPointer. open() returns at once, so callers must not
// expect a result here.
void IntegrationsSheet::presentChild(QDialog *dialog) {
    if (m_child)
        m_child->close();
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    m_child = dialog;
    dialog->open();
}

// Without a connection the editor adds a new one. It is not opened during an operation, when the
// connection handed over might be about to change.
void IntegrationsSheet::openEditor(const std::optional<IntegrationConnection> &connection) {
    if (!m_team || m_busy)
        return;
    auto *editor =
        new IntegrationEditor(m_team->client(), connection, reloader(), *m_journal, m_saveToken, this);
    presentChild(editor);
}

void IntegrationsSheet::openPairing() {
    if (!m_team || m_busy)
        return;
    presentChild(new AccessPairingSheet(m_team->client(), reloader(), nullptr, this));
}

// No project id means the member belongs to the organization. An id that is not in the snapshot,
// or a model that is gone, gives the general word "Project" rather than an empty label.
QString IntegrationsSheet::projectName(const std::optional<QString> &projectID) const {
    if (!projectID)
        return QStringLiteral("Organization");
    if (m_model) {
        for (const Project &project : m_model->snapshot().projects) {
            if (project.id == *projectID)
                return project.name;
        }
    }
    return QStringLiteral("Project");
}

// Builds the controls once and leaves the texts to display(). The handlers read m_connection at
// the moment of the click, so they act on the latest listing without being connected again.
// m_assigned and m_menu stay null when their flag is off, and display() relies on that.
IntegrationsSheetRow::IntegrationsSheetRow(IntegrationsSheet &sheet, bool forMember, bool withMenu,
                                           QWidget *parent)
    : QWidget(parent)
    , m_sheet(sheet) {
    // The style sheet selects by this name, which keeps the background off the child widgets. A
    // QWidget subclass also needs WA_StyledBackground to paint it.
    setObjectName(QStringLiteral("integrationRow"));
    setAttribute(Qt::WA_StyledBackground);
    QColor tint = ui::secondaryTextColor(this);
    tint.setAlphaF(0.06);
    // HexArgb keeps the alpha in the colour's text: black at 0.06 becomes #0f000000.
    setStyleSheet(QStringLiteral("#integrationRow { background: %1; border-radius: 10px; }")
                      .arg(tint.name(QColor::HexArgb)));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(8);
    auto *top = new QHBoxLayout;
    auto *icon = new QLabel(this);
    icon->setPixmap(Icons::icon(QStringLiteral("link")).pixmap(16, 16));
    top->addWidget(icon);
    m_name = ui::styledLabel(QString(), ui::TextStyle::Headline, this);
    top->addWidget(m_name);
    top->addStretch(1);
    if (forMember) {
        m_assigned = new QCheckBox(QStringLiteral("Assigned"), this);
        m_assigned->setObjectName(QStringLiteral("integrationAssigned"));
        // clicked comes only from the person, not from setting the box in code, so display() can
        // restore the stored state without sending another assignment.
        connect(m_assigned, &QCheckBox::clicked, this,
                [this](bool checked) { m_sheet.assign(m_connection, m_memberID, checked); });
        top->addWidget(m_assigned);
    }
    auto *testButton = new QPushButton(QStringLiteral("Test"), this);
    connect(testButton, &QPushButton::clicked, this, [this] { m_sheet.test(m_connection); });
    top->addWidget(testButton);
    auto *edit = new QPushButton(QStringLiteral("Edit"), this);
    connect(edit, &QPushButton::clicked, this, [this] { m_sheet.openEditor(m_connection); });
    top->addWidget(edit);
    auto *trash = new QToolButton(this);
    trash->setIcon(Icons::icon(QStringLiteral("trash")));
    trash->setToolTip(QStringLiteral("Remove connection"));
    trash->setAccessibleName(QStringLiteral("Remove connection"));
    connect(trash, &QToolButton::clicked, this, [this] { m_sheet.confirmRemoval(m_connection); });
    top->addWidget(trash);
    layout->addLayout(top);

    m_endpoint = ui::styledLabel(QString(), ui::TextStyle::Caption, this, false, true);
    layout->addWidget(m_endpoint);
    m_members = ui::styledLabel(QString(), ui::TextStyle::Caption, this, true);
    layout->addWidget(m_members);
    if (withMenu) {
        auto *menuButton = new QToolButton(this);
        menuButton->setObjectName(QStringLiteral("integrationAssignMenu"));
        menuButton->setText(QStringLiteral("Assign to member"));
        menuButton->setPopupMode(QToolButton::InstantPopup);
        // setMenu() does not take ownership, so the button is made the menu's parent and deletes
        // it.
        m_menu = new QMenu(menuButton);
        menuButton->setMenu(m_menu);
        auto *menuRow = new QHBoxLayout;
        menuRow->addWidget(menuButton);
        menuRow->addStretch(1);
        layout->addLayout(menuRow);
    }
}

// Brings the row up to date with a listing. The connection is stored first and on every call, even
// when the menu is left alone, because the buttons and menu entries take their revision from it.
void IntegrationsSheetRow::display(const IntegrationConnection &connection, const QString &memberID,
                                   const QList<IntegrationsSheetChoice> &choices) {
    m_connection = connection;
    m_memberID = memberID;
    m_name->setText(connection.name);
    m_endpoint->setText(connection.isStdio() ? QStringLiteral("This computer \u00B7 stdio")
                                             : connection.endpoint);
    m_members->setText(integrationMembersText(connection));
    // Back to what the core holds, also after a refused click.
    if (m_assigned)
        ui::showStored(*m_assigned, connection.hasMember(memberID));
    // Filled again only when its entries change: an open menu stays open through refreshes.
    if (!m_menu || choices == m_choices)
        return;
    m_choices = choices;
    m_menu->clear();
    for (const IntegrationsSheetChoice &choice : choices) {
        const QString mark = choice.assigned ? QStringLiteral("\u2713 ") : QString();
        QAction *action = ui::addMenuItem(*m_menu, {mark + choice.memberName, choice.projectName});
        // Only the member id is captured. Whether to assign or unassign is decided on triggering,
        // from the connection listed last: a member it holds is sent assigned false, any other
        // true. A menu that was not refilled therefore still sends the current revision.
        connect(action, &QAction::triggered, this, [this, id = choice.memberID] {
            m_sheet.assign(m_connection, id, !m_connection.hasMember(id));
        });
    }
}

// Matches the rows to m_connections by id. New and kept rows both go through display(), so it is
// the one place that decides what a row shows.
void IntegrationsSheet::rebuildRows() {
    QStringList ids;
    for (const IntegrationConnection &connection : m_connections)
        ids.append(connection.id);
    // Also asks for a living Team, because choicesFor() reads its members without a further check.
    const bool withMenu = !m_member && m_team;
    const QString memberID = m_member ? m_member->id : QString();
    const auto choicesFor = [&](const IntegrationConnection &connection) {
        QList<IntegrationsSheetChoice> choices;
        if (!withMenu)
            return choices;
        for (const TeamOverviewMember &member : m_team->overviewMembers())
            choices.append(IntegrationsSheetChoice{member.id, member.name, projectName(member.projectId),
                                                   connection.hasMember(member.id)});
        return choices;
    };
    // The index passed to both callbacks is used on m_connections, so ids must keep the same order
    // and length as that list.
    m_rowWidgets->setIds(
        ids,
        [&](qsizetype i) {
            auto *row = new IntegrationsSheetRow(*this, m_member.has_value(), withMenu, m_rows);
            row->display(m_connections.at(i), memberID, choicesFor(m_connections.at(i)));
            return row;
        },
        [&](QWidget *row, qsizetype i) {
            // The cast holds because the callback above creates nothing but IntegrationsSheetRow
            // widgets.
            static_cast<IntegrationsSheetRow *>(row)->display(m_connections.at(i), memberID,
                                                              choicesFor(m_connections.at(i)));
        });
}

// Shows the state members and changes none of them. Inside this class the name hides
// QWidget::update(), so a plain call means this function and not a repaint. When loading and busy
// coincide, the loading text wins.
void IntegrationsSheet::update() {
    // The sheet waits for a request and a reload, the keyboard staying on the control it was on, such as
    // the row's "Assigned".
    ui::setBusy(*m_content, m_busy || m_loading,
                m_loading ? QStringLiteral("Loading integrations\u2026") : QStringLiteral("Saving\u2026"));
    m_errorView->setText(m_error);
    m_noticeView->setVisible(m_notice.has_value());
    m_noticeView->setText(m_notice.value_or(QString()));
    m_progress->setVisible(m_loading);
    // The hint waits until loading is over, because before that an empty list only means that no
    // listing has arrived.
    m_empty->setVisible(m_connections.isEmpty() && !m_loading);
    // Once rows exist they stay visible during loading; the container is hidden only while a load
    // runs and it has no widgets.
    m_rows->setVisible(!m_loading || !m_rows->findChildren<QWidget *>().isEmpty());
}

// "Done" arrives here as well. Only m_busy refuses: a sheet that is merely loading may be closed,
// which refresh() allows for with its QPointer.
void IntegrationsSheet::reject() {
    if (m_busy) {
        ui::refuseWhileBusy(*m_content);
        return;
    }
    QDialog::reject();
}

// A close from the window system is ignored outright while busy. Any other goes on to QDialog,
// which calls reject() for a visible dialog, so the same refusal applies there.
void IntegrationsSheet::closeEvent(QCloseEvent *event) {
    if (m_busy && event->spontaneous()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

} // namespace kelm
