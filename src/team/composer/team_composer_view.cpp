/*
 * Turns the state of one conversation into controls that are shown, hidden or disabled, and turns
 * clicks, keys and drops into calls on the Team model. Signals from both models and from the
 * dictation lead to sync(), which works out the rules once and redraws the controls from them.
 * Sending, choosing, dropping and dictating test the rules again, because they can be reached
 * without a button. Model work runs in detached coroutines that hold a QPointer to the model and
 * their own copy of the target. Until show() supplies a conversation, m_shown keeps the draft,
 * image and dictation handlers idle.
 */
#include "team/composer/team_composer_view.h"

#include "dictation/team_dictation.h"
#include "platform/detached_task.h"
#include "platform/icons.h"
#include "state/app_model.h"
#include "team/composer/team_image_attachments_view.h"
#include "team/composer/team_image_folder.h"
#include "team/composer/team_message_editor.h"
#include "team/composer/team_saved_prompts_row.h"
#include "team/model/team_model.h"
#include "ui/keys/key_names.h"
#include "ui/sheets/busy_area.h"
#include "ui/text/ui_style.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QShortcut>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtMath>

#include <algorithm>
#include <utility>

namespace kelm {

namespace {

QLabel *caption(QWidget *parent) {
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(ui::font(ui::TextStyle::Caption, label->font()));
    ui::makeSecondary(label);
    return label;
}

// Takes the draft from the model as the task runs, so what is sent is the stored text under the
// target's key and not a copy held by the view. The arguments are by value because the coroutine
// can outlive the composer that started it.
QCoro::Task<void> sendNow(QPointer<TeamModel> team, TeamConversationTarget target) {
    if (!team)
        co_return;
    TeamDraft draft = team->draft(target.key);
    QCoro::Task<bool> sending = team->sendMessage(std::move(draft), target, true);
    co_await std::move(sending);
}

QCoro::Task<void> stopNow(QPointer<TeamModel> team) {
    if (team)
        co_await team->stopWork();
}

// Sources and target move into the coroutine's frame, so the import does not depend on the chooser
// or editor that supplied them still being there.
QCoro::Task<void> importNow(QPointer<TeamModel> team, QList<TeamImageSource> sources,
                            TeamConversationTarget target) {
    if (!team)
        co_return;
    QCoro::Task<void> importing = team->importImages(std::move(sources), std::move(target));
    co_await std::move(importing);
}

QCoro::Task<void> importDroppedNow(QPointer<TeamModel> team, QList<QUrl> dropped,
                                   TeamConversationTarget target) {
    if (!team)
        co_return;
    QCoro::Task<void> importing = team->importImageProviders(std::move(dropped), std::move(target));
    co_await std::move(importing);
}

// The image is taken by value: the thumbnail view hands its callback a reference, which need not
// last until the removal ends.
QCoro::Task<void> removeImageNow(QPointer<TeamModel> team, TeamImageAttachment image,
                                 TeamConversationTarget target) {
    if (!team)
        co_return;
    QCoro::Task<void> removing = team->removeImage(std::move(image), std::move(target));
    co_await std::move(removing);
}

// Whether trimming would leave anything, without the copy trimmed() makes of a long draft on every key.
bool teamComposerHasWords(const QString &text) {
    // Stops at the first character that is not a space. An empty draft, or one of blanks and line
    // breaks only, gives false.
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return !c.isSpace(); });
}

} // namespace

// Only a recording for this very conversation blocks images; one for another conversation of the
// same member does not, though it does block sending. An account is not required here either, so
// images can be gathered before there is one.
bool TeamComposerRules::canAttach() const {
    return !isRecording && !sending && !importing && !acting && !stopping && !revoked && agentAccess &&
           acceptsInput;
}

// Holds every condition for sending except content, so a saved prompt can go out while the draft
// is empty; canSend() adds the content test. It looks at memberRecording, which is wider than
// isRecording: dictating into one conversation of a member also blocks sending in that member's
// others.
bool TeamComposerRules::canSendPrompt() const {
    return !memberRecording && !sending && !importing && !acting && !stopping && hasAccount && agentAccess &&
           !revoked && acceptsInput;
}

