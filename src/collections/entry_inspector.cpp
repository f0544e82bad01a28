/*
 * Shows and edits one outline entry as a stack of three pages: empty, saving panel, or editor. The
 * widgets are built once in the constructor; after that, model signals lead to sync(), which looks
 * the entry up again, picks the page, and creates or drops the editing state. Typed text flows
 * from the fields into that state, and comes back through showText() when the state replaces it,
 * while updateEditor() refreshes everything around the text. Button and menu handlers keep no
 * entry of their own but look up the current one when used, so they stay right when the entry
 * changes.
 */
#include "collections/entry_inspector.h"

#include "collections/entry_history.h"
#include "core/core_calling.h"
#include "model/task_closure.h"
#include "model/timestamps.h"
#include "model/work_detail.h"
#include "model/work_indicator_state.h"
#include "platform/defaults.h"
#include "platform/icons.h"
#include "state/app_model.h"
#include "state/entry_inspector_state.h"
#include "state/note_review_setting.h"
#include "ui/focus/scroll_focus.h"
#include "ui/sheets/busy_area.h"
#include "ui/sheets/stacked_page.h"
#include "ui/text/inline_error.h"
#include "ui/text/ui_style.h"
#include "ui/theme/kelm_theme.h"
#include "ui/widgets/link_button.h"
#include "ui/widgets/task_release_links.h"
#include "ui/widgets/work_symbols.h"

#include <QAbstractTextDocumentLayout>
#include <QBoxLayout>
#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTextBlock>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace kelm {

namespace {

// Width in logical pixels below which the note tools stack: at 459 the check box goes under the
// button, at 460 they still sit side by side.
constexpr int kNarrowWidth = 460;

const QString conflictText = QStringLiteral(
    "This entry changed elsewhere. Your draft is preserved; review the latest version before saving.");
const QString reviewHelp =
    QStringLiteral("Applies across all projects. Turn off to save successful voice notes "
                   "automatically. Partial recordings always need review.");

// A title that wraps onto at most three lines and grows with them; a longer one scrolls, a line at a
// time, with its scroll bar showing. Return does not add a line.
class TitleField final : public QPlainTextEdit {
public:
    static constexpr int kMostLines = 3;
    // Pixels on each of the four sides. They are viewport margins, which the text height does not
    // include, so fit() adds the inset twice to the field's height.
    static constexpr int kInset = 4;

    explicit TitleField(QWidget *parent)
        : QPlainTextEdit(parent) {
        setFrameShape(QFrame::NoFrame);
        setTabChangesFocus(true);
        setLineWrapMode(QPlainTextEdit::WidgetWidth);
        setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        // The inset lies outside the viewport, which is a whole number of lines high: no line shows cut.
        document()->setDocumentMargin(0);
        setViewportMargins(kInset, kInset, kInset, kInset);
        // Must agree with the initial m_scrolls of false, because fit() sets this policy only when
        // that flag changes.
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The layout may stretch the field sideways but takes its height as it is; fit() sets that
        // height.
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        connect(this, &QPlainTextEdit::textChanged, this, &TitleField::fit);
        // The scroll bar narrows the lines, which may wrap again.
        connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
                &TitleField::fit);
    }

protected:
    void keyPressEvent(QKeyEvent *event) override {
        // Returning before the base class keeps the line break out, and ignore() lets the key
        // travel on to the parent widget instead of ending here.
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            event->ignore();
            return;
        }
        QPlainTextEdit::keyPressEvent(event);
    }
    // The base class goes first so that the lines are wrapped at the new width before fit() counts
    // them.
    void resizeEvent(QResizeEvent *event) override {
        QPlainTextEdit::resizeEvent(event);
        fit();
    }
    void changeEvent(QEvent *event) override {
        QPlainTextEdit::changeEvent(event);
        // buildEditor() sets the title font after construction, so the field's height must follow
        // a font change as well as a text change.
        if (event->type() == QEvent::FontChange)
            fit();
    }

