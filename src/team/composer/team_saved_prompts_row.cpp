/*
 * Shows a member's saved prompts as a row of badges and edits them in a window-modal sheet. Both
 * the sheet and the row's removal build a complete new list with the teamprompts functions, hand
 * it to TeamModel::savePrompts() in a detached coroutine and put a failure into their own error
 * line. The row's copy of the list, m_shown, is replaced in show() alone, so a saved change
 * becomes visible when show() is called with the newer member. Each side sets a flag (m_saving,
 * m_removing) before its coroutine starts, and sync() turns that flag into the state of the
 * controls.
 */
#include "team/composer/team_saved_prompts_row.h"

#include "core/failure_text.h"
#include "platform/detached_task.h"
#include "platform/icons.h"
#include "team/composer/team_plain_tip.h"
#include "team/model/team_model.h"
#include "ui/focus/scroll_focus.h"
#include "ui/keys/return_key.h"
#include "ui/sheets/busy_area.h"
#include "ui/sheets/fit_height.h"
#include "ui/sheets/sheet_drafts.h"
#include "ui/text/as_written.h"
#include "ui/text/elided_label.h"
#include "ui/text/inline_error.h"
#include "ui/text/ui_style.h"
#include "ui/theme/kelm_theme.h"

#include <QAction>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QToolButton>
#include <QUuid>
#include <QVBoxLayout>

namespace kelm {

namespace teamprompts {

// The length is measured after trimming, so 500 letters and a line break at the end still pass
// while 501 letters do not. A character outside the basic plane, as many emoji are, counts as two.
bool validText(const QString &text) {
    const QString trimmed = text.trimmed();
    return !trimmed.isEmpty() && trimmed.size() <= textLimit;
}

// With 29 prompts one more fits, with 30 none. A running removal blocks adding too: each change
// saves the whole list, so two at once could undo one another.
bool canAdd(qsizetype count, bool removing) {
    return count < promptLimit && !removing;
}

// Works on its own copy of the list, so the caller's prompts stay as they were if the save fails.
QList<TeamSavedPrompt> saved(QList<TeamSavedPrompt> prompts, const QString &id, const QString &text,
                             bool isNew) {
    const QString trimmed = text.trimmed();
    if (isNew) {
        prompts.append(TeamSavedPrompt{id, trimmed});
        return prompts;
    }
    for (TeamSavedPrompt &prompt : prompts)
        if (prompt.id == id) {
            prompt.text = trimmed;
            break;
        }
    return prompts;
}

// Drops every entry with this id, where saved() edits only the first one; an unknown id leaves the
// list as it is.
QList<TeamSavedPrompt> removed(QList<TeamSavedPrompt> prompts, const QString &id) {
    prompts.removeIf([&](const TeamSavedPrompt &prompt) { return prompt.id == id; });
    return prompts;
}

} // namespace teamprompts

namespace {

// Return saves the prompt; Shift+Return is the field's own new line.
class PromptReturnFilter : public QObject {
public:
    // The editor is both parent and target: the filter is deleted along with it, so a plain
    // pointer is enough.
    PromptReturnFilter(TeamSavedPromptEditor *editor)
        : QObject(editor)
        , m_editor(editor) {}

    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() != QEvent::KeyPress)
            return QObject::eventFilter(watched, event);
        const auto *key = static_cast<QKeyEvent *>(event);
        const bool returnKey = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // Ctrl is not among these modifiers, so Ctrl+Return saves as well. Returning false leaves
        // other keys to the field, which is how Shift+Return gets its line break.
        if (!returnKey || (key->modifiers() & (Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier)))
            return false;
        if (m_editor->saveButton()->isEnabled())
            m_editor->save();
        // Consumed even when Save is disabled; otherwise a plain Return in an empty or overlong
        // prompt would add a line break.
        return true;
    }

private:
    TeamSavedPromptEditor *m_editor;
};

// Between two and five lines tall, growing with the text.
void fitPromptField(QPlainTextEdit *field) {
    // Counts lines as they wrap, not paragraphs: a short paragraph and one wrapped over three
    // lines make 4. A block without a layout, or not laid out yet, counts as one.
    int lines = 0;
    for (QTextBlock block = field->document()->begin(); block.isValid(); block = block.next())
        lines += std::max(1, block.layout() ? block.layout()->lineCount() : 1);
    // An empty field is still two lines tall; a text of nine lines gets five and scrolls.
    lines = std::clamp(lines, 2, 5);
    const QMargins margins = field->contentsMargins();
    // With a line spacing of 16, a document margin of 4 and no contents margins, three lines give
    // 3 * 16 + 2 * 4 = 56 pixels.
    const int height = lines * field->fontMetrics().lineSpacing() +
                       2 * int(field->document()->documentMargin()) + margins.top() + margins.bottom();
    field->setFixedHeight(height);
}

