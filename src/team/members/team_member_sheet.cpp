/*
 * Edits a member's settings, or sets up a new project member or Chief of Staff. The form and the
 * model section hold the values: widgets write each change into them, and syncControls then
 * redraws the pickers, toggles, labels and buttons from them. Opening the sheet starts a coroutine
 * that fetches a default folder for a new chief and then loads the model catalogue; Save is off
 * while the catalogue loads. save turns the form into one request and hands it to runSave, which
 * keeps guarded pointers because it can outlast the sheet. After a success the member's
 * conversation is opened and the sheet closes.
 */
#include "team/members/team_member_sheet.h"

#include "core/core_calling.h"
#include "core/core_no_answer.h"
#include "core/failure_text.h"
#include "core/reply_object.h"
#include "platform/detached_task.h"
#include "state/app_model.h"
#include "state/navigation.h"
#include "team/members/member_emoji_picker.h"
#include "team/model/team_model.h"
#include "team/model/team_replies.h"
#include "ui/focus/scroll_focus.h"
#include "ui/focus/wheel_focus.h"
#include "ui/keys/return_key.h"
#include "ui/sheets/busy_area.h"
#include "ui/sheets/folder_dialog.h"
#include "ui/sheets/sheet_drafts.h"
#include "ui/sheets/sheet_size.h"
#include "ui/text/as_written.h"
#include "ui/text/ui_style.h"
#include "ui/widgets/team_member_icon.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