private:
    void fit() {
        int lines = 0;
        // The font's own height serves until a block has been laid out; from then on the height of
        // a real line replaces it.
        qreal lineHeight = QFontMetricsF(font()).height();
        for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
            const QTextLayout *layout = block.layout();
            const int count = layout ? layout->lineCount() : 0;
            if (count > 0)
                lineHeight = layout->lineAt(0).height();
            // A block without laid-out lines still counts as one, so an empty title keeps the
            // height of a single line.
            lines += std::max(1, count);
        }
        // The scroll bar shows only for a fourth line. It narrows the lines, which the field does not lay
        // out again by itself: they would run under the bar.
        const bool scrolls = lines > kMostLines;
        if (scrolls != m_scrolls) {
            // Set before the policy changes, because changing the scroll bar can resize the
            // viewport and call fit() again; that inner call must find the new value and not
            // switch a second time.
            m_scrolls = scrolls;
            setVerticalScrollBarPolicy(scrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
            {
                // Without this, the NoWrap step could call fit() midway. A one-block title of five
                // wrapped lines would then count as one line, and the bar would be switched off
                // again.
                const QSignalBlocker quiet(document()->documentLayout());
                // Setting the mode that is already set does nothing, so the detour through NoWrap
                // is what makes the field wrap its lines afresh.
                setLineWrapMode(QPlainTextEdit::NoWrap);
                setLineWrapMode(QPlainTextEdit::WidgetWidth);
            }
            fit(); // counts the lines again at the new width; the bar stays as it is now
            return;
        }
        const int shown = std::clamp(lines, 1, kMostLines);
        // One pixel more than the lines: the field counts a line whole only when it fits with one to spare.
        const int height = int(std::ceil(lineHeight * shown)) + 1 + 2 * kInset + frameWidth() * 2;
        // Leaving an equal height alone ends the circle of setFixedHeight(), resizeEvent() and
        // fit().
        if (height != this->height())
            setFixedHeight(height);
    }

    // Whether the scroll bar is switched on now. It changes together with the policy, in fit()
    // alone.
    bool m_scrolls = false;
};

QFrame *divider(QWidget *parent) {
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// The entry's task run: the first the snapshot lists for it.
std::optional<TaskRun> runOfEntry(const QList<TaskRun> &runs, const QString &entryID) {
    // The match is returned as a copy, so callers can hold it while the model's list changes.
    for (const TaskRun &run : runs) {
        if (run.entryId == entryID)
            return run;
    }
    return std::nullopt;
}

QPushButton *borderless(const QString &text, QWidget *parent) {
    auto *button = new QPushButton(text, parent);
    button->setFlat(true);
    // Inside a dialog, a push button with auto-default on becomes the default when it has the
    // focus. The editor's buttons turn it off so that Return stays with the save button.
    button->setAutoDefault(false);
    return button;
}

// Replaces the editor's text without moving the caret more than the new text needs.
void replaceText(QPlainTextEdit *field, const QString &text) {
    // Setting the same text again would still clear the undo history and the selection, so equal
    // text is left alone. This also makes showText() cheap to call twice.
    if (field->toPlainText() == text)
        return;
    // Keeps textChanged from reaching the handlers that write into the editing state, so text
    // coming from the state is not sent back as if it had been typed. The document layout's own
    // signal is not blocked, and through it the title can still adjust its height.
    const QSignalBlocker blocker(field);
    const int position = field->textCursor().position();
    field->setPlainText(text);
    QTextCursor cursor = field->textCursor();
    // setPlainText() puts the caret at the start. A caret at 12 goes back to 12 in a longer text,
    // but to 5 when the new text has only 5 characters, since a position past the end is not
    // valid.
    cursor.setPosition(std::min(position, int(text.size())));
    field->setTextCursor(cursor);
}

} // namespace

EntryInspector::EntryInspector(AppModel &model, QWidget *parent)
    : QWidget(parent)
    , m_model(&model) {
    // The default for a public hook that a host may replace or clear. It holds the model through a
    // QPointer because a copy of the function can outlive the model, in which case the call does
    // nothing.
    recordNote = [model = QPointer<AppModel>(&model)](const Entry &entry) {
        if (model)
            model->beginNoteDictation(entry);
    };
    // The pages must be added in the order of the Form values, Nothing 0, Saving 1, Editor 2,
    // because sync() uses the value as the page index.
    m_pages = new QStackedWidget(this);
    m_pages->addWidget(new QWidget(m_pages)); // nothing
    m_pages->addWidget(buildSavingPanel());
    m_pages->addWidget(buildEditor());
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pages);

    // All three signals lead to the same sync(), which works out the form from scratch, so neither
    // their order nor a repeated signal matters.
    connect(&model, &AppModel::snapshotChanged, this, &EntryInspector::sync);
    connect(&model, &AppModel::outlineChangesChanged, this, &EntryInspector::sync);
    connect(&model, &AppModel::outlineWriteErrorChanged, this, &EntryInspector::sync);
    // No entry id is set yet, so this settles on the empty page. It has to come after the pages
    // are built, since sync() uses their widgets.
    sync();
}

// Defined here rather than in the header, where EntryInspectorState is only declared: the
// unique_ptr needs the complete type to delete it.
EntryInspector::~EntryInspector() = default;