// The fill is the accent at a tenth of full opacity. It has to be written with HexArgb, since the
// plain name() leaves out the alpha and the badge would come out solid.
QString badgeStyle(const QColor &accent) {
    QColor fill = accent;
    fill.setAlphaF(0.1);
    return QStringLiteral("QPushButton { border: none; border-radius: 11px; padding: 5px 10px; "
                          "background: %1; color: %2; } "
                          "QPushButton:disabled { color: palette(mid); }")
        .arg(fill.name(QColor::HexArgb), accent.name());
}

} // namespace

// The member and the prompt are kept as copies, so the list that save() starts from is the one the
// member had when the sheet was opened, whatever the row shows meanwhile.
TeamSavedPromptEditor::TeamSavedPromptEditor(TeamModel &team, TeamMember member, TeamSavedPrompt prompt,
                                             bool isNew, QWidget *parent)
    : QDialog(parent)
    , m_team(&team)
    , m_member(std::move(member))
    , m_prompt(std::move(prompt))
    , m_isNew(isNew) {
    setWindowTitle(m_isNew ? QStringLiteral("Add saved prompt") : QStringLiteral("Edit saved prompt"));
    // A draft of a new prompt belongs to the member alone; one of an existing prompt is told apart
    // by member and prompt id, such as m1/p7, and carries the revision of the member's prompts, or
    // 0 when there is none.
    SheetDrafts::declare(*this, m_isNew ? DraftTarget::fresh(QStringLiteral("new saved prompt"), m_member.id)
                                        : DraftTarget::saved(QStringLiteral("saved prompt"),
                                                             m_member.id + QLatin1Char('/') + m_prompt.id,
                                                             m_member.promptsRevision.value_or(0)));
    setFixedWidth(440);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(14);
    column->addWidget(ui::styledLabel(windowTitle(), ui::TextStyle::Title2, this));
    QLabel *about = ui::styledLabel(QStringLiteral("Saved for ") + m_member.name +
                                        QStringLiteral(". Click its badge to send it immediately."),
                                    ui::TextStyle::Callout, this, true);
    about->setWordWrap(true);
    ui::holdToLines(about);
    column->addWidget(about);
    m_field = new QPlainTextEdit(this);
    m_field->setObjectName(QStringLiteral("promptField"));
    m_field->setPlaceholderText(QStringLiteral("Prompt"));
    m_field->setTabChangesFocus(true);
    m_field->setAccessibleName(QStringLiteral("Prompt"));
    // Set before textChanged is connected: the slot calls sync(), which uses m_save, and that
    // button does not exist yet.
    m_field->setPlainText(m_prompt.text);
    m_field->installEventFilter(new PromptReturnFilter(this));
    column->addWidget(m_field);
    QLabel *limits = ui::styledLabel(
        QStringLiteral("Up to 500 characters. Your unfinished message stays in the composer."),
        ui::TextStyle::Caption, this, true);
    limits->setWordWrap(true);
    column->addWidget(limits);
    m_error = new InlineError(this);
    m_error->setText(std::nullopt);
    column->addWidget(m_error);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    // Push buttons in a dialog are auto-default unless told otherwise, and Return could then press
    // Cancel.
    m_cancel->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, &TeamSavedPromptEditor::reject);
    buttons->addWidget(m_cancel);
    m_save = new QPushButton(QStringLiteral("Save"), this);
    m_save->setAutoDefault(false);
    connect(m_save, &QPushButton::clicked, this, &TeamSavedPromptEditor::save);
    buttons->addWidget(m_save);
    ui::focusReturn(*this);
    column->addLayout(buttons);
    // Each edit may change both the number of lines and whether the text can be saved.
    connect(m_field, &QPlainTextEdit::textChanged, this, [this] {
        fitPromptField(m_field);
        sync();
    });
    // The first text was set before the connection above, so the height and the buttons are
    // brought in line by hand here.
    fitPromptField(m_field);
    m_field->setFocus();
    m_field->moveCursor(QTextCursor::End);
    sync();
    // The line naming the member wraps with the name: the fixed width gets the height its lines need.
    ui::fitHeightToWidth(*this);
}

