/*
 * Confirms and carries out one action on a member. The constructor builds only the controls its
 * kind needs, so the name field is null except for a rename and the project list is null except
 * for a move. Changes in those controls, in the Team model and in dictation call sync, which works
 * out the button's state afresh. submit marks the sheet busy and starts run, a coroutine that
 * keeps its own copies because the sheet and the models may go away while it waits. Success closes
 * the sheet; a failure is shown in it and the action can be tried again.
 */
#include "team/members/team_member_action_sheet.h"

#include "core/core_calling.h"
#include "core/failure_text.h"
#include "core/reply_object.h"
#include "dictation/team_dictation.h"
#include "platform/detached_task.h"
#include "state/app_model.h"
#include "state/navigation.h"
#include "team/model/team_model.h"
#include "team/model/team_replies.h"
#include "ui/keys/return_key.h"
#include "ui/sheets/busy_area.h"
#include "ui/sheets/fit_height.h"
#include "ui/sheets/sheet_drafts.h"
#include "ui/text/ui_style.h"
#include "ui/widgets/name_combo_box.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kelm {

namespace {

// The revision is that of the member as it was when the sheet was opened, not the latest one the
// Team model holds.
QJsonObject transferParams(const TeamMember &member, const QString &projectID) {
    QJsonObject params;
    params.insert(QStringLiteral("memberId"), member.id);
    params.insert(QStringLiteral("expectedRevision"), member.revision);
    params.insert(QStringLiteral("projectId"), projectID);
    return params;
}

} // namespace

// Only this test trims: submit passes the name on as typed, outer spaces included. The limit
// counts UTF-16 units, so a character outside the basic plane uses two of the 100.
bool TeamMemberActionSheet::validName(const QString &name) {
    const QString trimmed = name.trimmed();
    return !trimmed.isEmpty() && trimmed.size() <= 100;
}