// Builds the page without choosing between its two looks. sync() shows either the message with the
// retry button or the progress row, never both.
QWidget *EntryInspector::buildSavingPanel() {
    auto *panel = new QWidget(this);
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(16);
    m_savingTitle = new QLabel(panel);
    m_savingTitle->setTextFormat(Qt::PlainText);
    m_savingTitle->setWordWrap(true);
    m_savingTitle->setFont(ui::font(ui::TextStyle::Title2, m_savingTitle->font()));
    layout->addWidget(m_savingTitle);

    m_savingError = new InlineError(panel);
    layout->addWidget(m_savingError);
    m_retry = new QPushButton(QStringLiteral("Retry save"), panel);
    m_retry->setAutoDefault(false);
    auto *retryRow = new QHBoxLayout;
    retryRow->addWidget(m_retry);
    retryRow->addStretch(1);
    layout->addLayout(retryRow);
    connect(m_retry, &QPushButton::clicked, this, [this] {
        if (m_model)
            m_model->retryOutlineChanges(); // clears the message and restarts the writer
    });

    m_progress = new QWidget(panel);
    auto *progressRow = new QHBoxLayout(m_progress);
    progressRow->setContentsMargins(0, 0, 0, 0);
    auto *bar = new QProgressBar(m_progress);
    // An empty range makes Qt show a busy animation instead of a percentage.
    bar->setRange(0, 0);
    bar->setMaximumWidth(120);
    bar->setTextVisible(false);
    progressRow->addWidget(bar);
    progressRow->addWidget(new QLabel(QStringLiteral("Saving entry\u2026"), m_progress));
    progressRow->addStretch(1);
    layout->addWidget(m_progress);

    layout->addStretch(1);
    auto *closeRow = new QHBoxLayout;
    closeRow->addStretch(1);
    auto *close = new QPushButton(QStringLiteral("Close"), panel);
    close->setAutoDefault(false);
    closeRow->addWidget(close);
    layout->addLayout(closeRow);
    // Goes straight to the signal and not through closeEditor(): sync() has dropped the editing
    // state before this page shows, so there is no draft to store.
    connect(close, &QPushButton::clicked, this, &EntryInspector::dismissRequested);
    return panel;
}

