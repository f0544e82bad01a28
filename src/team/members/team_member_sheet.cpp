#include "team/members/team_member_sheet.h"

#include "core/core_calling.h"
#include "core/failure_text.h"
#include "platform/detached_task.h"
#include "state/app_model.h"
#include "state/navigation.h"
#include "team/composer/team_member_icon.h"
#include "team/model/team_model.h"
#include "team/model/team_replies.h"
#include "ui/return_key.h"
#include "ui/ui_style.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

#include <algorithm>

namespace kelm {

namespace {

const QString baseCapability = QStringLiteral("project.read");

QLabel *headline(const QString &text, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setFont(ui::font(ui::TextStyle::Headline, label->font()));
    return label;
}

} // namespace

QStringList memberEmojiChoices() {
    return {QString::fromUtf8("🙂"),       QString::fromUtf8("🧑\u200d💻"),
            QString::fromUtf8("👩\u200d🔬"),   QString::fromUtf8("🧑\u200d🎨"),
            QString::fromUtf8("🦊"),       QString::fromUtf8("🐼"),
            QString::fromUtf8("🦉"),       QString::fromUtf8("🐙"),
            QString::fromUtf8("🌱"),          QString::fromUtf8("🌻"),
            QString::fromUtf8("✨"),          QString::fromUtf8("🚀"),
            QString::fromUtf8("🛠\ufe0f"), QString::fromUtf8("💡"),
            QString::fromUtf8("🔬"),          QString::fromUtf8("🎯")};
}

QString TeamMemberForm::productEngineerInstructions() {
    return QStringLiteral(
        "You are the Product Engineer for this project. Help with product design, implementation, debugging, "
        "and tests. Read the relevant Kelm task and repository guidance before making changes. Keep the "
        "project plan and Work progress current using Kelm tools. Ask concise questions when a decision "
        "requires the owner. Explain the result and verification clearly.");
}

TeamMemberForm TeamMemberForm::forNew(const Snapshot &snapshot) {
    TeamMemberForm form;
    for (const CapabilityDefinition &definition : snapshot.capabilityDefinitions)
        form.capabilities.append(definition.id);
    return form;
}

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

bool TeamMemberForm::canSave() const {
    if (!emoji.isEmpty() && !MemberEmoji::isValid(emoji))
        return false;
    if (name.trimmed().isEmpty() || folder.isEmpty() || instructions.isEmpty())
        return false;
    return capabilities.contains(baseCapability);
}

QJsonObject TeamMemberForm::saveParams(const std::optional<QString> &projectID,
                                       const std::optional<TeamMember> &editing, bool chief) const {
    QJsonObject params;
    params.insert(QStringLiteral("projectId"), chief || !projectID ? QJsonValue() : QJsonValue(*projectID));
    params.insert(QStringLiteral("role"),
                  chief ? QStringLiteral("chief_of_staff") : QStringLiteral("project_member"));
    params.insert(QStringLiteral("name"), name);
    params.insert(QStringLiteral("instructions"), instructions);
    params.insert(QStringLiteral("emoji"), emoji.isEmpty() ? QJsonValue() : QJsonValue(emoji));
    params.insert(QStringLiteral("repositoryPath"), folder);
    params.insert(QStringLiteral("networkAccess"), network);
    params.insert(QStringLiteral("model"), model);
    params.insert(QStringLiteral("reasoningEffort"), effort.isEmpty() ? QJsonValue() : QJsonValue(effort));
    params.insert(QStringLiteral("executionAccess"), executionAccess);
    QStringList sorted = capabilities;
    sorted.removeDuplicates();
    std::sort(sorted.begin(), sorted.end());
    params.insert(QStringLiteral("capabilities"), QJsonArray::fromStringList(sorted));
    if (editing) {
        params.insert(QStringLiteral("id"), editing->id);
        params.insert(QStringLiteral("expectedRevision"), editing->revision);
    }
    return params;
}

TeamMemberSheet::TeamMemberSheet(AppModel &model, TeamModel &team, std::optional<TeamMember> member,
                                 bool chief, QWidget *parent)
    : QDialog(parent)
    , m_model(&model)
    , m_team(&team)
    , m_member(std::move(member))
    , m_chief(chief || (m_member && m_member->role == QStringLiteral("chief_of_staff")))
    , m_form(m_member ? TeamMemberForm::forMember(*m_member) : TeamMemberForm::forNew(model.snapshot())) {
    ui::focusReturn(*this);
    const QString title = m_member  ? QStringLiteral("Member settings")
                          : m_chief ? QStringLiteral("Add Chief of Staff")
                                    : QStringLiteral("Add team member");
    setWindowTitle(title);
    setMinimumWidth(580);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(18);
    auto *heading = new QLabel(title, this);
    QFont headingFont = ui::font(ui::TextStyle::Title2, heading->font());
    headingFont.setWeight(QFont::DemiBold);
    heading->setFont(headingFont);
    layout->addWidget(heading);

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *body = new QWidget(scroll);
    auto *form = new QVBoxLayout(body);
    form->setContentsMargins(2, 2, 2, 2);
    form->setSpacing(16);

    // Icon: the emoji as typed; anything but one emoji shows the person symbol and blocks saving.
    auto *iconRow = new QHBoxLayout;
    iconRow->setSpacing(12);
    m_icon = new TeamMemberIcon(std::nullopt, 28, body);
    iconRow->addWidget(m_icon);
    // The suggested icons, four to a row; choosing one replaces whatever was typed.
    auto *chooseIcon = new QToolButton(body);
    chooseIcon->setObjectName(QStringLiteral("chooseIcon"));
    chooseIcon->setText(QString::fromUtf8("Choose…"));
    chooseIcon->setToolTip(QStringLiteral("Choose member icon"));
    chooseIcon->setAccessibleName(QStringLiteral("Choose member icon"));
    chooseIcon->setPopupMode(QToolButton::InstantPopup);
    auto *choices = new QMenu(chooseIcon);
    auto *grid = new QWidget(choices);
    auto *gridLayout = new QGridLayout(grid);
    gridLayout->setContentsMargins(16, 12, 16, 16);
    gridLayout->setSpacing(2);
    auto *caption = new QLabel(QStringLiteral("Member icon"), grid);
    caption->setFont(ui::font(ui::TextStyle::Headline, caption->font()));
    gridLayout->addWidget(caption, 0, 0, 1, 4);
    const QStringList suggestions = memberEmojiChoices();
    for (qsizetype i = 0; i < suggestions.size(); ++i) {
        auto *option = new QToolButton(grid);
        option->setAutoRaise(true);
        option->setText(suggestions.at(i));
        option->setAccessibleName(suggestions.at(i));
        QFont large = option->font();
        large.setPointSize(18);
        option->setFont(large);
        option->setFixedSize(34, 34);
        gridLayout->addWidget(option, int(1 + i / 4), int(i % 4));
        connect(option, &QToolButton::clicked, this, [this, choices, emoji = suggestions.at(i)] {
            m_emoji->setText(emoji);
            choices->close();
        });
    }
    auto *gridAction = new QWidgetAction(choices);
    gridAction->setDefaultWidget(grid);
    choices->addAction(gridAction);
    chooseIcon->setMenu(choices);
    iconRow->addWidget(chooseIcon);
    m_emoji = new QLineEdit(m_form.emoji, body);
    m_emoji->setPlaceholderText(QStringLiteral("Emoji"));
    m_emoji->setAccessibleName(QStringLiteral("Member emoji"));
    m_emoji->setFixedWidth(70);
    iconRow->addWidget(m_emoji);
    m_resetEmoji = new QPushButton(QStringLiteral("Reset"), body);
    QPushButton *reset = m_resetEmoji;
    reset->setObjectName(QStringLiteral("resetEmoji"));
    reset->setAutoDefault(false);
    iconRow->addWidget(reset);
    iconRow->addStretch(1);
    form->addLayout(iconRow);
    m_emojiHint = new QLabel(QStringLiteral("Choose one emoji for the member icon."), body);
    m_emojiHint->setFont(ui::font(ui::TextStyle::Caption, m_emojiHint->font()));
    QPalette hintPalette = m_emojiHint->palette();
    hintPalette.setColor(QPalette::WindowText, ui::attentionColor());
    m_emojiHint->setPalette(hintPalette);
    form->addWidget(m_emojiHint);
    connect(reset, &QPushButton::clicked, m_emoji, [this] { m_emoji->clear(); });
    connect(m_emoji, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_form.emoji = text;
        syncControls();
    });