// Brings the controls in line with m_saving and the text; called after each edit and when a save
// starts or fails.
void TeamSavedPromptEditor::sync() {
    m_field->setReadOnly(m_saving);
    // The sheet waits for the save with the keyboard where it is.
    ui::setBusy(*this, m_saving, QStringLiteral("Saving the prompt\u2026"));
    m_save->setText(m_saving ? QString::fromUtf8("Saving…") : QStringLiteral("Save"));
    // Stays enabled during a save because Qt moves the focus away from a widget that gets
    // disabled.
    m_save->setEnabled(m_saving || teamprompts::validText(m_field->toPlainText()));
}

// QDialog sends Escape and a close of the window here as well, so while a save runs none of them
// ends the sheet, nor does the row's call of close().
void TeamSavedPromptEditor::reject() {
    if (!ui::refuseWhileBusy(*this) && !m_saving)
        QDialog::reject();
}

void TeamSavedPromptEditor::save() {
    // The button remains enabled during a save, so m_saving is what keeps a second one from
    // starting here.
    if (m_saving || !m_team || !teamprompts::validText(m_field->toPlainText()))
        return;
    m_saving = true;
    m_error->setText(std::nullopt);
    sync();
    // A member without a list yet counts as one with an empty list.
    QList<TeamSavedPrompt> prompts =
        teamprompts::saved(m_member.savedPrompts.value_or(QList<TeamSavedPrompt>()), m_prompt.id,
                           m_field->toPlainText(), m_isNew);
    detach(run(std::move(prompts)), "saving a prompt");
}

// Waits for the save, then closes the sheet or shows the failure and leaves the text in place for
// another try.
QCoro::Task<void> TeamSavedPromptEditor::run(QList<TeamSavedPrompt> prompts) {
    // Both objects can be destroyed while the coroutine waits, so it holds guarded pointers and
    // looks at them again after each wait.
    const QPointer<TeamSavedPromptEditor> self(this);
    const QPointer<TeamModel> team = m_team;
    if (!team)
        co_return;
    QCoro::Task<std::optional<QString>> saving = failureOf(team->savePrompts(std::move(prompts), m_member));
    const std::optional<QString> failure = co_await std::move(saving);
    // Without the sheet no member may be touched any more; the save itself has already run.
    if (!self)
        co_return;
    // No failure text means the save succeeded.
    if (!failure) {
        m_saving = false;
        accept();
        co_return;
    }
    // The error shows at once, but the sheet stays busy until the team has been refreshed.
    m_error->setText(failure);
    if (team) {
        QCoro::Task<void> refreshing = team->refresh();
        co_await std::move(refreshing);
    }
    // The refresh was a second wait, so the sheet may have gone since the first check.
    if (!self)
        co_return;
    m_saving = false;
    sync();
}