// Creates and connects the widgets once for the life of the inspector. What depends on the entry,
// such as visibility, labels and enabling, is left to updateEditor().
QWidget *EntryInspector::buildEditor() {
    auto *scroll = new QScrollArea(this);
    ui::leaveFocusToControls(*scroll);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded); // a narrow pane scrolls rather than clips
    auto *editor = new QWidget(scroll);
    scroll->setWidget(editor);
    auto *layout = new QVBoxLayout(editor);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(14);

    // 1. Header.
    auto *header = new QHBoxLayout;
    auto *details = new QLabel(QStringLiteral("DETAILS"), editor);
    QFont detailsFont = ui::font(ui::TextStyle::Caption, details->font());
    detailsFont.setWeight(QFont::DemiBold);
    details->setFont(detailsFont);
    ui::makeSecondary(details);
    m_origin = new QLabel(editor);
    m_origin->setFont(ui::font(ui::TextStyle::Caption, m_origin->font()));
    ui::makeSecondary(m_origin);
    m_close = new QPushButton(QStringLiteral("Close"), editor);
    m_close->setAutoDefault(false);
    header->addWidget(details);
    header->addStretch(1);
    header->addWidget(m_origin);
    header->addWidget(m_close);
    layout->addLayout(header);
    // Unlike the saving panel's button, this one goes through closeEditor(), which stores the
    // draft and refuses while a save runs.
    connect(m_close, &QPushButton::clicked, this, &EntryInspector::closeEditor);

    // 2. Title.
    m_title = new TitleField(editor);
    m_title->setPlaceholderText(QStringLiteral("Title"));
    m_title->setAccessibleName(QStringLiteral("Entry title"));
    QFont titleFont = ui::font(ui::TextStyle::Title2, m_title->font());
    titleFont.setPointSizeF(titleFont.pointSizeF() * 0.9);
    titleFont.setWeight(QFont::DemiBold);
    m_title->setFont(titleFont);
    layout->addWidget(m_title);
    // Hears typing and other edits made in the field, but not replaceText(), which blocks the
    // signal. The state is null whenever the editor page is not in use.
    connect(m_title, &QPlainTextEdit::textChanged, this, [this] {
        if (m_state)
            m_state->setTitle(m_title->toPlainText());
    });

    // 3. Task run.
    m_runSection = new QWidget(editor);
    auto *run = new QVBoxLayout(m_runSection);
    run->setContentsMargins(0, 0, 0, 0);
    run->setSpacing(8);
    auto *runRow = new QHBoxLayout;
    m_runSymbol = new QLabel(m_runSection);
    m_runLabel = new QLabel(m_runSection);
    m_runLabel->setFont(ui::font(ui::TextStyle::Callout, m_runLabel->font()));
    auto *workDetails = new QPushButton(QStringLiteral("Work details\u2026"), m_runSection);
    workDetails->setAutoDefault(false);
    runRow->addWidget(m_runSymbol);
    runRow->addWidget(m_runLabel);
    runRow->addStretch(1);
    runRow->addWidget(workDetails);
    run->addLayout(runRow);
    m_closing = new QWidget(m_runSection);
    auto *closing = new QHBoxLayout(m_closing);
    closing->setContentsMargins(0, 0, 0, 0);
    auto *complete = new QPushButton(QStringLiteral("Mark completed\u2026"), m_closing);
    auto *cancel = new QPushButton(QStringLiteral("Cancel task\u2026"), m_closing);
    complete->setAutoDefault(false);
    cancel->setAutoDefault(false);
    QPalette destructive = cancel->palette();
    destructive.setColor(QPalette::ButtonText, ui::errorColor(cancel));
    cancel->setPalette(destructive);
    closing->addWidget(complete);
    closing->addWidget(cancel);
    closing->addStretch(1);
    run->addWidget(m_closing);
    layout->addWidget(m_runSection);
    // Looks the run up at the moment of the click, since the snapshot may have changed since the
    // section was drawn. A result also proves that the model is there, so the handlers below use
    // m_model without testing it again.
    const auto firstRun = [this]() -> std::optional<TaskRun> {
        if (!m_model || !m_entryID)
            return std::nullopt;
        return runOfEntry(m_model->snapshot().runs, *m_entryID);
    };
    connect(workDetails, &QPushButton::clicked, this, [this, firstRun] {
        if (const std::optional<TaskRun> found = firstRun())
            m_model->sheets().setWorkDetail(WorkDetailSelection{found->id, std::nullopt});
    });
    // This button and the cancel button hand a closure request to the model's sheets, differing
    // only in the outcome. If the run has gone from the snapshot meanwhile, the click does
    // nothing.
    connect(complete, &QPushButton::clicked, this, [this, firstRun] {
        if (const std::optional<TaskRun> found = firstRun())
            m_model->sheets().setTaskClosure(TaskClosureRequest::make(*found, TaskClosureOutcome::completed));
    });
    connect(cancel, &QPushButton::clicked, this, [this, firstRun] {
        if (const std::optional<TaskRun> found = firstRun())
            m_model->sheets().setTaskClosure(TaskClosureRequest::make(*found, TaskClosureOutcome::cancelled));
    });

    // 4. Releases: the task's builds take this place.
    m_releases = new QWidget(editor);
    m_releases->setObjectName(QStringLiteral("releases"));
    auto *releases = new QVBoxLayout(m_releases);
    releases->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_releases);

    // 5. An agent's suggestion.
    m_suggestion = new QWidget(editor);
    auto *suggestion = new QVBoxLayout(m_suggestion);
    suggestion->setContentsMargins(0, 0, 0, 0);
    suggestion->setSpacing(8);
    auto *suggested = new QLabel(QStringLiteral("\u2739 Suggested by an agent"), m_suggestion);
    suggested->setFont(ui::font(ui::TextStyle::Callout, suggested->font()));
    QPalette purple = suggested->palette();
    purple.setColor(QPalette::WindowText, QColor(175, 82, 222));
    suggested->setPalette(purple);
    suggestion->addWidget(suggested);
    auto *suggestionRow = new QHBoxLayout;
    auto *accept = new QPushButton(QStringLiteral("Accept"), m_suggestion);
    auto *discard = new QPushButton(QStringLiteral("Discard"), m_suggestion);
    accept->setAutoDefault(false);
    discard->setAutoDefault(false);
    suggestionRow->addWidget(accept);
    suggestionRow->addWidget(discard);
    suggestionRow->addStretch(1);
    suggestion->addLayout(suggestionRow);
    layout->addWidget(m_suggestion);
    connect(accept, &QPushButton::clicked, this, [this] {
        if (const std::optional<Entry> entry = liveEntry())
            m_model->entryAction(QStringLiteral("entry.accept"), *entry);
    });
    // Discarding a suggestion sends the same action as "Move to Trash" in the menu.
    connect(discard, &QPushButton::clicked, this, [this] {
        if (const std::optional<Entry> entry = liveEntry())
            m_model->entryAction(QStringLiteral("entry.trash"), *entry);
    });

    // 6. Task boundary and the entry's menu.
    auto *taskRow = new QHBoxLayout;
    m_task = new QPushButton(editor);
    m_task->setAutoDefault(false);
    m_task->setIcon(Icons::icon(QStringLiteral("checkmark.square")));
    m_menuButton = new QToolButton(editor);
    m_menuButton->setIcon(Icons::icon(QStringLiteral("ellipsis.circle")));
    m_menuButton->setAutoRaise(true);
    m_menuButton->setFixedWidth(24);
    m_menuButton->setPopupMode(QToolButton::InstantPopup);
    m_menuButton->setToolTip(QStringLiteral("More"));
    m_menuButton->setAccessibleName(QStringLiteral("More"));
    m_menu = new QMenu(m_menuButton);
    m_menuButton->setMenu(m_menu);
    // The menu is filled anew each time it opens, because its first label depends on where the
    // entry is at that time.
    connect(m_menu, &QMenu::aboutToShow, this, &EntryInspector::fillMenu);
    // Also filled once now, so that actionsMenu() has its actions before the menu was ever opened.
    fillMenu();
    taskRow->addWidget(m_task);
    taskRow->addStretch(1);
    taskRow->addWidget(m_menuButton);
    layout->addLayout(taskRow);
    connect(m_task, &QPushButton::clicked, this, [this] {
        if (const std::optional<Entry> entry = liveEntry()) {
            QJsonObject extra;
            // Sends the opposite of the flag the entry has now, not of the label on the button,
            // which may be older.
            extra.insert(QStringLiteral("isTask"), !entry->isTask);
            m_model->entryAction(QStringLiteral("entry.task"), *entry, extra);
        }
    });

    // 7. Divider.
    layout->addWidget(divider(editor));

    // 8. Notes header.
    auto *notesHeader = new QHBoxLayout;
    auto *notesTitle = new QLabel(QStringLiteral("Notes"), editor);
    notesTitle->setFont(ui::font(ui::TextStyle::Headline, notesTitle->font()));
    m_record = borderless(QStringLiteral("Record note"), editor);
    m_record->setIcon(Icons::icon(QStringLiteral("mic")));
    m_review = new QCheckBox(QStringLiteral("Review after recording"), editor);
    m_review->setFont(ui::font(ui::TextStyle::Caption, m_review->font()));
    m_review->setToolTip(reviewHelp);
    NoteReviewSetting &review = m_model->noteReview();
    // Set before the connections below exist, so that showing the stored value does not write it
    // back to the setting.
    m_review->setChecked(review.enabled());
    notesHeader->addWidget(notesTitle, 0, Qt::AlignTop);
    notesHeader->addStretch(1);
    m_noteTools = new QBoxLayout(QBoxLayout::LeftToRight);
    m_noteTools->addWidget(m_record, 0, Qt::AlignRight);
    m_noteTools->addWidget(m_review, 0, Qt::AlignRight);
    notesHeader->addLayout(m_noteTools);
    layout->addLayout(notesHeader);
    // One setting for every inspector: the pane and the entry sheet show the same box.
    connect(m_review, &QCheckBox::toggled, &review, &NoteReviewSetting::setEnabled);
    // The way back from the setting to the box. A check box emits toggled only when its state
    // really changes, so the two connections do not chase each other.
    connect(&review, &NoteReviewSetting::enabledChanged, m_review, &QCheckBox::setChecked);
    connect(m_record, &QPushButton::clicked, this, [this] {
        const std::optional<Entry> entry = liveEntry();
        if (!entry || !m_state || !recordNote)
            return;
        // The draft is stored before recording begins, because sync() drops the editing state as
        // soon as the entry leaves the editor form, and the typed text would otherwise depend on
        // that not happening.
        m_state->storeDraft();
        recordNote(*entry);
    });

    // 9. Notes.
    m_notes = new QPlainTextEdit(editor);
    m_notes->setAccessibleName(QStringLiteral("Entry notes"));
    m_notes->setMinimumHeight(120);
    m_notes->setTabChangesFocus(true);
    // The only stretching item in the column, so the notes take the spare height of a tall pane.
    layout->addWidget(m_notes, 1);
    connect(m_notes, &QPlainTextEdit::textChanged, this, [this] {
        if (m_state)
            m_state->setNotes(m_notes->toPlainText());
    });

    // 10. Conflict notice, 11. error.
    m_conflict = new QLabel(conflictText, editor);
    m_conflict->setWordWrap(true);
    m_conflict->setFont(ui::font(ui::TextStyle::Caption, m_conflict->font()));
    QPalette orange = m_conflict->palette();
    orange.setColor(QPalette::WindowText, ui::attentionColor());
    m_conflict->setPalette(orange);
    layout->addWidget(m_conflict);
    // A kept draft older than the notes saved since is offered here, beside them, not put over them.
    m_offeredDraft = new ui::LinkButton(QStringLiteral("Your unsaved text from before"), editor);
    m_offeredDraft->setObjectName(QStringLiteral("offeredDraft"));
    m_offeredDraft->setToolTip(
        QStringLiteral("Newer notes were saved since you typed here. Put back what you "
                       "typed before in place of them."));
    layout->addWidget(m_offeredDraft, 0, Qt::AlignLeft);
    connect(m_offeredDraft, &QPushButton::clicked, this, [this] {
        if (m_state)
            m_state->takeOfferedDraft();
    });
    m_error = new InlineError(editor);
    layout->addWidget(m_error);

    // 12. Save row.
    auto *saveRow = new QHBoxLayout;
    m_reload = new QPushButton(QStringLiteral("Reload"), editor);
    m_reload->setAutoDefault(false);
    m_save = new QPushButton(QStringLiteral("Save notes"), editor);
    // Makes Return save when the inspector is in a dialog and the focused widget does not use the
    // key itself.
    m_save->setDefault(true);
    saveRow->addWidget(m_reload);
    saveRow->addStretch(1);
    saveRow->addWidget(m_save);
    layout->addLayout(saveRow);
    connect(m_reload, &QPushButton::clicked, this, [this] {
        if (m_state)
            m_state->loadFresh();
    });
    connect(m_save, &QPushButton::clicked, this, [this] {
        if (m_state && m_save->isEnabled())
            m_state->save();
    });
    // Ctrl+Return saves from inside the notes, where Return adds a line.
    auto *saveShortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), editor);
    // Active while the focus is in the editor or one of its children, so the keys do not save when
    // the focus is elsewhere in the same window.
    saveShortcut->setContext(Qt::WidgetWithChildrenShortcut);
    // Goes through click(), which does nothing on a disabled button, so the shortcut obeys the
    // same enabling as the button.
    connect(saveShortcut, &QShortcut::activated, m_save, &QPushButton::click);

    // 13. Divider, 14. planning, 15. history, 16. footer.
    layout->addWidget(divider(editor));
    m_planning = new QPushButton(QStringLiteral("Planning\u2026"), editor);
    m_planning->setIcon(Icons::icon(QStringLiteral("flag")));
    m_planning->setAutoDefault(false);
    auto *planningRow = new QHBoxLayout;
    planningRow->addWidget(m_planning);
    planningRow->addStretch(1);
    layout->addLayout(planningRow);
    connect(m_planning, &QPushButton::clicked, this, [this] {
        if (const std::optional<Entry> entry = liveEntry())
            m_model->showEntryPlanning(*entry, false);
    });
    m_history = borderless(QStringLiteral("Activity"), editor);
    auto *historyRow = new QHBoxLayout;
    historyRow->addWidget(m_history);
    historyRow->addStretch(1);
    layout->addLayout(historyRow);
    connect(m_history, &QPushButton::clicked, this, &EntryInspector::openHistory);
    m_updated = new QLabel(editor);
    QFont footerFont = ui::font(ui::TextStyle::Caption, m_updated->font());
    footerFont.setPointSizeF(footerFont.pointSizeF() * 0.92);
    m_updated->setFont(footerFont);
    ui::makeSecondary(m_updated);
    layout->addWidget(m_updated);
    return scroll;
}