namespace kelm {

namespace {

// The capability the others rest on: turning any other on adds it, turning it off clears them all,
// and a form without it cannot be saved.
const QString memberSheetBaseCapability = QStringLiteral("project.read");

QLabel *memberSheetHeadline(const QString &text, QWidget *parent) {
    return ui::styledLabel(text, ui::TextStyle::Headline, parent);
}

// Changes only the text colour on a copy of the label's palette; the other colours stay as they
// are.
void memberSheetTint(QLabel *label, const QColor &color) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

// Fills a picker with its rows and selects `value`, without announcing the change.
void memberSheetFill(QComboBox *picker, const QList<TeamPickerRow> &rows, const QString &value) {
    const QSignalBlocker blocker(picker);
    picker->clear();
    for (const TeamPickerRow &row : rows)
        picker->addItem(row.label, row.value);
    // findData gives -1 for a value no row carries, and max turns that into the first row. Only
    // the display falls back; the stored value is untouched.
    picker->setCurrentIndex(std::max(0, picker->findData(value)));
}

} // namespace

QString TeamMemberForm::productEngineerInstructions() {
    return QStringLiteral(
        "You are the Product Engineer for this project. Help with product design, implementation, debugging, "
        "and tests. Read the relevant Kelm task and repository guidance before making changes. Keep the "
        "project plan and Work progress current using Kelm tools. Ask concise questions when a decision "
        "requires the owner. Explain the result and verification clearly.");
}

// The starting text for a new chief, put in the form by becomeChiefOfStaff; the owner can edit it
// before saving.
QString TeamMemberForm::chiefOfStaffInstructions() {
    return QStringLiteral(
        "Help the owner coordinate the organization. Summarize progress with sources, manage project plans, "
        "and relay requested instructions and decisions to the appropriate teammates. Act on the owner's "
        "requests; queue ordinary messages to busy teammates unless interruption is requested.");
}

// Any value other than "full" or "workspace" gets the restricted text. This matches the access
// picker, which falls back to its first row, Restricted, for a value it does not know.
QString TeamMemberForm::executionExplanation(const QString &access) {
    if (access == QLatin1String("full"))
        return QStringLiteral("Commands can access all files and the internet without approval prompts, "
                              "including private files outside this project. Linux permissions still apply.");
    if (access == QLatin1String("workspace"))
        return QStringLiteral(
            "Read system files and write in the working folder and temporary folders. Kelm "
            "data and environment files stay protected. Additional writes require approval.");
    return QStringLiteral(
        "Read selected development tools and edit the working folder. Kelm data, environment "
        "files, and system temporary folders stay protected. Some builds require broader "
        "access.");
}

// A new member starts with every capability the snapshot defines, so the owner takes permissions
// away rather than adding them.
TeamMemberForm TeamMemberForm::forNew(const Snapshot &snapshot) {
    TeamMemberForm form;
    for (const CapabilityDefinition &definition : snapshot.capabilityDefinitions)
        form.capabilities.append(definition.id);
    return form;
}

// Missing optional values become plain ones the widgets can show. An absent emoji or effort turns
// into an empty string, which saveParams turns back into null; an absent execution access turns
// into "restricted" and is saved as that.
TeamMemberForm TeamMemberForm::forMember(const TeamMember &member) {
    TeamMemberForm form;
    form.name = member.name;
    form.emoji = member.emoji.value_or(QString());
    form.instructions = member.instructions;
    form.folder = member.repositoryPath;
    form.network = member.networkAccess;
    form.model = member.model;
    form.effort = member.reasoningEffort.value_or(QString());
    form.executionAccess = member.executionAccess.value_or(QStringLiteral("restricted"));
    form.capabilities = member.capabilities;
    return form;
}

// Replaces only these three values. The capabilities stay as forNew set them, and the folder is
// fetched later by start.
void TeamMemberForm::becomeChiefOfStaff() {
    name = QStringLiteral("Chief of Staff");
    emoji = QString::fromUtf8("🧭");
    instructions = chiefOfStaffInstructions();
}

// Keeps the rule that no capability stands without the base one. From an empty list, turning on
// "a" gives "a" and "project.read"; turning "a" off leaves "project.read"; turning "project.read"
// off empties the list whatever else was in it. Turning on one that is already there adds no
// duplicate.
void TeamMemberForm::setCapability(const QString &id, bool on) {
    if (on) {
        for (const QString &needed : {id, memberSheetBaseCapability}) {
            if (!capabilities.contains(needed))
                capabilities.append(needed);
        }
        return;
    }
    if (id == memberSheetBaseCapability)
        capabilities.clear();
    else
        capabilities.removeAll(id);
}

// An empty emoji is fine, as it means none; any other text must be a valid one. Only the name is
// trimmed for its test, so a name of spaces is refused.
bool TeamMemberForm::canSave() const {
    if (!emoji.isEmpty() && !MemberEmoji::isValid(emoji))
        return false;
    if (name.trimmed().isEmpty() || folder.isEmpty() || instructions.isEmpty())
        return false;
    return capabilities.contains(memberSheetBaseCapability);
}

QJsonObject TeamMemberForm::saveParams(const std::optional<QString> &projectID,
                                       const std::optional<TeamMember> &editing, bool chief) const {
    // An edited member stays in its own project: the selected one may be another, and moving a member is
    // the transfer's job, with its own warning.
    std::optional<QString> project = editing ? editing->projectId : projectID;
    QJsonObject params;
    // A chief belongs to no project, so its project is sent as null even when one is selected. The
    // key is always present.
    params.insert(QStringLiteral("projectId"), chief || !project ? QJsonValue() : QJsonValue(*project));
    params.insert(QStringLiteral("role"),
                  chief ? QStringLiteral("chief_of_staff") : QStringLiteral("project_member"));
    params.insert(QStringLiteral("name"), name);
    params.insert(QStringLiteral("instructions"), instructions);
    // An empty string stands for no emoji in the form and goes out as null, so a Reset reaches the
    // core as a cleared value rather than as an omitted key.
    params.insert(QStringLiteral("emoji"), emoji.isEmpty() ? QJsonValue() : QJsonValue(emoji));
    params.insert(QStringLiteral("repositoryPath"), folder);
    params.insert(QStringLiteral("networkAccess"), network);
    params.insert(QStringLiteral("model"), model);
    params.insert(QStringLiteral("reasoningEffort"), effort.isEmpty() ? QJsonValue() : QJsonValue(effort));
    params.insert(QStringLiteral("executionAccess"), executionAccess);
    // The toggles append in the order they were clicked. Sorting a copy without duplicates makes
    // equal sets give equal requests: "b", "a", "b" is sent as "a", "b".
    QStringList sorted = capabilities;
    sorted.removeDuplicates();
    std::sort(sorted.begin(), sorted.end());
    params.insert(QStringLiteral("capabilities"), QJsonArray::fromStringList(sorted));
    // Only an edit names a member and the revision it was read at; a new member is sent without
    // either key.
    if (editing) {
        params.insert(QStringLiteral("id"), editing->id);
        params.insert(QStringLiteral("expectedRevision"), editing->revision);
    }
    return params;
}

// The initialisers for the role and the form read m_member, as the parameter has been moved from
// by then. A member whose role is already chief is treated as one even when the caller passes
// false for chief.
TeamMemberSheet::TeamMemberSheet(AppModel &model, TeamModel &team, std::optional<TeamMember> member,
                                 bool chief, QWidget *parent)
    : QDialog(parent)
    , m_model(&model)
    , m_team(&team)
    , m_member(std::move(member))
    , m_chief(chief || (m_member && m_member->role == QStringLiteral("chief_of_staff")))
    , m_form(m_member ? TeamMemberForm::forMember(*m_member) : TeamMemberForm::forNew(model.snapshot())) {
    ui::focusReturn(*this);
    const bool newChief = m_chief && !m_member;
    // Must come before the fields are built from the form: syncControls does not write the name,
    // the instructions or the emoji into their widgets later.
    if (newChief)
        m_form.becomeChiefOfStaff();
    // The section holds the model and effort choice while the sheet is open; save copies it back
    // into the form.
    m_section.selectedModel = m_form.model;
    m_section.selectedEffort = m_form.effort;
    const QString title = m_member  ? QStringLiteral("Member settings")
                          : m_chief ? QStringLiteral("Add Chief of Staff")
                                    : QStringLiteral("Add team member");
    setWindowTitle(title);
    // An edit's draft is tied to the member's id and revision. A new member's is tied to the
    // current project, or to an empty id when there is none.
    SheetDrafts::declare(
        *this, m_member ? DraftTarget::saved(QStringLiteral("member"), m_member->id, m_member->revision)
                        : DraftTarget::fresh(m_chief ? QStringLiteral("new chief of staff")
                                                     : QStringLiteral("new member"),
                                             model.project() ? model.project()->id : QString()));
    ui::setSheetSize(*this, QSize(580, 710));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(18);
    auto *heading = new QLabel(title, this);
    QFont headingFont = ui::font(ui::TextStyle::Title2, heading->font());
    headingFont.setWeight(QFont::DemiBold);
    heading->setFont(headingFont);
    layout->addWidget(heading);

    auto *scroll = new QScrollArea(this);

    ui::leaveFocusToControls(*scroll);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The form follows the sheet's width; only its height scrolls.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *body = new QWidget(scroll);
    auto *form = new QVBoxLayout(body);
    form->setContentsMargins(2, 2, 2, 2);
    form->setSpacing(16);

    m_picker = new MemberEmojiPicker(m_form.emoji, body);
    form->addWidget(m_picker);
    m_emojiHint = ui::styledLabel(QStringLiteral("Choose one emoji for the member icon."),
                                  ui::TextStyle::Caption, body);
    memberSheetTint(m_emojiHint, ui::attentionColor());
    form->addWidget(m_emojiHint);
    // Invalid text is stored as well: syncControls shows the hint for it, and Save stays off until
    // the text is valid or empty.
    connect(m_picker, &MemberEmojiPicker::emojiChanged, this, [this](const QString &text) {
        m_form.emoji = text;
        syncControls();
    });

    form->addWidget(memberSheetHeadline(QStringLiteral("Name"), body));
    m_name = new QLineEdit(m_form.name, body);
    m_name->setAccessibleName(QStringLiteral("Name"));
    form->addWidget(m_name);
    connect(m_name, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_form.name = text;
        syncControls();
    });

