/*
 * Builds the dialog that lists agent connections and keeps that list in step with the model's
 * snapshot. Each snapshot change leads to syncRows(), which reuses, remakes, moves or drops rows
 * by credential id and then lets render() choose between the list and the empty state. A row's
 * buttons lead to openEditor() or revoke(); a revocation runs as a detached coroutine, with its id
 * in m_revoking for as long as it lasts. Whatever changes m_revoking or m_error has to call
 * syncRows() afterwards, since nothing else brings these two to the screen.
 */
#include "integrations/connections_sheet.h"

#include "core/core_calling.h"
#include "integrations/connection_call.h"
#include "integrations/connection_editor_sheet.h"
#include "integrations/mcp_access_settings.h"
#include "integrations/model/agent_connection_rules.h"
#include "integrations/project_access_views.h"
#include "model/timestamps.h"
#include "platform/detached_task.h"
#include "state/app_model.h"
#include "ui/focus/scroll_focus.h"
#include "ui/keys/return_key.h"
#include "ui/sheets/busy_area.h"
#include "ui/sheets/sheet_drafts.h"
#include "ui/sheets/sheet_size.h"
#include "ui/text/inline_error.h"
#include "ui/text/line_first_label.h"
#include "ui/text/ui_style.h"
#include "ui/widgets/empty_state.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kelm {

namespace {

// Decides whether a row can stay. The row's buttons hold a copy of the credential, so a new
// revision alone must count as a difference, or Configure would open the editor with the old one.
// A field that makeRow() starts to show has to be compared here too, or its row would go stale.
bool sameCredential(const Credential &a, const Credential &b) {
    return a.id == b.id && a.name == b.name && a.createdAt == b.createdAt && a.accessMode == b.accessMode &&
           a.projectIds == b.projectIds && a.capabilities == b.capabilities && a.revision == b.revision &&
           a.revokedAt == b.revokedAt;
}

} // namespace

ConnectionsSheet::ConnectionsSheet(AppModel &model, QWidget *parent)
    : QDialog(parent)
    , m_model(&model) {
    setObjectName(QStringLiteral("connectionsSheet"));
    setWindowTitle(QStringLiteral("Agent connections"));
    // The endpoint typed and not applied is the workspace's own, one for all.
    SheetDrafts::declare(*this, DraftTarget::fresh(QStringLiteral("agent connection endpoint"), QString()));
    ui::setSheetSize(*this, QSize(800, 760));
    // Its rows, spacing and list no taller than lets it fit a screen of the smallest window's height under a
    // title bar.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(26, 26, 26, 26);
    layout->setSpacing(14);

    auto *header = new QHBoxLayout;
    auto *titles = new QVBoxLayout;
    titles->setSpacing(6);
    titles->addWidget(ui::styledLabel(QStringLiteral("Agent connections"), ui::TextStyle::Title2, this));
    titles->addWidget(ui::subtitleLabel(QStringLiteral("Manage agent access across all your projects."),
                                        ui::TextStyle::Body, this));
    header->addLayout(titles);
    header->addStretch(1);
    auto *create = new QPushButton(QStringLiteral("New connection"), this);
    create->setObjectName(QStringLiteral("newConnection"));
    header->addWidget(create, 0, Qt::AlignTop);
    layout->addLayout(header);

    m_errorView = new InlineError(this);
    layout->addWidget(m_errorView);
    m_settings = new MCPAccessSettings(model, this);
    layout->addWidget(m_settings);

    // The empty state and the list have the same stretch and render() shows one at a time, so
    // either fills the same space.
    m_empty = new EmptyState(
        QStringLiteral("key.horizontal"), QStringLiteral("No agent connections yet"),
        QStringLiteral("Create a connection and choose which projects the agent can access."), nullptr, this);
    layout->addWidget(m_empty, 1);
    m_list = new QScrollArea(this);
    ui::leaveFocusToControls(*m_list);
    m_list->setObjectName(QStringLiteral("connectionsList"));
    // Lets the rows widget follow the width of the scroll area; otherwise it would keep to its own
    // size hint.
    m_list->setWidgetResizable(true);
    m_list->setMinimumHeight(120);
    auto *rows = new QWidget(m_list);
    m_rowsLayout = new QVBoxLayout(rows);
    m_rowsLayout->setContentsMargins(12, 4, 12, 4);
    m_rowsLayout->setSpacing(0);
    // The closing stretch stays the last item and takes the spare height, so that a few rows sit
    // at the top and are not spread out. syncRows() inserts before it.
    m_rowsLayout->addStretch(1);
    // Has to come before the first syncRows(), because makeRow() takes its parent from
    // m_list->widget().
    m_list->setWidget(rows);
    layout->addWidget(m_list, 1);

    layout->addWidget(ui::styledLabel(QStringLiteral("Keep Kelm running for agent access. Project access and "
                                                     "allowed actions apply on the next request."),
                                      ui::TextStyle::Body, this, true));
    auto *footer = new QHBoxLayout;
    footer->addStretch(1);
    auto *done = new QPushButton(QStringLiteral("Done"), this);
    done->setObjectName(QStringLiteral("connectionsDone"));
    footer->addWidget(done);
    layout->addLayout(footer);

    connect(create, &QPushButton::clicked, this, [this] { openEditor(std::nullopt); });
    connect(done, &QPushButton::clicked, this, &ConnectionsSheet::accept);
    connect(&model, &AppModel::snapshotChanged, this, &ConnectionsSheet::syncRows);
    ui::focusReturn(*this);
    // Fills the list for the first time; the signal connected above only reports later changes.
    syncRows();
}