// Needs the recorder to be idle altogether, since a recording for any conversation occupies it.
// Having an account is not enough: its type must match too. A running image import does not stand
// in the way, unlike in the two rules above.
bool TeamComposerRules::canDictate() const {
    return acceptsInput && recorderIdle && !sending && !acting && !stopping && chatgptAccount &&
           agentAccess && !revoked;
}

TeamComposerView::TeamComposerView(AppModel &model, TeamModel &team, QWidget *parent)
    : QWidget(parent)
    , m_model(&model)
    , m_team(&team) {
    setObjectName(QStringLiteral("composer"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(18, 10, 18, 18);
    outer->setSpacing(10);

    setAcceptDrops(true);

    // Starts with no images; sync() fills the list from the draft. The callback reads m_target at
    // the click, so a removal goes to the conversation shown at that moment.
    m_images = new TeamImageAttachmentsView(
        {}, TeamImageAttachmentsView::Size::Small, this, [this](const TeamImageAttachment &image) {
            if (m_team && m_shown)
                detach(removeImageNow(m_team, image, m_target), "removing an image");
        });
    m_images->setObjectName(QStringLiteral("draftImages"));
    outer->addWidget(m_images);

    m_entryRow = new QWidget(this);
    auto *entryLayout = new QHBoxLayout(m_entryRow);
    entryLayout->setContentsMargins(0, 0, 0, 0);
    m_entryTitle = caption(m_entryRow);
    // Undoes the wrapping that caption() turns on, so a long entry title does not make the row
    // taller.
    m_entryTitle->setWordWrap(false);
    entryLayout->addWidget(m_entryTitle, 1);
    m_unlinkEntry = new QToolButton(m_entryRow);
    m_unlinkEntry->setIcon(Icons::icon(QStringLiteral("xmark")));
    m_unlinkEntry->setAutoRaise(true);
    m_unlinkEntry->setToolTip(QStringLiteral("Remove linked entry"));
    m_unlinkEntry->setAccessibleName(QStringLiteral("Remove linked entry"));
    entryLayout->addWidget(m_unlinkEntry);
    connect(m_unlinkEntry, &QToolButton::clicked, this, [this] {
        if (m_team && m_shown)
            m_team->attachEntry(std::nullopt, m_target.key);
    });
    outer->addWidget(m_entryRow);

    m_editor = new TeamMessageEditor(QStringLiteral("Message your teammate"), this);
    m_editor->setObjectName(QStringLiteral("messageEditor"));
    m_editor->setFrameShape(QFrame::StyledPanel);
    // Between 64 and 110 high as its text needs: an empty draft leaves the transcript the rest, which at
    // the smallest window is most of what the transcript gets.
    m_editor->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(m_editor->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            &TeamComposerView::fitEditor);
    // The signal above reports later size changes only, so the first height has to be set by hand.
    fitEditor();
    // Typed text goes straight to the model under the current key. While no conversation is shown
    // it is dropped, so it cannot land in the draft of the conversation just left.
    m_editor->edited = [this](const QString &text) {
        if (m_team && m_shown)
            m_team->editDraft(m_target.key, text);
    };
    m_editor->send = [this] { sendDraft(); };
    m_editor->receiveImages = [this](QList<TeamImageSource> sources) {
        if (m_team && m_shown)
            detach(importNow(m_team, std::move(sources), m_target), "attaching images");
    };
    outer->addWidget(m_editor);

    m_checking = caption(this);
    m_checking->setText(QString::fromUtf8("Checking working folder…"));
    outer->addWidget(m_checking);
    m_blocker = caption(this);
    outer->addWidget(m_blocker);
    m_statusLine = caption(this);
    m_statusLine->setObjectName(QStringLiteral("composerStatus"));
    outer->addWidget(m_statusLine);

    auto *controls = new QHBoxLayout;
    m_addImages = new QToolButton(this);
    m_addImages->setObjectName(QStringLiteral("addImages"));
    m_addImages->setIcon(Icons::icon(QStringLiteral("photo.badge.plus")));
    m_addImages->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_addImages->setAutoRaise(true);
    m_addImages->setFont(ui::font(ui::TextStyle::Caption, m_addImages->font()));
    m_addImages->setToolTip(
        QStringLiteral("Choose, paste, or drop PNG/JPEG images. Up to 8 images, 10 MB each, 25 MB total."));
    controls->addWidget(m_addImages);
    connect(m_addImages, &QToolButton::clicked, this, &TeamComposerView::chooseImages);
    m_attachEntry = new QToolButton(this);
    m_attachEntry->setIcon(Icons::icon(QStringLiteral("link")));
    m_attachEntry->setText(QStringLiteral("Attach selected entry"));
    m_attachEntry->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_attachEntry->setAutoRaise(true);
    m_attachEntry->setFont(ui::font(ui::TextStyle::Caption, m_attachEntry->font()));
    controls->addWidget(m_attachEntry);
    connect(m_attachEntry, &QToolButton::clicked, this, [this] {
        if (!m_team || !m_model || !m_shown)
            return;
        // The selection is read again at the click and may be empty by then, in which case the
        // draft keeps the link it had.
        if (const std::optional<Entry> entry = m_model->selectedEntry())
            m_team->attachEntry(std::make_pair(entry->id, entry->title), m_target.key);
    });
    controls->addStretch(1);
    m_stop = new QPushButton(QStringLiteral("Stop"), this);
    m_stop->setObjectName(QStringLiteral("stop"));
    controls->addWidget(m_stop);
    // stopWork() takes no target: which conversation stops is decided by the model and not by
    // m_target. stopNow() tests the model pointer itself.
    connect(m_stop, &QPushButton::clicked, this, [this] { detach(stopNow(m_team), "stopping a turn"); });
    m_dictate = new QToolButton(this);
    m_dictate->setIcon(Icons::icon(QStringLiteral("mic")));
    m_dictate->setAutoRaise(true);
    m_dictate->setFixedSize(24, 24);
    m_dictate->setToolTip(QStringLiteral("Dictate a message (up to 10 minutes)"));
    m_dictate->setAccessibleName(QStringLiteral("Dictate a message"));
    controls->addWidget(m_dictate);
    connect(m_dictate, &QToolButton::clicked, this, &TeamComposerView::dictate);
    m_send = new QPushButton(Icons::icon(QStringLiteral("arrow.up")), QStringLiteral("Send"), this);
    m_send->setObjectName(QStringLiteral("send"));
    // Inside a dialog a push button is auto-default and could be pressed by Return. Both settings
    // are off so that Return stays with the editor, which has its own send callback.
    m_send->setDefault(false);
    m_send->setAutoDefault(false);
    controls->addWidget(m_send);
    connect(m_send, &QPushButton::clicked, this, &TeamComposerView::sendDraft);
    // Ctrl+Return from anywhere in the composer, as the Send button's shortcut.
    auto *shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), this);
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(shortcut, &QShortcut::activated, this, [this] {
        // The button also stays enabled while a message is on its way, so this test alone would
        // not stop a second send; sendDraft() asks canSend() for that.
        if (m_send->isEnabled())
            sendDraft();
    });
    outer->addLayout(controls);

    m_prompts = new TeamSavedPromptsRow(team, this);
    outer->addWidget(m_prompts);

    // The loop works because these signals share one signature; a signal with other parameters
    // needs its own connect. Whichever fires, sync() reads everything afresh, so the order in
    // which they arrive does not matter.
    for (auto signal :
         {&TeamModel::draftsChanged, &TeamModel::sendingChanged, &TeamModel::importingImagesChanged,
          &TeamModel::actingChanged, &TeamModel::stoppingConversationsChanged, &TeamModel::selectionChanged,
          &TeamModel::workspaceOperationsChanged})
        connect(&team, signal, this, &TeamComposerView::sync);
    connect(&team.dictation(), &TeamDictation::phaseChanged, this, &TeamComposerView::sync);
    connect(&team.dictation(), &TeamDictation::targetChanged, this, &TeamComposerView::sync);
    connect(&model, &AppModel::snapshotChanged, this, &TeamComposerView::sync);
    connect(&model, &AppModel::selectedEntryIDChanged, this, &TeamComposerView::sync);
    sync();
}