    form->addWidget(memberSheetHeadline(QStringLiteral("Instructions"), body));
    m_instructions = new QPlainTextEdit(m_form.instructions, body);
    m_instructions->setAccessibleName(QStringLiteral("Instructions"));
    // Tab moves on to the next control; by default the editor would take it as text and hold the
    // keyboard.
    m_instructions->setTabChangesFocus(true);
    m_instructions->setFixedHeight(125);
    m_instructions->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    form->addWidget(m_instructions);
    connect(m_instructions, &QPlainTextEdit::textChanged, this, [this] {
        m_form.instructions = m_instructions->toPlainText();
        syncControls();
    });

    form->addWidget(memberSheetHeadline(QStringLiteral("Working folder"), body));
    auto *folderRow = new QHBoxLayout;
    m_folder = new QLabel(body);
    m_folder->setObjectName(QStringLiteral("folderPath"));
    // A path is shown character for character, even if part of it looks like markup.
    m_folder->setTextFormat(Qt::PlainText);
    m_folder->setWordWrap(true);
    m_folder->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_folder->setFont(ui::font(ui::TextStyle::Callout, m_folder->font()));
    folderRow->addWidget(m_folder, 1);
    auto *choose = new QPushButton(QString::fromUtf8("Choose…"), body);
    // chooseFolder finds the button by this name; under another name the dialog would open from
    // the sheet instead.
    choose->setObjectName(QStringLiteral("chooseFolder"));
    folderRow->addWidget(choose);
    form->addLayout(folderRow);
    connect(choose, &QPushButton::clicked, this, &TeamMemberSheet::chooseFolder);