// Allows one editor at a time. The credential goes in as it was when the row was made, and
// std::nullopt stands for a new connection.
void ConnectionsSheet::openEditor(const std::optional<Credential> &credential) {
    if (!m_model || m_editor)
        return;
    // Stays empty when no project is open, and the editor takes that as a valid argument.
    std::optional<QString> selectedProjectID;
    if (const std::optional<Project> project = m_model->project())
        selectedProjectID = project->id;
    auto *editor = new ConnectionEditorSheet(*m_model, credential, selectedProjectID,
                                             m_model->snapshot().capabilityDefinitions, this);
    // Deletion on close is what sets the m_editor pointer back to null. Without it the closed
    // editor would live on as a child of this sheet and the check at the top would block every
    // later opening.
    editor->setAttribute(Qt::WA_DeleteOnClose);
    editor->setWindowModality(Qt::WindowModal);
    m_editor = editor;
    // Returns at once, unlike exec(), so snapshot changes go on updating the rows behind the
    // editor.
    editor->open();
}

// Marks the id before the call starts, so a second click on the same connection does nothing while
// the first is under way. Different connections can be revoked at the same time.
void ConnectionsSheet::revoke(const Credential &credential) {
    if (!m_model || m_revoking.contains(credential.id))
        return;
    m_revoking.insert(credential.id);
    syncRows();
    detach(runRevoke(credential), "Revoking an agent connection");
}

// Takes the credential by value because the caller's reference belongs to a row's button, and that
// row may be remade while the call waits.
QCoro::Task<void> ConnectionsSheet::runRevoke(Credential credential) {
    // The sheet may be closed and destroyed during the wait; this pointer then turns null and no
    // member is touched after the co_await.
    const QPointer<ConnectionsSheet> self(this);
    QCoro::Task<std::optional<QString>> revoking = callAndRefresh(
        m_model, QStringLiteral("credential.revoke"), QJsonObject{{QStringLiteral("id"), credential.id}});
    const std::optional<QString> failure = co_await std::move(revoking);
    if (!self)
        co_return;
    // Assigned on success as well, where it is empty, so a good revocation clears the message of
    // an earlier failed one.
    m_error = failure;
    // Removed on failure too, which ends the row's busy state and lets the user try again. It has
    // to happen before syncRows(), which reads the set.
    m_revoking.remove(credential.id);
    syncRows();
}