// Keeps copies of all three arguments. m_shown has to be set before sync(), because rules()
// returns only its defaults while it is false.
void TeamComposerView::show(const TeamMember &member, const TeamState &state,
                            const TeamConversationTarget &target) {
    m_member = member;
    m_state = state;
    m_target = target;
    m_shown = true;
    sync();
}

// The order matters: with no conversation shown, rules() reports no recording, editable() is
// therefore true and sync() turns editing on. Making the editor read-only has to come after that
// call.
void TeamComposerView::awaitConversation() {
    m_shown = false;
    m_state = TeamState{};
    sync();
    m_editor->setEditable(false);
}

// Computed from the models on each call and never cached, so the answer fits the moment of asking.
// Without a model or a conversation the defaults come back, and since agentAccess and acceptsInput
// are false in them, attaching, sending and dictating are all refused.
TeamComposerRules TeamComposerView::rules() const {
    TeamComposerRules rules;
    if (!m_team || !m_model || !m_shown)
        return rules;
    const TeamDictation &dictation = m_team->dictation();
    // Any phase other than Idle counts as active, and the target is compared only then, so one
    // left from an earlier recording has no effect. For example, while another member's
    // conversation is being dictated to, isRecording and memberRecording are false and
    // recorderIdle is false: this draft can be sent, but a second dictation cannot begin.
    const bool active = dictation.phase() != TeamDictation::Phase::Idle;
    const std::optional<TeamConversationTarget> &recording = dictation.target();
    rules.isRecording = active && recording && recording->key == m_target.key;
    rules.memberRecording = active && recording && recording->key.memberID == m_member.id;
    rules.recorderIdle = !active;
    rules.sending = m_team->sending().contains(m_target.key);
    rules.importing = m_team->importingImages().contains(m_target.key);
    rules.acting = m_team->acting();
    const std::optional<QString> memberID = m_team->memberId();
    const std::optional<QString> conversationID = m_team->conversationId();
    // Looks up the conversation selected in the model, the same source that stopWork() has to rely
    // on, rather than m_target. If either id is missing, nothing counts as stopping.
    rules.stopping =
        memberID && conversationID &&
        m_team->stoppingConversations().contains(TeamConversationKey{*memberID, *conversationID});
    rules.revoked = m_member.revoked;
    rules.agentAccess = m_model->snapshot().agentAccess;
    rules.acceptsInput = m_state.acceptsComposerInput();
    rules.hasAccount = m_state.account.has_value();
    rules.chatgptAccount = m_state.account && m_state.account->type == QLatin1String("chatgpt");
    const TeamDraft draft = m_team->draft(m_target.key);
    // Images alone make a draft worth sending; a linked entry alone does not.
    rules.draftHasContent = teamComposerHasWords(draft.text) || !draft.images.isEmpty();
    return rules;
}