    // The model section: its rows follow the catalogue and the choices.
    auto *pickers = new QFormLayout;
    pickers->setContentsMargins(0, 0, 0, 0);
    m_modelPicker = new QComboBox(body);
    m_modelPicker->setObjectName(QStringLiteral("modelPicker"));
    m_modelPicker->setAccessibleName(QStringLiteral("Model"));
    pickers->addRow(QStringLiteral("Model"), m_modelPicker);
    m_effortPicker = new QComboBox(body);
    m_effortPicker->setObjectName(QStringLiteral("effortPicker"));
    m_effortPicker->setAccessibleName(QStringLiteral("Thinking effort"));
    pickers->addRow(QStringLiteral("Thinking effort"), m_effortPicker);
    form->addLayout(pickers);
    m_modelStatus = ui::announcedStyledLabel(QString(), ui::TextStyle::Caption, body);
    m_modelStatus->setObjectName(QStringLiteral("modelStatus"));
    form->addWidget(m_modelStatus);
    m_retryModels = new QPushButton(QStringLiteral("Retry loading models"), body);
    m_retryModels->setAutoDefault(false);
    form->addWidget(m_retryModels, 0, Qt::AlignLeft);
    m_effortNotice = ui::styledLabel(QString(), ui::TextStyle::Caption, body, true);
    m_effortNotice->setObjectName(QStringLiteral("effortNotice"));
    form->addWidget(m_effortNotice);
    // activated comes only from the user's own choice, unlike currentIndexChanged, so the refill
    // in syncModelSection is never taken for one. The sync afterwards rebuilds the effort rows,
    // which may differ for the new model.
    connect(m_modelPicker, &QComboBox::activated, this, [this](int index) {
        m_section.chooseModel(m_modelPicker->itemData(index).toString());
        syncControls();
    });
    connect(m_effortPicker, &QComboBox::activated, this, [this](int index) {
        m_section.chooseEffort(m_effortPicker->itemData(index).toString());
        syncControls();
    });
    // Repeats only the catalogue request, not start, so a chief's default folder is not fetched
    // again over the one in the form.
    connect(m_retryModels, &QPushButton::clicked, this,
            [this] { detach(loadModels(), "loading the models"); });

    auto *accessRow = new QFormLayout;
    accessRow->setContentsMargins(0, 0, 0, 0);
    m_access = new QComboBox(body);
    m_access->setObjectName(QStringLiteral("executionAccess"));
    m_access->setAccessibleName(QStringLiteral("Execution access"));
    m_access->addItem(QStringLiteral("Restricted"), QStringLiteral("restricted"));
    m_access->addItem(QStringLiteral("Workspace"), QStringLiteral("workspace"));
    m_access->addItem(QStringLiteral("Full access"), QStringLiteral("full"));
    accessRow->addRow(QStringLiteral("Execution access"), m_access);
    form->addLayout(accessRow);
    m_accessExplanation = ui::styledLabel(QString(), ui::TextStyle::Caption, body, true);
    m_accessExplanation->setObjectName(QStringLiteral("accessExplanation"));
    form->addWidget(m_accessExplanation);
    m_network = new QCheckBox(QStringLiteral("Allow development commands to use the internet"), body);
    m_network->setObjectName(QStringLiteral("networkAccess"));
    m_network->setChecked(m_form.network);
    form->addWidget(m_network);
    form->addWidget(ui::styledLabel(
        QString::fromUtf8("Access changes apply to the next message, including existing conversations. Local "
                          "sub-agents are enabled and use the member’s access settings."),
        ui::TextStyle::Caption, body, true));
    connect(m_access, &QComboBox::activated, this, [this](int index) {
        m_form.executionAccess = m_access->itemData(index).toString();
        syncControls();
    });
    // Only stored: neither the other controls nor the test for saving depend on this value, so no
    // sync is needed.
    connect(m_network, &QCheckBox::toggled, this, [this](bool on) { m_form.network = on; });