// Finds the entry by id in the model's current outline and returns a copy. The result is empty
// with no model, no id, no match, or an entry that is in the trash. A non-empty result therefore
// means the model exists, which the handlers rely on when they use m_model right after.
std::optional<Entry> EntryInspector::liveEntry() const {
    if (!m_model || !m_entryID)
        return std::nullopt;
    for (const Entry &entry : m_model->outlineEntries()) {
        if (entry.id == *m_entryID)
            return entry.deletedAt ? std::nullopt : std::optional<Entry>(entry);
    }
    return std::nullopt;
}

void EntryInspector::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // In a narrow pane the check box goes under "Record note" rather than past the edge.
    m_noteTools->setDirection(width() < kNarrowWidth ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
}

void EntryInspector::setEntryID(const std::optional<QString> &entryID) {
    // Setting the same id again must not get further, or it would throw away the running editing
    // state.
    if (entryID == m_entryID)
        return;
    m_entryID = entryID;
    // Has to happen before sync(): when the old and the new entry both take the editor form,
    // sync() keeps an existing state, and the old entry's text would stay on show.
    m_state.reset();
    // The open history belongs to the previous entry.
    if (m_historySheet)
        m_historySheet->close();
    sync();
}

void EntryInspector::closeEditor() {
    if (m_state) {
        // The signal is not sent during a save, so the host is not asked to close and the editor
        // stays until the save has ended.
        if (m_state->saving()) {
            ui::refuseWhileBusy(*this);
            return;
        }
        // Stored before the signal, since the host may close or destroy the inspector in answer to
        // it.
        m_state->storeDraft();
    }
    emit dismissRequested();
}