    form->addWidget(headline(QStringLiteral("Name"), body));
    m_name = new QLineEdit(m_form.name, body);
    m_name->setAccessibleName(QStringLiteral("Name"));
    form->addWidget(m_name);
    connect(m_name, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_form.name = text;
        syncControls();
    });

    form->addWidget(headline(QStringLiteral("Instructions"), body));
    m_instructions = new QPlainTextEdit(m_form.instructions, body);
    m_instructions->setAccessibleName(QStringLiteral("Instructions"));
    m_instructions->setFixedHeight(125);
    form->addWidget(m_instructions);
    connect(m_instructions, &QPlainTextEdit::textChanged, this, [this] {
        m_form.instructions = m_instructions->toPlainText();
        syncControls();
    });

    form->addWidget(headline(QStringLiteral("Working folder"), body));
    auto *folderRow = new QHBoxLayout;
    m_folder = new QLabel(body);
    m_folder->setObjectName(QStringLiteral("folderPath"));
    m_folder->setTextFormat(Qt::PlainText);
    m_folder->setWordWrap(true);
    m_folder->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_folder->setFont(ui::font(ui::TextStyle::Callout, m_folder->font()));
    folderRow->addWidget(m_folder, 1);
    auto *choose = new QPushButton(QString::fromUtf8("Choose…"), body);
    choose->setObjectName(QStringLiteral("chooseFolder"));
    folderRow->addWidget(choose);
    form->addLayout(folderRow);
    connect(choose, &QPushButton::clicked, this, &TeamMemberSheet::chooseFolder);
    form->addStretch(1);
    scroll->setWidget(body);
    layout->addWidget(scroll, 1);

    m_errorLabel = new QLabel(this);
    m_errorLabel->setObjectName(QStringLiteral("errorText"));
    m_errorLabel->setTextFormat(Qt::PlainText);
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setFont(ui::font(ui::TextStyle::Callout, m_errorLabel->font()));
    QPalette errorPalette = m_errorLabel->palette();
    errorPalette.setColor(QPalette::WindowText, ui::errorColor(this));
    m_errorLabel->setPalette(errorPalette);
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

    resize(580, 560);
    syncControls();
}