    form->addWidget(ui::divider(body));
    form->addWidget(memberSheetHeadline(QStringLiteral("Allowed actions in Kelm"), body));
    for (const CapabilityDefinition &definition : model.snapshot().capabilityDefinitions) {
        auto *toggle = new QCheckBox(ui::asWritten(definition.title), body);
        toggle->setToolTip(definition.description);
        // The id travels with the check box, and syncControls reads it back to find out whether
        // the box should be ticked.
        toggle->setProperty("capability", definition.id);
        form->addWidget(toggle);
        m_capabilityToggles.append(toggle);
        // One click can change several capabilities: clearing "project.read" clears the rest, and
        // the sync then unticks their boxes too.
        connect(toggle, &QCheckBox::toggled, this, [this, id = definition.id](bool on) {
            m_form.setCapability(id, on);
            syncControls();
        });
    }
    form->addStretch(1);
    scroll->setWidget(body);
    layout->addWidget(scroll, 1);
    ui::wheelOnlyWhenFocusedWithin(*body);

    m_errorLabel = ui::announcedStyledLabel(QString(), ui::TextStyle::Callout, this);
    m_errorLabel->setObjectName(QStringLiteral("errorText"));
    memberSheetTint(m_errorLabel, ui::errorColor(this));
    layout->addWidget(m_errorLabel);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setShortcut(QKeySequence::Cancel);
    buttons->addWidget(cancel);
    m_save = new QPushButton(QStringLiteral("Save"), this);
    m_save->setObjectName(QStringLiteral("save"));
    // No default button: Return belongs to the instructions editor.
    m_save->setAutoDefault(false);
    cancel->setAutoDefault(false);
    buttons->addWidget(m_save);
    layout->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_save, &QPushButton::clicked, this, &TeamMemberSheet::save);

    // Runs once all the controls exist, since it touches nearly every one of them, down to the
    // Save button made last.
    syncControls();
    // Typing goes to the form from the start, into the name: the emoji beside it refuses plain letters.
    m_name->setFocus(Qt::OtherFocusReason);
    // Not waited for: the sheet can be shown and typed into while the folder and the models are on
    // their way.
    detach(start(), "opening the member sheet");
}

// Adds the sheet's own conditions to the form's: no save is running, the catalogue is not loading,
// and the chosen effort is not one the section reports as unsupported.
bool TeamMemberSheet::canSave() const {
    return !m_saving && !m_section.loadingModels && !m_section.unsupportedEffort() && m_form.canSave();
}

// Both pickers are filled again at each sync, because the rows come from the section and can
// change with the catalogue or the chosen model.
void TeamMemberSheet::syncModelSection() {
    memberSheetFill(m_modelPicker, m_section.modelRows(), m_section.selectedModel);
    memberSheetFill(m_effortPicker, m_section.effortRows(), m_section.selectedEffort);
    m_effortPicker->setEnabled(!m_section.loadingModels);
    const TeamModelSection::Status status = m_section.status();
    m_modelStatus->setText(status.text);
    memberSheetTint(m_modelStatus, status.tone == TeamModelSection::Tone::Warning
                                       ? ui::attentionColor()
                                       : ui::secondaryTextColor(this));
    m_retryModels->setVisible(status.retry);
    m_effortNotice->setVisible(m_section.effortNotice.has_value());
    m_effortNotice->setText(m_section.effortNotice.value_or(QString()));
}