TeamMemberActionSheet::TeamMemberActionSheet(AppModel &model, TeamModel &team, TeamMemberAction action,
                                             QWidget *parent)
    : QDialog(parent)
    , m_model(&model)
    , m_team(&team)
    , m_action(std::move(action)) {
    ui::focusReturn(*this);
    const TeamMember &member = m_action.member;
    QString title;
    switch (m_action.kind) {
    case TeamMemberAction::Kind::Rename:
        title = QStringLiteral("Rename member");
        break;
    case TeamMemberAction::Kind::Remove:
        title = QStringLiteral("Remove ") + member.name + QLatin1Char('?');
        break;
    case TeamMemberAction::Kind::Move:
        title = QStringLiteral("Move ") + member.name;
        break;
    }
    setWindowTitle(title);
    SheetDrafts::keepsNothing(*this); // but a rename, declared below
    setFixedWidth(440);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(18);
    QLabel *heading = ui::plainLabel(title, this);
    QFont headingFont = ui::font(ui::TextStyle::Title2, heading->font());
    headingFont.setWeight(QFont::DemiBold);
    heading->setFont(headingFont);
    ui::holdToLines(heading);
    layout->addWidget(heading);

    QString actionTitle;
    switch (m_action.kind) {
    case TeamMemberAction::Kind::Rename:
        m_name = new QLineEdit(member.name, this);
        m_name->setAccessibleName(QStringLiteral("Name"));
        m_name->setPlaceholderText(QStringLiteral("Name"));
        layout->addWidget(m_name);
        // The field got its text in its constructor, so the first sync comes from a later edit,
        // when the label and buttons it touches exist.
        connect(m_name, &QLineEdit::textChanged, this, &TeamMemberActionSheet::sync);
        SheetDrafts::declare(*this,
                             DraftTarget::saved(QStringLiteral("member name"), member.id, member.revision));
        actionTitle = QStringLiteral("Rename");
        break;
    case TeamMemberAction::Kind::Move: {
        // Projects' names as people give them: a long one ends in "…", in the button and in its list.
        m_project = new ui::NameComboBox(this);
        m_project->setAccessibleName(QStringLiteral("Destination project"));
        // The first row carries an empty id, which sync reads as no choice, so the button stays
        // disabled until a real project is picked.
        m_project->addItem(QStringLiteral("Choose a project"), QString());
        // The member's own project is left out. The list is read once, so projects added while the
        // sheet is open do not appear in it.
        for (const Project &project : model.snapshot().projects) {
            if (project.id != member.projectId)
                m_project->addItem(project.name, project.id);
        }
        layout->addWidget(m_project);
        auto *note =
            new QLabel(QStringLiteral("Conversations, settings and working folders stay with this member. "
                                      "Its Kelm project access changes to the destination. Finish "
                                      "outstanding Work and reassign Loops before moving."),
                       this);
        note->setWordWrap(true);
        note->setFont(ui::font(ui::TextStyle::Callout, note->font()));
        layout->addWidget(note);
        // Connected after the rows are in: adding the first row changes the current index, and
        // sync would then run before the error label and the submit button are made.
        connect(m_project, &QComboBox::currentIndexChanged, this, &TeamMemberActionSheet::sync);
        actionTitle = QStringLiteral("Move member");
        break;
    }
    case TeamMemberAction::Kind::Remove: {
        auto *note =
            new QLabel(QString::fromUtf8("This permanently deletes this member’s local conversations, chat "
                                         "drafts and member Knowledge library and revokes its access to "
                                         "Kelm. Work history and task attribution are kept."),
                       this);
        note->setWordWrap(true);
        layout->addWidget(note);
        actionTitle = QStringLiteral("Remove member");
        break;
    }
    }

    m_errorLabel = new ui::AnnouncedLabel(this);
    // Failure text is shown as it stands, so characters that look like markup are not interpreted.
    m_errorLabel->setTextFormat(Qt::PlainText);
    m_errorLabel->setWordWrap(true);
    QPalette errorPalette = m_errorLabel->palette();
    errorPalette.setColor(QPalette::WindowText, ui::errorColor(this));
    m_errorLabel->setPalette(errorPalette);
    layout->addWidget(m_errorLabel);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    // Push buttons in a dialog are auto-default unless told otherwise, and Return could then press
    // one of them.
    m_cancel->setAutoDefault(false);
    buttons->addWidget(m_cancel);
    m_submit = new QPushButton(actionTitle, this);
    m_submit->setObjectName(QStringLiteral("submit"));
    m_submit->setAutoDefault(false);
    buttons->addWidget(m_submit);
    layout->addLayout(buttons);
    connect(m_cancel, &QPushButton::clicked, this, &TeamMemberActionSheet::reject);
    connect(m_submit, &QPushButton::clicked, this, &TeamMemberActionSheet::submit);
    // Renaming saves on Return and shows its button as the default; removing, which cannot be undone,
    // runs only from its own button.
    if (m_action.kind == TeamMemberAction::Kind::Rename)
        ui::returnPresses(*this, *m_submit);
    // Whether the member may be changed now moves with its work, the sends and the recorder.
    for (auto changed : {&TeamModel::membersChanged, &TeamModel::actingChanged, &TeamModel::sendingChanged,
                         &TeamModel::stoppingConversationsChanged, &TeamModel::selectionChanged})
        connect(&team, changed, this, &TeamMemberActionSheet::sync);
    connect(&team.dictation(), &TeamDictation::phaseChanged, this, &TeamMemberActionSheet::sync);
    connect(&team.dictation(), &TeamDictation::targetChanged, this, &TeamMemberActionSheet::sync);
    // Runs last because sync touches the error label, the submit button and the field of the
    // action's kind.
    sync();
}

// Looks the member up by id in the current list, and asks about the sheet's own copy when the list
// no longer has it. Once the Team model is gone the answer is no.
bool TeamMemberActionSheet::manageable() const {
    if (!m_team)
        return false;
    // The member as the Team model holds it now: the copy taken when the menu was used keeps its old status.
    for (const TeamMember &current : m_team->members()) {
        if (current.id == m_action.member.id)
            return m_team->canManage(current);
    }
    return m_team->canManage(m_action.member);
}

// Cancel and Escape both arrive here, so one test holds them back during the action. The accept in
// run does not pass through it.
void TeamMemberActionSheet::reject() {
    // Closing is refused while the action runs.
    if (!ui::refuseWhileBusy(*this) && !m_saving)
        QDialog::reject();
}