// Makes the row but leaves placing it to syncRows(). A revoked connection gets only its name and
// the word Revoked: no scope, actions, date or buttons.
QWidget *ConnectionsSheet::makeRow(const Credential &credential) {
    auto *row = new QWidget(m_list->widget());
    row->setObjectName(QStringLiteral("connectionRow"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 8, 0, 8);
    layout->setSpacing(16);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(7);
    auto *name = ui::styledLabel(credential.name, ui::TextStyle::Body, row);
    // The label's font can't be changed in place, so a copy gets the new weight and is set back.
    QFont medium = name->font();
    medium.setWeight(QFont::Medium);
    name->setFont(medium);
    texts->addWidget(name);
    if (credential.isRevoked()) {
        texts->addWidget(ui::styledLabel(QStringLiteral("Revoked"), ui::TextStyle::Caption, row, true));
    } else {
        const QList<Project> projects = m_model ? m_model->snapshot().projects : QList<Project>();
        texts->addWidget(
            new ProjectAccessSummary(credential.accessMode, credential.projectIds, projects, row));
        texts->addWidget(ui::styledLabel(allowedActionsText(credential.capabilities.size()),
                                         ui::TextStyle::Caption, row, true));
        texts->addWidget(ui::styledLabel(QStringLiteral("Created ") + dateLabel(credential.createdAt),
                                         ui::TextStyle::Caption, row, true));
    }
    // The texts take the spare width, which keeps the buttons at the right edge.
    layout->addLayout(texts, 1);
    layout->addSpacing(8);
    if (!credential.isRevoked()) {
        auto *configure = new QPushButton(QStringLiteral("Configure"), row);
        configure->setObjectName(QStringLiteral("configureConnection"));
        auto *revokeButton = new QPushButton(QStringLiteral("Revoke"), row);
        revokeButton->setObjectName(QStringLiteral("revokeConnection"));
        QPalette destructive = revokeButton->palette();
        destructive.setColor(QPalette::ButtonText, ui::errorColor(this));
        revokeButton->setPalette(destructive);
        layout->addWidget(configure);
        layout->addWidget(revokeButton);
        // Both handlers capture the credential by value, since a reference into the snapshot would
        // dangle once the snapshot is replaced. syncRows() remakes the row when the credential
        // changes, which keeps these copies current.
        connect(configure, &QPushButton::clicked, this, [this, credential] { openEditor(credential); });
        connect(revokeButton, &QPushButton::clicked, this, [this, credential] { revoke(credential); });
    }
    return row;
}

// Rows whose connection did not change stay as they are; the others are made again. A row being revoked waits
// with the keyboard on its button.
void ConnectionsSheet::syncRows() {
    if (!m_model)
        return;
    const QList<Credential> &credentials = m_model->snapshot().credentials;
    QSet<QString> listed;
    for (qsizetype index = 0; index < credentials.size(); ++index) {
        const Credential &credential = credentials[index];
        // Collects the ids still present, for the pass below that drops the other rows.
        listed.insert(credential.id);
        auto found = m_rows.find(credential.id);
        if (found != m_rows.end() && !sameCredential(found->shown, credential)) {
            m_rowsLayout->removeWidget(found->widget);
            found->widget->hide();
            // Deletion is deferred because this can run inside a click on the row's own Revoke
            // button, by way of revoke(); deleting at once would destroy the button while it is
            // still emitting. Until then the widget is still a child of the list, hence the
            // hide().
            found->widget->deleteLater();
            m_rows.erase(found);
            // Makes a changed row look like a missing one, so the next step builds it anew.
            found = m_rows.end();
        }
        if (found == m_rows.end())
            found = m_rows.insert(credential.id, Row{makeRow(credential), credential});
        // Set on every pass and for every row, so it also ends the busy state once the id has left
        // m_revoking.
        ui::setBusy(*found->widget, m_revoking.contains(credential.id),
                    QStringLiteral("Revoking the connection\u2026"));
        // Keeps the core's order: each row goes to its index, before the closing stretch.
        if (m_rowsLayout->indexOf(found->widget) != index) {
            // A new row has index -1 and so comes here too. After each step the rows up to this
            // index are in their final order. With A, B, C shown and C, A, B wanted, C moves from
            // 2 to 0, after which A and B already stand at 1 and 2 and are left alone.
            m_rowsLayout->removeWidget(found->widget);
            m_rowsLayout->insertWidget(static_cast<int>(index), found->widget);
        }
    }
    // Drops rows whose credential has left the snapshot. The iterator advances either by ++ or
    // through erase(), which returns the next entry; doing both would skip one.
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        if (listed.contains(it.key())) {
            ++it;
            continue;
        }
        m_rowsLayout->removeWidget(it->widget);
        it->widget->hide();
        it->widget->deleteLater();
        it = m_rows.erase(it);
    }
    render();
}

void ConnectionsSheet::render() {
    const bool empty = !m_model || m_model->snapshot().credentials.isEmpty();
    m_empty->setVisible(empty);
    m_list->setVisible(!empty);
    m_errorView->setText(m_error);
}

} // namespace kelm