// Call this after changing the form, the section, m_error or m_saving by code. The name,
// instructions, emoji field and network box are not written back; they feed the form, and setting
// an editor's text while someone types would disturb the cursor.
void TeamMemberSheet::syncControls() {
    m_emojiHint->setVisible(!m_form.emoji.isEmpty() && !MemberEmoji::isValid(m_form.emoji));
    m_folder->setText(m_form.folder.isEmpty() ? QString::fromUtf8("Choose this project’s repository")
                                              : m_form.folder);
    m_folder->setToolTip(m_form.folder);
    syncModelSection();
    {
        const QSignalBlocker blocker(m_access);
        m_access->setCurrentIndex(std::max(0, m_access->findData(m_form.executionAccess)));
    }
    m_accessExplanation->setText(TeamMemberForm::executionExplanation(m_form.executionAccess));
    // Full access has the internet anyway; the choice is kept for a later change of access.
    m_network->setVisible(m_form.executionAccess != QLatin1String("full"));
    for (QCheckBox *toggle : m_capabilityToggles) {
        // Without the blocker setChecked would emit toggled, whose handler edits the capabilities
        // and calls syncControls again from inside this loop.
        const QSignalBlocker blocker(toggle);
        toggle->setChecked(m_form.capabilities.contains(toggle->property("capability").toString()));
    }
    m_errorLabel->setVisible(m_error.has_value());
    m_errorLabel->setText(m_error.value_or(QString()));
    m_save->setText(m_saving ? QString::fromUtf8("Saving…") : QStringLiteral("Save"));
    // Save waits for its request with the keyboard on it.
    ui::setBusy(*m_save, m_saving, QStringLiteral("Saving the member\u2026"));
    // canSave is false during a save, so m_saving is tested first to keep the button enabled and
    // the focus on it. A press then does nothing, because save asks canSave itself.
    m_save->setEnabled(m_saving || canSave());
}

// Redraws everything, not just the label, so a caller that also changes m_saving does that first
// and needs no sync of its own. nullopt hides the label.
void TeamMemberSheet::setError(std::optional<QString> error) {
    m_error = std::move(error);
    syncControls();
}

void TeamMemberSheet::setFolder(const QString &folder) {
    m_form.folder = folder;
    syncControls();
}

void TeamMemberSheet::chooseFolder() {
    QWidget *opener = findChild<QPushButton *>(QStringLiteral("chooseFolder"));
    // The dialog answers through a callback that may come after the sheet has closed; the guarded
    // pointer then drops the folder.
    const QPointer<TeamMemberSheet> self(this);
    ui::openFolderDialog(opener ? *opener : static_cast<QWidget &>(*this),
                         QStringLiteral("Choose working folder"), m_form.folder,
                         [self](const QString &folder) {
                             if (self)
                                 self->setFolder(folder);
                         });
}

// Only a new chief asks for a default folder; every other sheet goes straight to the models. A
// failed request for the folder puts its text in the error label and the models are loaded all the
// same.
QCoro::Task<void> TeamMemberSheet::start() {
    const QPointer<TeamMemberSheet> self(this);
    if (m_chief && !m_member && m_team) {
        const std::shared_ptr<CoreCalling> client = m_team->sharedClient();
        std::optional<QString> folder;
        std::optional<QString> failure;
        try {
            QCoro::Task<QByteArray> call = client->call(QStringLiteral("team.chief.defaults"), QJsonObject());
            const QByteArray bytes = co_await std::move(call);
            const QJsonValue path = readReplyObject(bytes).value(QStringLiteral("repositoryPath"));
            // A reply whose path is missing or not a string gives an empty folder, which keeps
            // Save off until one is chosen.
            folder = path.isString() ? path.toString() : QString();
        } catch (const std::exception &error) {
            failure = failureText(error);
        }
        // The sheet may have been deleted during the wait, so this must come before any member is
        // touched.
        if (!self)
            co_return;
        if (folder)
            m_form.folder = *folder;
        if (failure)
            m_error = failure;
        syncControls();
    }
    co_await loadModels();
}

// Serves both the opening and the Retry button. The old catalogue error is cleared first, then
// exactly one of the two results is handed to the section.
QCoro::Task<void> TeamMemberSheet::loadModels() {
    const QPointer<TeamMemberSheet> self(this);
    if (!m_team)
        co_return;
    // Set before the wait, so that Save and the effort picker are off until the answer is in.
    m_section.loadingModels = true;
    m_section.catalogueError.reset();
    syncControls();
    const std::shared_ptr<CoreCalling> client = m_team->sharedClient();
    std::optional<QList<TeamCodexModel>> catalogue;
    std::optional<QString> failure;
    try {
        QCoro::Task<QByteArray> call = client->call(QStringLiteral("team.models"), QJsonObject());
        const QByteArray bytes = co_await std::move(call);
        catalogue = TeamModelSection::decodeCatalogue(bytes);
    } catch (const std::exception &error) {
        failure = failureText(error);
    }
    // The request may end after the sheet is gone; its answer is then dropped, as m_section went
    // with the sheet.
    if (!self)
        co_return;
    if (catalogue)
        m_section.loaded(std::move(*catalogue));
    else
        m_section.failed(failure.value_or(QString()));
    syncControls();
}