TeamSavedPromptsRow::TeamSavedPromptsRow(TeamModel &team, QWidget *parent)
    : QWidget(parent)
    , m_team(&team) {
    setObjectName(QStringLiteral("savedPrompts"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    m_add = new QToolButton(this);
    m_add->setIcon(Icons::icon(QStringLiteral("plus")));
    m_add->setAutoRaise(true);
    m_add->setFixedSize(24, 24);
    m_add->setToolTip(QStringLiteral("Add a saved prompt"));
    m_add->setAccessibleName(QStringLiteral("Add a saved prompt"));
    // No prompt given means a new one.
    connect(m_add, &QToolButton::clicked, this, [this] { openEditor(std::nullopt); });
    row->addWidget(m_add);
    m_empty =
        ui::styledLabel(QStringLiteral("Save prompts you send often"), ui::TextStyle::Caption, this, true);
    // The hint has the row's width while there are no badges: squeezed by the stretch after it, it wrapped.
    row->addWidget(m_empty, 1);
    // A QLabel has no click signal; eventFilter() supplies one.
    m_empty->installEventFilter(this);
    m_scroll = new QScrollArea(this);
    ui::leaveFocusToControls(*m_scroll);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    // The badges stand in a single line, so only sideways scrolling is wanted.
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    auto *content = new QWidget(m_scroll);
    m_badgeRow = new QHBoxLayout(content);
    m_badgeRow->setContentsMargins(0, 2, 0, 2);
    m_badgeRow->setSpacing(6);
    // This stretch stays the last item and keeps the badges to the left; rebuild() inserts ahead
    // of it.
    m_badgeRow->addStretch(1);
    m_scroll->setWidget(content);
    row->addWidget(m_scroll, 1);
    row->addStretch(0);
    column->addLayout(row);
    m_error = new InlineError(this);
    m_error->setText(std::nullopt);
    column->addWidget(m_error);
    rebuild();
}

// Takes over the member, the target and the permission to send, and rebuilds the badges only if
// the list differs.
void TeamSavedPromptsRow::show(const TeamMember &member, const TeamConversationTarget &target, bool canSend) {
    const bool otherMember = member.id != m_member.id;
    m_member = member;
    m_target = target;
    m_canSend = canSend;
    // The open sheet works on its copy of the member shown before, so it is asked to close when
    // another one comes.
    if (otherMember && m_editor)
        m_editor->close();
    const QList<TeamSavedPrompt> prompts = member.savedPrompts.value_or(QList<TeamSavedPrompt>());
    // Rebuilding deletes the buttons, and focus with them, so an update that leaves the prompts
    // alone keeps the badges.
    if (prompts != m_shown || m_badges.size() != prompts.size()) {
        m_shown = prompts;
        rebuild();
    }
    // Needed without a rebuild too, as canSend may have changed on its own.
    sync();
}

void TeamSavedPromptsRow::rebuild() {
    // Deleting a widget also takes it out of its layout, so just the stretch is left.
    for (QPushButton *badge : std::as_const(m_badges))
        delete badge;
    m_badges.clear();
    const QColor accent = KelmTheme::accent(palette());
    QFont callout = ui::font(ui::TextStyle::Callout, font());
    for (const TeamSavedPrompt &prompt : std::as_const(m_shown)) {
        auto *badge = new QPushButton(m_scroll->widget());
        badge->setFont(callout);
        badge->setAutoDefault(false);
        badge->setStyleSheet(badgeStyle(accent));
        // The badge has one line, so line breaks become spaces; the tooltip and the message keep
        // the text as saved.
        const QString line = QString(prompt.text).replace(QLatin1Char('\n'), QLatin1Char(' '));
        // 20 is the badge's padding, 10 pixels on the left and right, which leaves 220 of the 240
        // for the text.
        badge->setText(ui::asWritten(ui::ElidedLabel::elided(line, QFontMetrics(callout), 240 - 20)));
        badge->setMaximumWidth(240);
        badge->setToolTip(plainToolTip(QStringLiteral("Send now: ") + prompt.text));
        badge->setAccessibleName(QStringLiteral("Send saved prompt: ") + prompt.text);
        badge->setContextMenuPolicy(Qt::CustomContextMenu);
        // The prompt is captured by value, as m_shown may be replaced while the badge's
        // connections exist.
        connect(badge, &QPushButton::clicked, this, [this, prompt] { send(prompt); });
        connect(
            badge, &QPushButton::customContextMenuRequested, this,
            [this, badge, prompt](const QPoint &at) { promptMenu(prompt)->popup(badge->mapToGlobal(at)); });
        // count() - 1 is the place of the stretch: with two badges there are three items and the
        // next badge goes in at 2, which keeps the order of the list.
        m_badgeRow->insertWidget(m_badgeRow->count() - 1, badge);
        m_badges.append(badge);
    }
    // 10 is the badge's padding of 5 above and below, 4 the layout's margins of 2 each. The scroll
    // bar's height is always included, so its coming and going does not change the row. A font
    // height of 16 and a bar of 12 give 16 + 10 + 4 + 2 + 12 = 44.
    m_scroll->setFixedHeight(m_shown.isEmpty() ? 0
                                               : QFontMetrics(callout).height() + 10 + 4 + 2 +
                                                     m_scroll->horizontalScrollBar()->sizeHint().height());
}

// Builds a new menu for each request, which deletes itself once closed; the caller pops it up and
// must not keep it.
QMenu *TeamSavedPromptsRow::promptMenu(const TeamSavedPrompt &prompt) {
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction *edit = menu->addAction(QString::fromUtf8("Edit prompt…"));
    connect(edit, &QAction::triggered, this, [this, prompt] { openEditor(prompt); });
    QAction *removal = menu->addAction(QStringLiteral("Remove prompt"));
    connect(removal, &QAction::triggered, this, [this, prompt] { remove(prompt); });
    return menu;
}

void TeamSavedPromptsRow::sync() {
    // The row waits for a removal with the keyboard where it is; its menus do not open meanwhile.
    ui::setBusy(*this, m_removing, QStringLiteral("Removing the prompt\u2026"));
    // Looks at the limit only; a running removal is refused in openEditor().
    m_add->setEnabled(m_shown.size() < teamprompts::promptLimit);
    m_empty->setVisible(m_shown.isEmpty());
    m_scroll->setVisible(!m_shown.isEmpty());
    for (QPushButton *badge : std::as_const(m_badges))
        badge->setEnabled(m_canSend);
}

void TeamSavedPromptsRow::send(const TeamSavedPrompt &prompt) {
    // Checked again here because send() is public and can be called without a badge.
    if (!m_team || !m_canSend || m_removing)
        return;
    TeamDraft draft;
    draft.text = prompt.text;
    // The prompt goes out on its own: the composer's draft is neither read nor cleared.
    detach(
        [](QPointer<TeamModel> team, TeamDraft draft, TeamConversationTarget target) -> QCoro::Task<void> {
            // Team, draft and target come in as parameters, which the coroutine keeps in its own
            // frame; captures would be gone with the temporary lambda once it waits.
            if (!team)
                co_return;
            QCoro::Task<bool> sending = team->sendMessage(std::move(draft), std::move(target), false);
            co_await std::move(sending);
        }(m_team, std::move(draft), m_target),
        "sending a saved prompt");
}

bool TeamSavedPromptsRow::eventFilter(QObject *watched, QEvent *event) {
    // The hint reads as the add button's own label: a click on it adds a prompt as the button does.
    if (watched == m_empty && event->type() == QEvent::MouseButtonRelease) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // A release outside the hint adds nothing, as with a button. click() has no effect while
        // the add button is disabled.
        if (mouse->button() == Qt::LeftButton && m_empty->rect().contains(mouse->position().toPoint()))
            m_add->click();
    }
    return QWidget::eventFilter(watched, event);
}

void TeamSavedPromptsRow::openEditor(const std::optional<TeamSavedPrompt> &prompt) {
    if (!m_team)
        return;
    // The limit and a running removal hold back new prompts only; an existing one can be edited in
    // a full list.
    if (!prompt && !teamprompts::canAdd(m_shown.size(), m_removing))
        return;
    if (m_editor)
        m_editor->close();
    // A new prompt gets its id here, before it is saved, and saved() appends it under that id.
    const TeamSavedPrompt edited =
        prompt.value_or(TeamSavedPrompt{QUuid::createUuid().toString(QUuid::WithoutBraces), QString()});
    auto *editor = new TeamSavedPromptEditor(*m_team, m_member, edited, !prompt.has_value(), this);
    // The sheet deletes itself on closing, and m_editor, a QPointer, then becomes null.
    editor->setAttribute(Qt::WA_DeleteOnClose);
    editor->setWindowModality(Qt::WindowModal);
    m_editor = editor;
    editor->open();
}

void TeamSavedPromptsRow::remove(const TeamSavedPrompt &prompt) {
    if (m_removing || !m_team)
        return;
    // Set before the coroutine starts, so a second removal is turned away until this one is done.
    m_removing = true;
    m_error->setText(std::nullopt);
    sync();
    detach(runRemoval(teamprompts::removed(m_shown, prompt.id), m_member), "removing a saved prompt");
}

// The member is passed by value: if show() switches to another member meanwhile, the removal still
// goes to the one it was started for.
QCoro::Task<void> TeamSavedPromptsRow::runRemoval(QList<TeamSavedPrompt> prompts, TeamMember member) {
    const QPointer<TeamSavedPromptsRow> self(this);
    const QPointer<TeamModel> team = m_team;
    if (!team)
        co_return;
    QCoro::Task<std::optional<QString>> saving =
        failureOf(team->savePrompts(std::move(prompts), std::move(member)));
    const std::optional<QString> failure = co_await std::move(saving);
    if (!self)
        co_return;
    // After a failure the row stays busy until the refresh is over, so the next change does not
    // start from an outdated list.
    if (failure) {
        m_error->setText(failure);
        if (team) {
            QCoro::Task<void> refreshing = team->refresh();
            co_await std::move(refreshing);
        }
        if (!self)
            co_return;
    }
    // m_shown is left alone: the removed badge goes when show() brings the shorter list.
    m_removing = false;
    sync();
}

} // namespace kelm