// Derives the form from the model alone: no live entry gives Nothing, queued outline changes give
// Saving, anything else gives Editor. That saving is not the state's own saving(), which keeps the
// editor page and only marks it busy.
void EntryInspector::sync() {
    const std::optional<Entry> entry = liveEntry();
    Form form = Form::Nothing;
    if (entry)
        form = m_model->entryIsSaving(entry->id) ? Form::Saving : Form::Editor;
    if (form != Form::Editor)
        m_state.reset(); // the editor that follows starts afresh and restores the draft
    m_form = form;
    ui::showPage(*m_pages, int(form));
    if (form == Form::Saving) {
        m_savingTitle->setText(entry->title);
        // A failure shows the message and the retry button and hides the progress row; without one
        // it is the other way round.
        const std::optional<QString> failure = m_model->outlineWriteError();
        m_savingError->setText(failure);
        m_retry->setVisible(failure.has_value());
        m_progress->setVisible(!failure);
    } else if (form == Form::Editor) {
        // An existing state is kept through repeated syncs, so a change elsewhere in the model
        // does not restart the editor under the user's typing.
        if (!m_state)
            startEditing();
        updateEditor();
    }
}

// Needs both the model and the id; sync() calls it only after finding a live entry, which
// guarantees them.
void EntryInspector::startEditing() {
    m_state = std::make_unique<EntryInspectorState>(*m_model, *m_entryID);
    connect(m_state.get(), &EntryInspectorState::textReplaced, this, &EntryInspector::showText);
    connect(m_state.get(), &EntryInspectorState::changed, this, &EntryInspector::updateEditor);
    connect(m_state.get(), &EntryInspectorState::dismissRequested, this, &EntryInspector::dismissRequested);
    // Called after the connections, so that what the state emits while it starts up is not missed.
    m_state->appear();
    // Fills the fields even if appear() emitted nothing. If it did, the texts are already equal
    // and replaceText() returns at once.
    showText();
}