// Runs only when canSave agrees, which also stops a second press during a save.
void TeamMemberSheet::save() {
    if (!m_model || !m_team || !canSave())
        return;
    const std::optional<Project> project = m_model->project();
    // A new project member needs a project to go into. A chief has none, and an edited member
    // keeps its own, so both can be saved with no project selected.
    if (!m_chief && !m_member && !project)
        return;
    // Comes after the canSave test, which would fail once this is set.
    m_saving = true;
    m_form.model = m_section.selectedModel;
    m_form.effort = m_section.selectedEffort;
    syncControls();
    // The request is fixed here, after the model choice is in the form; later edits in the sheet
    // do not alter what is sent.
    const QJsonObject params =
        m_form.saveParams(project ? std::optional<QString>(project->id) : std::nullopt, m_member, m_chief);
    detach(runSave(params), "saving a team member");
}

// Works in stages: send the request, keep listening if the core did not answer in time, read the
// reply, then refresh and open the member. Each wait can outlive the sheet or a model, so the
// guarded pointers are tested again after it.
QCoro::Task<void> TeamMemberSheet::runSave(QJsonObject params) {
    // The save runs to its end even when the sheet is closed meanwhile: the member opens all the same.
    const QPointer<TeamMemberSheet> self(this);
    const QPointer<AppModel> model = m_model;
    const QPointer<TeamModel> team = m_team;
    if (!team)
        co_return;
    const QString method = QStringLiteral("team.save");
    std::optional<QString> failure;
    std::optional<CoreNoAnswer> unanswered;
    QByteArray bytes;
    try {
        // Held here: the call's client outlives a Team model closed meanwhile.
        const std::shared_ptr<CoreCalling> client = team->sharedClient();
        QCoro::Task<QByteArray> call = client->call(method, params);
        bytes = co_await std::move(call);
    } catch (const std::exception &error) {
        failure = failureText(error);
        // The exception is copied out of the handler because it ends there, and the wait for the
        // late answer has to stand outside: co_await is not allowed in a catch block.
        if (const auto *noAnswer = dynamic_cast<const CoreNoAnswer *>(&error))
            unanswered = *noAnswer;
    }
    if (failure) {
        if (self) {
            // The sheet is usable again from here, even while the late answer is still awaited
            // below.
            self->m_saving = false;
            self->setError(failure);
        }
        // Any other failure is final. Only an open sheet goes on to wait for the late answer.
        if (!unanswered || !self)
            co_return;
        // Saved after all: the sheet ends as if the core had answered in time, unless Save was pressed
        // again meanwhile, whose own answer then ends it.
        try {
            QCoro::Task<QByteArray> late = unanswered->lateAnswer();
            bytes = co_await std::move(late);
        } catch (const std::exception &) {
            // The sheet already shows the first failure, so a late one adds nothing.
            co_return;
        }
        if (!self || self->m_saving)
            co_return;
        // From here it goes on like an answer in time: the error vanishes and the sheet is busy
        // again, so Save cannot be pressed a second time during the refresh.
        self->m_saving = true;
        self->setError(std::nullopt);
    }
    // Stays empty when the reply has no string "memberId". The refresh still runs and the sheet
    // still closes, but no member is opened.
    std::optional<QString> memberID;
    try {
        const QJsonObject reply = readReplyObject(bytes);
        if (reply.value(QStringLiteral("memberId")).isString())
            memberID = reply.value(QStringLiteral("memberId")).toString();
    } catch (const std::exception &error) {
        if (self) {
            self->m_saving = false;
            self->setError(failureText(error));
        }
        co_return;
    }
    // Refreshed before the navigation, so that the member's page and the agentAccess read below
    // come after the reload.
    if (model)
        co_await model->refresh();
    if (memberID && model && team) {
        model->setNavigation(navigation::team(*memberID));
        // Announced only for a new member and only by a sheet that still exists; an edit opens the
        // member without it.
        if (self && !self->m_member)
            emit self->memberAdded(*memberID);
        const bool agentAccess = model->snapshot().agentAccess;
        co_await team->openConversation(*memberID, std::nullopt, agentAccess);
    }
    // Tested once more because opening the conversation is another wait. The sheet stays busy
    // until that has finished and only then closes.
    if (self) {
        self->m_saving = false;
        self->accept();
    }
}

} // namespace kelm