void TeamMemberActionSheet::sync() {
    const bool manageable = this->manageable();
    m_errorLabel->setVisible(m_error.has_value());
    m_errorLabel->setText(m_error.value_or(QString()));
    // A running action counts as enabled even if the member stops being manageable, because a
    // disabled button would lose the keyboard focus. A second press does nothing, as submit
    // returns at once while m_saving is set.
    bool enabled = m_saving || manageable;
    switch (m_action.kind) {
    case TeamMemberAction::Kind::Rename:
        enabled = enabled && validName(m_name->text());
        m_submit->setText(m_saving ? QString::fromUtf8("Saving…") : QStringLiteral("Rename"));
        break;
    case TeamMemberAction::Kind::Move:
        // The placeholder row's id is empty, so only a real destination passes.
        enabled = enabled && !m_project->currentData().toString().isEmpty();
        m_submit->setText(m_saving ? QString::fromUtf8("Saving…") : QStringLiteral("Move member"));
        break;
    case TeamMemberAction::Kind::Remove:
        m_submit->setText(m_saving ? QString::fromUtf8("Removing…") : QStringLiteral("Remove member"));
        break;
    }
    m_submit->setEnabled(enabled);
    // The sheet waits for the action with the keyboard where it is, saying so as its button does.
    ui::setBusy(*this, m_saving, m_submit->text());
    // The title wraps with the member's name and the error comes and goes: the fixed width gets the
    // height its lines need.
    ui::fitHeightToWidth(*this);
}

// Tests only for a running action and for live models; the rules on name, project and manageable
// work through the button's enabled state.
void TeamMemberActionSheet::submit() {
    if (m_saving || !m_team || !m_model)
        return;
    // Set before the coroutine starts, so the sheet is already busy when the request goes out, and
    // an old error disappears.
    m_saving = true;
    m_error.reset();
    sync();
    // The name and project are read now; run works with these values whatever the controls hold
    // later. The control this kind lacks gives an empty string.
    detach(
        run(m_name ? m_name->text() : QString(), m_project ? m_project->currentData().toString() : QString()),
        "a member action");
}

// The parameters are taken by value because the coroutine goes on after submit has returned, when
// references to its temporaries would dangle.
QCoro::Task<void> TeamMemberActionSheet::run(QString name, QString projectID) {
    const QPointer<TeamMemberActionSheet> self(this);
    const QPointer<AppModel> model = m_model;
    const QPointer<TeamModel> team = m_team;
    // Copied because m_action goes away with the sheet, while the code after a wait still needs
    // the member.
    const TeamMemberAction action = m_action;
    if (!team)
        co_return;
    std::optional<QString> failure;
    try {
        switch (action.kind) {
        case TeamMemberAction::Kind::Rename:
            co_await team->renameMember(action.member, name);
            break;
        case TeamMemberAction::Kind::Remove:
            co_await team->removeMember(action.member);
            // Only a view that still shows the removed member is sent back to the general Team
            // page; someone who has moved elsewhere meanwhile stays there.
            if (model && model->navigation() == navigation::team(action.member.id))
                model->setNavigation(QStringLiteral("team:"));
            break;
        case TeamMemberAction::Kind::Move: {
            const QString method = QStringLiteral("team.transfer");
            // Held here: the call's client outlives a Team model closed meanwhile.
            const std::shared_ptr<CoreCalling> client = team->sharedClient();
            QCoro::Task<QByteArray> call = client->call(method, transferParams(action.member, projectID));
            const QByteArray bytes = co_await std::move(call);
            // The returned object is not used. An exception from reading it would land in the
            // catch below and leave the project and navigation as they were.
            readReplyObject(bytes);
            if (model) {
                // The destination is selected before the refresh, and the member is opened only
                // after it, so the navigation works on reloaded state.
                model->setSelectedProjectID(projectID);
                model->setOrganizationMode(false);
                co_await model->refresh();
            }
            // Tested again because the app model may have been destroyed during the refresh.
            if (model)
                model->setNavigation(navigation::team(action.member.id));
            break;
        }
        }
    } catch (const std::exception &error) {
        failure = failureText(error);
    }
    // The action itself has run by now; without the sheet there is only nobody left to show its
    // result to.
    if (!self)
        co_return;
    // Cleared on both paths: after a failure sync enables the button for another try, and after a
    // success the sheet closes.
    self->m_saving = false;
    if (failure) {
        self->m_error = failure;
        self->sync();
        co_return;
    }
    self->accept();
}

} // namespace kelm