void EntryInspector::showText() {
    if (!m_state)
        return;
    replaceText(m_title, m_state->title());
    replaceText(m_notes, m_state->notes());
}

// Refreshes everything but the texts of the two fields, which only showText() writes, so it can
// run on each change of the state without disturbing the caret.
void EntryInspector::updateEditor() {
    const std::optional<Entry> entry = liveEntry();
    if (!entry || !m_state)
        return;
    const bool saving = m_state->saving();
    const bool dirty = m_state->dirty();
    const Snapshot &snapshot = m_model->snapshot();

    m_origin->setText(entry->originLabel());
    // The inspector waits for the save with the keyboard where it is (on Save, most often).
    ui::setBusy(*this, saving, QStringLiteral("Saving the entry\u2026"));
    m_title->setReadOnly(saving);

    const std::optional<TaskRun> run = runOfEntry(snapshot.runs, entry->id);
    m_runSection->setVisible(run.has_value());
    if (run) {
        const QColor colour = attentionColor(*run, palette());
        // Sized in device pixels but drawn in 16 by 16 logical ones: at a ratio of 2 the pixmap is
        // 32 by 32 and the symbol stays sharp.
        QPixmap symbol(16 * devicePixelRatio(), 16 * devicePixelRatio());
        symbol.setDevicePixelRatio(devicePixelRatio());
        // A new pixmap has undefined content, so it is cleared before the symbol is painted.
        symbol.fill(Qt::transparent);
        {
            // The inner scope ends the painter before the pixmap is handed to the label.
            QPainter painter(&symbol);
            painter.setRenderHint(QPainter::Antialiasing);
            WorkSymbols::paint(&painter, QRectF(0, 0, 16, 16), attentionSymbol(*run), colour);
        }
        m_runSymbol->setPixmap(symbol);
        m_runLabel->setText(run->connectionLabel());
        QPalette tint = m_runLabel->palette();
        tint.setColor(QPalette::WindowText, colour);
        m_runLabel->setPalette(tint);
        // A run that is already completed or cancelled cannot be closed again, so its two buttons
        // go.
        m_closing->setVisible(run->status != QLatin1String("completed") &&
                              run->status != QLatin1String("cancelled"));
    }
    m_releases->setVisible(snapshot.projectId.has_value());
    if (snapshot.projectId) {
        // The links widget is made once and then pointed at the current project and entry. Without
        // a project it is kept, hidden with its section.
        if (auto *links = m_releases->findChild<TaskReleaseLinks *>()) {
            links->setTask(*snapshot.projectId, entry->id);
        } else {
            ReleaseServices services;
            services.client = &m_model->client();
            // The link handler is stored in another widget, so it holds the model weakly, and a
            // link does nothing once the model is gone.
            QPointer<AppModel> model = m_model;
            services.openLink = [model](const QString &link) {
                if (model)
                    model->openKelmLink(link);
            };
            m_releases->layout()->addWidget(
                new TaskReleaseLinks(services, *snapshot.projectId, entry->id, m_releases));
        }
    }
    m_suggestion->setVisible(entry->suggestion == QLatin1String("pending"));
    m_task->setText(entry->isTask ? QStringLiteral("Task") : QStringLiteral("Mark as task"));
    // A task shows the check in the accent colour; the bundle has no filled variant of the symbol.
    m_task->setIcon(entry->isTask
                        ? Icons::tinted(QStringLiteral("checkmark.square"), KelmTheme::accent(palette()))
                        : Icons::icon(QStringLiteral("checkmark.square")));

    m_record->setEnabled(snapshot.agentAccess && recordNote != nullptr);
    m_notes->setReadOnly(saving);
    m_conflict->setVisible(m_state->conflict());
    m_offeredDraft->setVisible(m_state->offeredDraft().has_value());
    m_error->setText(m_state->error());
    // Also enabled after an error with nothing typed, so the user has a way on from the message.
    m_reload->setEnabled(dirty || m_state->error().has_value());
    // Stays enabled during a save even when nothing is dirty, because Qt moves the focus away from
    // a widget that gets disabled.
    m_save->setEnabled(dirty || saving);
    // Off in one case only: there is unsaved text and no save is running.
    m_planning->setEnabled(!dirty || saving);
    m_updated->setText(QStringLiteral("Updated ") + dateLabel(entry->updatedAt));
}