// Return in the editor, the shortcut and outside callers reach this without passing the button's
// enabled state, so the rules are tested here. A second press while the first message travels
// finds canSend() false and does nothing.
void TeamComposerView::sendDraft() {
    if (!m_team || !m_shown || !rules().canSend())
        return;
    detach(sendNow(m_team, m_target), "sending a message");
}

void TeamComposerView::chooseImages() {
    if (!m_team || !m_shown || !rules().canAttach())
        return;
    // Keeps one chooser at a time. The old one deletes itself after closing, and m_imageDialog is
    // pointed at the new one below.
    if (m_imageDialog)
        m_imageDialog->close();
    // No parent window: the chooser leaves the conversation usable while it is open.
    auto *dialog = new QFileDialog(nullptr, QStringLiteral("Attach images"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setNameFilters(TeamImageImport::chooserFilters());
    if (const QString folder = m_model ? TeamImageFolder::folder(m_model->defaults()) : QString();
        !folder.isEmpty())
        dialog->setDirectory(folder);
    dialog->setLabelText(QFileDialog::Accept, QStringLiteral("Attach images"));
    // The target is fixed when the chooser opens. The user may move to another conversation while
    // it is up, and the images must still go to the one they were chosen for.
    const TeamConversationTarget target = m_target;
    connect(dialog, &QFileDialog::accepted, this, [this, dialog, target] {
        if (m_model)
            TeamImageFolder::remember(m_model->defaults(), dialog->selectedFiles());
        QList<TeamImageSource> sources;
        for (const QUrl &url : dialog->selectedUrls())
            sources.append(TeamImageSource::file(url));
        if (m_team && !sources.isEmpty())
            detach(importNow(m_team, std::move(sources), target), "attaching images");
    });
    // Having no parent, the chooser would otherwise outlive the composer and stay on screen with
    // nothing to receive its files.
    connect(this, &QObject::destroyed, dialog, &QWidget::close);
    m_imageDialog = dialog;
    dialog->show();
}

void TeamComposerView::dictate() {
    if (!m_team || !m_shown || !rules().canDictate())
        return;
    m_team->beginDictation(m_target, window() ? window()->windowHandle() : nullptr);
}

void TeamComposerView::dragEnterEvent(QDragEnterEvent *event) {
    answerDrag(event);
}

// Answered again on each move, because a send or a recording may begin or end while the drag is
// over the composer.
void TeamComposerView::dragMoveEvent(QDragMoveEvent *event) {
    answerDrag(event);
}

// Serves both events, since QDragEnterEvent derives from QDragMoveEvent. Only the presence of URLs
// is tested, not what they point to. A refusal sets IgnoreAction so that the cursor does not
// promise a copy.
void TeamComposerView::answerDrag(QDragMoveEvent *event) {
    if (!event->mimeData()->hasUrls()) {
        event->ignore();
        return;
    }
    if (m_shown && rules().canAttach()) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->setDropAction(Qt::IgnoreAction);
        event->ignore();
    }
}

// Tests everything again rather than relying on the last drag answer, as the rules may have
// changed since the last move.
void TeamComposerView::dropEvent(QDropEvent *event) {
    if (!event->mimeData()->hasUrls() || !m_team || !m_shown || !rules().canAttach()) {
        event->setDropAction(Qt::IgnoreAction);
        event->ignore();
        return;
    }
    // urls() returns its own list, which the import needs: the mime data belongs to the drag and
    // may be gone before the import ends.
    detach(importDroppedNow(m_team, event->mimeData()->urls(), m_target), "attaching dropped images");
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void TeamComposerView::fitEditor() {
    const QMargins margins = m_editor->contentsMargins();
    // A plain-text document measures its height in lines.
    const qreal lines = std::max<qreal>(1, m_editor->document()->size().height());
    // With a line spacing of 16, a document margin of 4 and widget margins of 1, one line needs 16
    // + 8 + 2 = 26 and is raised to 64, or to 44 when compact. Five lines need 90 and get it;
    // eight need 138 and are cut to 110, so the text scrolls. A document without height counts as
    // one line.
    const int text =
        qCeil(lines * m_editor->fontMetrics().lineSpacing() + 2 * m_editor->document()->documentMargin());
    const int least = m_compact ? compactEditorHeight : editorHeights.first;
    m_editor->setFixedHeight(
        std::clamp(text + margins.top() + margins.bottom(), least, editorHeights.second));
}

void TeamComposerView::setCompact(bool compact) {
    // exchange() stores the new value and returns the old, so m_compact is already up to date when
    // fitEditor() reads it, and an unchanged value causes no refit.
    if (std::exchange(m_compact, compact) != compact)
        fitEditor();
}

// Redraws the whole composer from one set of rules and one copy of the draft, so the controls
// cannot contradict each other within a pass. With no conversation shown, an empty draft clears
// the images, the linked entry and the text.
void TeamComposerView::sync() {
    if (!m_team || !m_model)
        return;
    const TeamComposerRules now = rules();
    const TeamDraft draft = m_shown ? m_team->draft(m_target.key) : TeamDraft{};

    m_images->setImages(draft.images);
    m_images->setVisible(!draft.images.isEmpty());
    m_images->setEnabled(now.canAttach());

    m_entryRow->setVisible(draft.entryTitle.has_value());
    m_entryTitle->setText(draft.entryTitle.value_or(QString()));
    // What the message being sent holds waits for it with the keyboard where it is.
    const QString sending = QStringLiteral("Sending the message\u2026");
    ui::setBusy(*m_unlinkEntry, now.sending, sending);
    m_unlinkEntry->setEnabled(!now.isRecording);

    m_editor->showText(draft.text);
    m_editor->setEditable(now.editable());
    m_editor->setCanSend(now.canSend());
    m_editor->setImageInputEnabled(now.canAttach());
    m_editor->setPlaceholderText(now.isRecording ? QString::fromUtf8("Dictating to this conversation…")
                                                 : QString::fromUtf8("Message your teammate…"));

    m_checking->setVisible(m_state.workspaceChecking.value_or(false));
    m_blocker->setVisible(m_state.workspaceBlocker.has_value());
    m_blocker->setText(m_state.workspaceBlocker.value_or(QString()));
    std::optional<TeamWorkspaceOperation> operation = m_state.workspaceOperation;
    // An operation the model records under this key takes precedence over the one in the state,
    // which serves only when the model has none.
    const auto found = m_team->workspaceOperations().constFind(m_target.key);
    if (found != m_team->workspaceOperations().constEnd())
        operation = *found;
    QString status;
    // An empty optional equals none of these values, so without an operation the chain falls
    // through to the removed-worktree texts. A running operation hides them: a removed worktree
    // being brought back reads as restoring, not as archived.
    if (operation == TeamWorkspaceOperation::Archiving)
        status = QString::fromUtf8("Archiving…");
    else if (operation == TeamWorkspaceOperation::Restoring)
        status = QString::fromUtf8("Restoring…");
    else if (operation == TeamWorkspaceOperation::Connecting)
        status = QString::fromUtf8("Connecting Codex to the restored worktree…");
    else if (m_state.workspaceRemoved.value_or(false))
        status =
            m_state.workspaceRestorable.value_or(false)
                ? QStringLiteral(
                      "This session is archived. Restore the worktree above to reconnect Codex and "
                      "continue.")
                : QStringLiteral("This worktree was removed. Start a new conversation to continue working.");
    m_statusLine->setVisible(!status.isEmpty());
    m_statusLine->setText(status);

    m_addImages->setText(now.importing ? QString::fromUtf8("Adding images…")
                                       : QString::fromUtf8("Add images…"));
    m_addImages->setEnabled(now.canAttach());
    const bool entrySelected = m_model->selectedEntry().has_value();
    m_attachEntry->setVisible(entrySelected);
    ui::setBusy(*m_attachEntry, now.sending, sending);
    m_attachEntry->setEnabled(!now.isRecording);
    m_stop->setVisible(isBusyStatus(m_state.status));
    ui::setBusy(*m_stop, now.stopping, QStringLiteral("Stopping the conversation\u2026"));
    // The button hides while its recording runs, and the toolkit hands its keyboard to the next control;
    // once the recording is over (ended, or failed at once), the keyboard comes back if it is still there.
    const bool dictateHadKeyboard = m_dictate->hasFocus();
    // Focus had to be read before this line, because hiding a focused widget makes Qt move the
    // keyboard on and hasFocus() would then be false.
    m_dictate->setVisible(!now.isRecording);
    m_dictate->setEnabled(now.canDictate());
    if (dictateHadKeyboard && now.isRecording) {
        m_keyboardLeftDictateFor = QApplication::focusWidget();
    } else if (!now.isRecording && m_keyboardLeftDictateFor) {
        // Focus returns only if the user has not moved it since, and only if dictation is allowed
        // again, which setEnabled() above has just settled. The note is cleared either way, so the
        // keyboard is moved at most once per recording. If the noted widget was deleted, the
        // QPointer is null and this branch is skipped.
        if (QApplication::focusWidget() == m_keyboardLeftDictateFor && m_dictate->isEnabled())
            m_dictate->setFocus(Qt::OtherFocusReason);
        m_keyboardLeftDictateFor = nullptr;
    }
    m_send->setVisible(!now.isRecording);
    m_send->setText(now.sending ? QString::fromUtf8("Sending…") : QStringLiteral("Send"));
    ui::setBusy(*m_send, now.sending, sending);
    // Enabled while sending although canSend() is false then: disabling a focused button would
    // make Qt pass the keyboard to another control. The busy mark shows the wait instead.
    m_send->setEnabled(now.sending || now.canSend());
    m_send->setToolTip(m_state.canSendFollowUp.value_or(false)
                           ? QStringLiteral("Send a follow-up to the active conversation (%1)")
                                 .arg(ui::keyName(QKeySequence(Qt::Key_Return)))
                           : QStringLiteral("Send message (%1); %2 adds a new line")
                                 .arg(ui::keyName(QKeySequence(Qt::Key_Return)),
                                      ui::keyName(QKeySequence(Qt::SHIFT | Qt::Key_Return))));

    // Between conversations the row is only hidden; it is not given a new member or target until
    // the next show().
    m_prompts->setVisible(m_shown);
    if (m_shown)
        m_prompts->show(m_member, m_target, now.canSendPrompt());
}

} // namespace kelm