void TeamMemberSheet::syncControls() {
    m_icon->setEmoji(m_form.emoji.isEmpty() ? std::nullopt : std::optional<QString>(m_form.emoji));
    m_emojiHint->setVisible(!m_form.emoji.isEmpty() && !MemberEmoji::isValid(m_form.emoji));
    m_resetEmoji->setVisible(!m_form.emoji.isEmpty());
    m_folder->setText(m_form.folder.isEmpty() ? QString::fromUtf8("Choose this project’s repository")
                                              : m_form.folder);
    m_folder->setToolTip(m_form.folder);
    m_errorLabel->setVisible(m_error.has_value());
    m_errorLabel->setText(m_error.value_or(QString()));
    m_save->setText(m_saving ? QString::fromUtf8("Saving…") : QStringLiteral("Save"));
    m_save->setEnabled(!m_saving && m_form.canSave());
}

void TeamMemberSheet::setError(std::optional<QString> error) {
    m_error = std::move(error);
    syncControls();
}

void TeamMemberSheet::setFolder(const QString &folder) {
    m_form.folder = folder;
    syncControls();
}

void TeamMemberSheet::chooseFolder() {
    auto *dialog = new QFileDialog(this, QStringLiteral("Choose working folder"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    if (!m_form.folder.isEmpty())
        dialog->setDirectory(m_form.folder);
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString &path) {
        if (!path.isEmpty())
            setFolder(path);
    });
    dialog->open();
}

void TeamMemberSheet::save() {
    if (!m_model || !m_team || m_saving || !m_form.canSave())
        return;
    const std::optional<Project> project = m_model->project();
    if (!m_chief && !project)
        return;
    m_saving = true;
    syncControls();
    const QJsonObject params =
        m_form.saveParams(project ? std::optional<QString>(project->id) : std::nullopt, m_member, m_chief);
    detach(runSave(params), "saving a team member");
}

QCoro::Task<void> TeamMemberSheet::runSave(QJsonObject params) {
    // The save runs to its end even when the sheet is closed meanwhile: the member opens all the same.
    const QPointer<TeamMemberSheet> self(this);
    const QPointer<AppModel> model = m_model;
    const QPointer<TeamModel> team = m_team;
    if (!team)
        co_return;
    const QString method = QStringLiteral("team.save");
    std::optional<QString> failure;
    std::optional<QString> memberID;
    try {
        // Held here: the call's client outlives a Team model closed meanwhile.
        const std::shared_ptr<CoreCalling> client = team->sharedClient();
        QCoro::Task<QByteArray> call = client->call(method, params);
        const QByteArray bytes = co_await std::move(call);
        const QJsonObject reply = requireJsonObject(bytes);
        if (reply.value(QStringLiteral("memberId")).isString())
            memberID = reply.value(QStringLiteral("memberId")).toString();
    } catch (const std::exception &error) {
        failure = failureText(error);
    }
    if (failure) {
        if (self) {
            self->m_saving = false;
            self->setError(failure);
        }
        co_return;
    }
    if (model)
        co_await model->refresh();
    if (memberID && model && team) {
        model->setNavigation(navigation::team(*memberID));
        const bool agentAccess = model->snapshot().agentAccess;
        co_await team->openConversation(*memberID, std::nullopt, agentAccess);
    }
    if (self) {
        self->m_saving = false;
        self->accept();
    }
}

} // namespace kelm