// Clears and rebuilds the whole menu. With no live entry the first label reads "Return to
// Backlog", and the actions do nothing when chosen.
void EntryInspector::fillMenu() {
    m_menu->clear();
    const std::optional<Entry> entry = liveEntry();
    const bool backlog = entry && entry->placement == QLatin1String("backlog");
    const QPointer<AppModel> model = m_model;
    // Wraps an action so that it looks the entry up again when chosen, rather than using the copy
    // from when the menu was filled. If the entry has been trashed meanwhile, nothing runs.
    const auto withEntry = [this](std::function<void(AppModel &, const Entry &)> action) {
        return [this, action] {
            if (const std::optional<Entry> current = liveEntry())
                action(*m_model, *current);
        };
    };
    m_menu->addAction(
        backlog ? QStringLiteral("Move to Roadmap") : QStringLiteral("Return to Backlog"), this,
        withEntry([](AppModel &model, const Entry &entry) {
            // Inline drafts are committed before the move is queued. Indent and Outdent keep the
            // same order.
            model.commitInlineDrafts();
            // Worked out from the entry as it is now: one in the backlog goes to the roadmap, any
            // other goes to the backlog. The parent is passed on unchanged.
            const QString placement = entry.placement == QLatin1String("backlog") ? QStringLiteral("roadmap")
                                                                                  : QStringLiteral("backlog");
            model.enqueueOutline(OutlineChange::Move{entry.id, entry.parentId, std::nullopt, placement});
        }));
    m_menu->addAction(QStringLiteral("Indent"), this, withEntry([](AppModel &model, const Entry &entry) {
                          model.commitInlineDrafts();
                          // The flag chooses the direction: false indents, true outdents.
                          model.nestOutlineEntry(entry, false);
                      }));
    m_menu->addAction(QStringLiteral("Outdent"), this, withEntry([](AppModel &model, const Entry &entry) {
                          model.commitInlineDrafts();
                          model.nestOutlineEntry(entry, true);
                      }));
    // The number is the step among the entries: -1 moves up, 1 moves down.
    m_menu->addAction(QStringLiteral("Move up"), this,
                      withEntry([](AppModel &model, const Entry &entry) { model.moveBy(entry, -1); }));
    m_menu->addAction(QStringLiteral("Move down"), this,
                      withEntry([](AppModel &model, const Entry &entry) { model.moveBy(entry, 1); }));
    m_menu->addSeparator();
    m_menu->addAction(QStringLiteral("Move to Trash"), this,
                      withEntry([](AppModel &model, const Entry &entry) {
                          // Once the model reports the entry as trashed, liveEntry() comes back
                          // empty and sync() switches to the empty page.
                          model.entryAction(QStringLiteral("entry.trash"), entry);
                      }));
}

void EntryInspector::openHistory() {
    const std::optional<Entry> entry = liveEntry();
    // One history sheet at a time: a second click while it is open does nothing.
    if (!entry || m_historySheet)
        return;
    auto *sheet = new HistorySheet(*m_model, QStringList{entry->id}, entry->title, this);
    // Closing deletes the sheet, which clears the QPointer m_historySheet, and so the button works
    // again.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    // Blocks the window the inspector is in, not the application's other windows.
    sheet->setWindowModality(Qt::WindowModal);
    m_historySheet = sheet;
    sheet->open();
}

} // namespace kelm
