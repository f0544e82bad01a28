/*
 * Edits a copy of a build record in a sheet and sends it to the core. Line fields, pickers and
 * notes write into m_build as the owner changes them; pull requests and the correction reason stay
 * as text in their fields until the save reads them. Linking or unlinking a task changes
 * m_build.tasks first and then rebuilds the cards and the candidate list from it. A save locks the
 * form, sends the initial record and the edited copy, refreshes the model and closes the sheet, or
 * shows the error and unlocks. The sheet can be destroyed during those waits, so the coroutine
 * works through guarded pointers.
 */
#include "releases/release_editor.h"

#include "core/core_calling.h"
#include "core/core_error.h"
#include "model/work_search.h"
#include "platform/detached_task.h"
#include "state/app_model.h"
#include "ui/focus/scroll_focus.h"
#include "ui/focus/wheel_focus.h"
#include "ui/keys/return_key.h"
#include "ui/sheets/busy_area.h"
#include "ui/sheets/sheet_drafts.h"
#include "ui/sheets/sheet_size.h"
#include "ui/text/as_written.h"
#include "ui/text/inline_error.h"
#include "ui/text/ui_style.h"
#include "ui/widgets/link_button.h"

#include <QAbstractTextDocumentLayout>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace kelm {

namespace {

// These are the stored values; picker() shows a capitalized form and keeps the value itself as
// item data. The order here is the order offered.
const QStringList kChannels{QStringLiteral("internal"), QStringLiteral("testing"), QStringLiteral("public")};
const QStringList kStates{QStringLiteral("draft"), QStringLiteral("available"), QStringLiteral("published"),
                          QStringLiteral("superseded")};

QLabel *heading(const QString &text, QWidget *parent) {
    return ui::styledLabel(text, ui::TextStyle::Headline, parent);
}

QLabel *caption(const QString &text, QWidget *parent) {
    return ui::styledLabel(text, ui::TextStyle::Caption, parent, true);
}

// A placeholder disappears once the field has text, so the same words also serve as the accessible
// name, which stays.
QLineEdit *field(const QString &placeholder, const QString &value, QWidget *parent) {
    auto *edit = new QLineEdit(value, parent);
    edit->setPlaceholderText(placeholder);
    edit->setAccessibleName(placeholder);
    return edit;
}

// Fits a multi-line field to the lines its text takes at its width, as typed and as resized.
class LineFit : public QObject {
public:
    // The field is the parent and so owns this helper, which is why growingField() keeps no
    // pointer to it.
    LineFit(QPlainTextEdit *edit, int minLines, int maxLines)
        : QObject(edit)
        , m_edit(edit)
        , m_minLines(minLines)
        , m_maxLines(maxLines) {
        edit->installEventFilter(this);
        connect(edit, &QPlainTextEdit::textChanged, this, &LineFit::fit);
    }

    // A plain text document measures its height in lines as laid out: a paragraph wrapped at the field's
    // width counts every line it takes, so the field grows with a line wrapped as with a line typed.
    void fit() {
        // With limits 2 and 5, one line of text gives 2, three give 3 and seven give 5, after
        // which the field scrolls. At 3 lines, a line spacing of 16 and a frame of 1 the height is
        // 3 * 16 + 2 + 12 = 62.
        const int lines =
            qBound(m_minLines, int(std::ceil(m_edit->document()->documentLayout()->documentSize().height())),
                   m_maxLines);
        m_edit->setFixedHeight(lines * m_edit->fontMetrics().lineSpacing() + 2 * m_edit->frameWidth() + 12);
    }

protected:
    // fit() changes the height and so causes one more Resize and one more pass. That pass finds
    // the same width and line count, sets the same height and ends the chain. The base result lets
    // the event go on to the field.
    bool eventFilter(QObject *watched, QEvent *event) override {
        // The field lays its text out again at a new width after the resize has been delivered.
        if (event->type() == QEvent::Resize)
            QTimer::singleShot(0, this, &LineFit::fit);
        return QObject::eventFilter(watched, event);
    }

private:
    QPlainTextEdit *m_edit;
    int m_minLines;
    int m_maxLines;
};

// A multi-line field sized for `minLines` to `maxLines` lines of text.
QPlainTextEdit *growingField(const QString &placeholder, const QString &value, int minLines, int maxLines,
                             QWidget *parent) {
    auto *edit = new QPlainTextEdit(value, parent);
    edit->setPlaceholderText(placeholder);
    edit->setAccessibleName(placeholder);
    // Tab moves on to the next control instead of putting a tab character into the text.
    edit->setTabChangesFocus(true);
    (new LineFit(edit, minLines, maxLines))->fit();
    return edit;
}

} // namespace

// Revision 0 is tested first, so a record not yet saved is new whatever its status says. Of the
// saved ones, a draft is edited freely, and a record in another state, such as "published", is a
// correction and gets the field for a reason.
ReleaseEditor::Mode ReleaseEditor::modeFor(const ReleaseBuild &initial) {
    if (initial.revision == 0)
        return Mode::NewRecord;
    if (initial.status == QLatin1String("draft"))
        return Mode::DraftRecord;
    return Mode::Correction;
}

QString ReleaseEditor::titleFor(Mode mode) {
    return mode == Mode::NewRecord ? QStringLiteral("Record build") : QStringLiteral("Edit build record");
}

// The mode comes from the initial record and stays fixed: picking another state in the form
// neither adds nor removes the correction field. The initialisers rely on the declaration order of
// the members, since m_build and m_mode read m_initial after the argument was moved into it.
ReleaseEditor::ReleaseEditor(AppModel &model, ReleaseBuild initial, QWidget *parent)
    : QDialog(parent)
    , m_model(&model)
    , m_initial(std::move(initial))
    , m_build(m_initial)
    , m_mode(modeFor(m_initial)) {
    ui::focusReturn(*this);
    setObjectName(QStringLiteral("releaseEditor"));
    setWindowTitle(titleFor(m_mode));
    // A new build is typed for its project (its id is made afresh at each opening), one carried from a
    // baseline likewise; an edit for its build.
    if (m_mode != Mode::NewRecord)
        SheetDrafts::declare(*this,
                             DraftTarget::saved(QStringLiteral("build"), m_initial.id, m_initial.revision));
    else
        SheetDrafts::declare(*this, DraftTarget::fresh(m_initial.baselineBuildId
                                                           ? QStringLiteral("new build from baseline")
                                                           : QStringLiteral("new build"),
                                                       m_initial.projectId));
    ui::setSheetSize(*this, QSize(760, 740));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(12);
    auto *title = new QLabel(titleFor(m_mode), this);
    QFont titleFont = ui::font(ui::TextStyle::Title2, title->font());
    titleFont.setWeight(QFont::Bold);
    title->setFont(titleFont);
    title->setObjectName(QStringLiteral("releaseEditorTitle"));
    layout->addWidget(title);

    auto *scroll = new QScrollArea(this);

    ui::leaveFocusToControls(*scroll);
    scroll->setWidgetResizable(true);
    // The bar is shown at all times so that the form's width does not depend on its height.
    // Otherwise a growing field could bring the bar up, narrow the form and wrap its own text
    // anew.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // buildForm() returns a widget without a parent; the scroll area takes ownership of it here.
    // The error and the buttons are added to the outer layout, so they stay in view while the form
    // scrolls.
    scroll->setWidget(buildForm());
    ui::wheelOnlyWhenFocusedWithin(*scroll->widget());
    layout->addWidget(scroll, 1);

    m_errorView = new InlineError(this);
    m_errorView->setObjectName(QStringLiteral("releaseEditorError"));
    layout->addWidget(m_errorView);

    auto *buttons = new QHBoxLayout;
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("releaseEditorCancel"));
    // Push buttons in a QDialog are auto-default, so Return in a line field could click one. Both
    // buttons opt out.
    m_cancel->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, &ReleaseEditor::reject);
    m_saveButton = new QPushButton(QStringLiteral("Save build"), this);
    m_saveButton->setObjectName(QStringLiteral("releaseEditorSave"));
    m_saveButton->setAutoDefault(false);
    connect(m_saveButton, &QPushButton::clicked, this, &ReleaseEditor::save);
    buttons->addWidget(m_cancel);
    buttons->addStretch(1);
    buttons->addWidget(m_saveButton);
    layout->addLayout(buttons);
}

// Needs m_form, the parent of the combo box. Callers listen to activated, which follows a choice
// by the owner and not setCurrentIndex(), so filling the picker leaves the record as it was.
QComboBox *ReleaseEditor::picker(const QStringList &values, const QString &current, const QString &label) {
    auto *combo = new QComboBox(m_form);
    combo->setAccessibleName(label);
    for (const QString &value : values)
        combo->addItem(capitalizedValue(value), value);
    // A value outside the vocabulary selects nothing and stays unless the owner picks one.
    combo->setCurrentIndex(int(values.indexOf(current)));
    return combo;
}

// Creates m_form before anything else, as the fields and pickers take it as parent. The task
// containers and their layouts must exist before the two rebuild calls at the end, which fill them
// without checking.
QWidget *ReleaseEditor::buildForm() {
    m_form = new QWidget;
    m_form->setObjectName(QStringLiteral("releaseEditorForm"));
    auto *form = new QVBoxLayout(m_form);
    // Room inside the area's frame, as every list keeps: the first field and the task cards never sit
    // against its edge.
    form->setContentsMargins(8, 8, 8, 8);
    form->setSpacing(12);

    // Ties a line field to one string member of m_build and returns the field, so that a call can
    // wrap its creation. textEdited reports typing but not setText(), so a text set by code does
    // not reach m_build this way.
    const auto bind = [this](QLineEdit *edit, QString ReleaseBuild::*member) {
        connect(edit, &QLineEdit::textEdited, this,
                [this, member](const QString &text) { m_build.*member = text; });
        return edit;
    };

    auto *versionRow = new QHBoxLayout;
    QLineEdit *version =
        bind(field(QStringLiteral("Version"), m_build.version, m_form), &ReleaseBuild::version);
    version->setObjectName(QStringLiteral("releaseVersionField"));
    versionRow->addWidget(version);
    QLineEdit *buildNumber =
        bind(field(QStringLiteral("Build number"), m_build.buildNumber, m_form), &ReleaseBuild::buildNumber);
    buildNumber->setObjectName(QStringLiteral("releaseBuildNumberField"));
    versionRow->addWidget(buildNumber);
    form->addLayout(versionRow);
    QLineEdit *title = bind(field(QStringLiteral("Title"), m_build.title, m_form), &ReleaseBuild::title);
    title->setObjectName(QStringLiteral("releaseTitleField"));
    form->addWidget(title);

    auto *pickers = new QHBoxLayout;
    pickers->addWidget(new QLabel(QStringLiteral("Channel"), m_form));
    QComboBox *channel = picker(kChannels, m_build.channel, QStringLiteral("Channel"));
    channel->setObjectName(QStringLiteral("releaseChannelPicker"));
    connect(channel, &QComboBox::activated, this,
            [this, channel](int index) { m_build.channel = channel->itemData(index).toString(); });
    pickers->addWidget(channel);
    pickers->addSpacing(8);
    pickers->addWidget(new QLabel(QStringLiteral("State"), m_form));
    QComboBox *state = picker(kStates, m_build.status, QStringLiteral("State"));
    state->setObjectName(QStringLiteral("releaseStatePicker"));
    connect(state, &QComboBox::activated, this,
            [this, state](int index) { m_build.status = state->itemData(index).toString(); });
    pickers->addWidget(state);
    pickers->addSpacing(8);
    QLineEdit *date = bind(field(QStringLiteral("YYYY-MM-DD"), m_build.date, m_form), &ReleaseBuild::date);
    date->setFixedWidth(115);
    date->setObjectName(QStringLiteral("releaseDateField"));
    // The placeholder shows the form a date takes; the field is the build's date.
    date->setAccessibleName(QStringLiteral("Build date"));
    pickers->addWidget(date);
    pickers->addStretch(1);
    form->addLayout(pickers);

    form->addWidget(bind(field(QStringLiteral("Source revision"), m_build.sourceRevision, m_form),
                         &ReleaseBuild::sourceRevision));
    form->addWidget(bind(field(QStringLiteral("Build download URL (optional)"), m_build.artifactUrl, m_form),
                         &ReleaseBuild::artifactUrl));
    form->addWidget(
        caption(QStringLiteral("Local build or deployed app? Leave the download URL empty. You can "
                               "record a local file path or access instructions in internal notes."),
                m_form));
    form->addWidget(bind(field(QStringLiteral("Public notes URL (optional)"), m_build.publicNotesUrl, m_form),
                         &ReleaseBuild::publicNotesUrl));

    form->addWidget(heading(QStringLiteral("Pull requests (optional)"), m_form));
    // The list is shown as one URL per line, and a record without a list gives an empty field.
    // Edits here do not touch m_build.pullRequestUrls: runSave() passes the raw text on
    // separately.
    m_pullRequests = growingField(
        QStringLiteral("One pull request URL per line"),
        m_initial.pullRequestUrls.value_or(QList<QString>()).join(QLatin1Char('\n')), 2, 5, m_form);
    m_pullRequests->setObjectName(QStringLiteral("releasePullRequestsField"));
    form->addWidget(m_pullRequests);

    form->addWidget(heading(QStringLiteral("Internal notes"), m_form));
    auto *notes = new QPlainTextEdit(m_build.internalNotes, m_form);
    notes->setObjectName(QStringLiteral("releaseNotesField"));
    notes->setAccessibleName(QStringLiteral("Internal release notes"));
    notes->setFixedHeight(100);
    notes->setTabChangesFocus(true);
    connect(notes, &QPlainTextEdit::textChanged, this,
            [this, notes] { m_build.internalNotes = notes->toPlainText(); });
    form->addWidget(notes);

    if (m_build.baselineBuildId) {
        QLabel *baseline = caption(
            QStringLiteral(
                "New draft from a baseline: included tasks are carried forward. Add any new changes and "
                "enter this build\u2019s number, source revision and an optional download link. Saving "
                "does not build or publish it."),
            m_form);
        baseline->setObjectName(QStringLiteral("releaseBaselineCaption"));
        form->addWidget(baseline);
    }

    form->addWidget(heading(QStringLiteral("Tasks"), m_form));
    m_cards = new QWidget(m_form);
    m_cardsLayout = new QVBoxLayout(m_cards);
    m_cardsLayout->setContentsMargins(0, 0, 0, 0);
    m_cardsLayout->setSpacing(8);
    form->addWidget(m_cards);
    m_search = new QLineEdit(m_form);
    SheetDrafts::neverKeep(*m_search);
    m_search->setPlaceholderText(QStringLiteral("Find a task to link\u2026"));
    m_search->setObjectName(QStringLiteral("releaseTaskSearch"));
    m_search->setAccessibleName(QStringLiteral("Find a task to link"));
    connect(m_search, &QLineEdit::textChanged, this, &ReleaseEditor::setTaskSearch);
    form->addWidget(m_search);
    m_candidates = new QWidget(m_form);
    m_candidatesLayout = new QVBoxLayout(m_candidates);
    m_candidatesLayout->setContentsMargins(0, 0, 0, 0);
    m_candidatesLayout->setSpacing(2);
    form->addWidget(m_candidates);

    // In the other modes m_correction stays null, and correction() then returns an empty string.
    if (m_mode == Mode::Correction) {
        m_correction = growingField(QStringLiteral("Reason for correcting this record"), {}, 1, 5, m_form);
        m_correction->setObjectName(QStringLiteral("releaseCorrectionField"));
        form->addWidget(m_correction);
    }
    form->addWidget(caption(
        QStringLiteral("Recording a build does not publish it or mark linked tasks completed."), m_form));
    form->addStretch(1);
    rebuildTaskCards();
    rebuildCandidates();
    return m_form;
}

QString ReleaseEditor::pullRequests() const {
    return m_pullRequests->toPlainText();
}

QString ReleaseEditor::correction() const {
    return m_correction ? m_correction->toPlainText() : QString();
}

// Walks the snapshot anew at each call, so it reflects the current entries and links. The cheap
// tests come first; a title is folded only for an unlinked live task and only while there is a
// search text. Without a model the result is empty.
QList<Entry> ReleaseEditor::candidates() const {
    QList<Entry> result;
    if (!m_model)
        return result;
    const QString search = foldForSearch(m_taskSearch);
    for (const Entry &entry : m_model->snapshot().entries) {
        if (!entry.isTask || entry.deletedAt)
            continue;
        // Leaving out linked entries is what keeps a task from being offered twice, as
        // addCandidate() does not look for an existing link.
        const bool linked =
            std::any_of(m_build.tasks.cbegin(), m_build.tasks.cend(),
                        [&](const ReleaseTaskLink &task) { return task.entryId == entry.id; });
        if (linked)
            continue;
        if (!m_taskSearch.isEmpty()) {
            // The folded title is kept by entry id, so typing further letters compares against the
            // stored form instead of folding each title again.
            auto folded = m_foldedTitles.find(entry.id);
            if (folded == m_foldedTitles.end())
                folded = m_foldedTitles.insert(entry.id, foldForSearch(entry.title));
            if (!folded->contains(search))
                continue;
        }
        result.append(entry);
        // The test follows the append, so with 25 matches the walk ends at the twentieth and later
        // entries are not looked at.
        if (result.size() == maxCandidates)
            break;
    }
    return result;
}

// Serves both the search field's signal and direct callers. For a direct call setText() emits
// textChanged and enters this method again with the same text; the comparison is then equal, so
// the recursion stops after one step.
void ReleaseEditor::setTaskSearch(const QString &text) {
    m_taskSearch = text;
    if (m_search && m_search->text() != text)
        m_search->setText(text);
    rebuildCandidates();
}

// The link copies the title and collection name as they are now, and the summary starts as the
// title for the owner to rewrite. If no collection has the entry's id, the collection name is left
// unset.
void ReleaseEditor::addCandidate(const Entry &entry) {
    ReleaseTaskLink link;
    link.entryId = entry.id;
    link.title = entry.title;
    if (m_model) {
        for (const Collection &collection : m_model->snapshot().collections) {
            if (collection.id == entry.collectionId) {
                link.collectionName = collection.name;
                break;
            }
        }
    }
    link.summary = entry.title;
    // Both values must match item data of the card's pickers, or findData() would select nothing
    // there.
    link.inclusion = QStringLiteral("planned");
    link.changeType = QStringLiteral("changed");
    m_build.tasks.append(std::move(link));
    rebuildTaskCards();
    rebuildCandidates();
}

// The id may be a reference into the click handler of the card being removed. It stays valid
// through the removal because rebuildTaskCards() defers deleting the card.
void ReleaseEditor::removeTask(const QString &entryID) {
    m_build.tasks.removeIf([&](const ReleaseTaskLink &task) { return task.entryId == entryID; });
    rebuildTaskCards();
    rebuildCandidates();
}

// Discards the cards and makes one for each link, in list order. Edits within a card write to
// m_build at once, so a rebuild loses no text. It has to follow each change to the number or order
// of links, because the card handlers remember positions.
void ReleaseEditor::rebuildTaskCards() {
    // takeAt() hands over the layout item but not its widget, so each is disposed of separately.
    // The widget goes by deleteLater(), since this can run inside the click handler of a button on
    // that very card.
    while (QLayoutItem *item = m_cardsLayout->takeAt(0)) {
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    for (int i = 0; i < m_build.tasks.size(); ++i) {
        const ReleaseTaskLink &task = m_build.tasks.at(i);
        auto *card = new QFrame(m_cards);
        card->setObjectName(QStringLiteral("releaseTaskCard"));
        card->setStyleSheet(
            QStringLiteral("#releaseTaskCard { background: palette(alternate-base); border-radius: 6px; }"));
        auto *layout = new QVBoxLayout(card);
        layout->setContentsMargins(10, 10, 10, 10);
        layout->setSpacing(5);
        auto *top = new QHBoxLayout;
        QLabel *title = ui::plainLabel(task.title, card);
        title->setObjectName(QStringLiteral("releaseTaskCardTitle"));
        QFont medium = title->font();
        medium.setWeight(QFont::Medium);
        title->setFont(medium);
        top->addWidget(title, 1);
        auto *remove = new QPushButton(QStringLiteral("Remove"), card);
        remove->setObjectName(QStringLiteral("releaseTaskRemove"));
        remove->setAutoDefault(false);
        const QString entryID = task.entryId;
        connect(remove, &QPushButton::clicked, this, [this, entryID] { removeTask(entryID); });
        top->addWidget(remove, 0, Qt::AlignTop);
        layout->addLayout(top);

        QPlainTextEdit *summary = growingField(QStringLiteral("What changed?"), task.summary, 1, 5, card);
        summary->setObjectName(QStringLiteral("releaseTaskSummary"));
        // The captured i is the link's position when the card was built. If the first of three
        // links goes, the third moves from 2 to 1, and only a rebuilt card writes to the right
        // place. The size test keeps a position past the end of a shortened list from being used.
        connect(summary, &QPlainTextEdit::textChanged, this, [this, i, summary] {
            if (i < m_build.tasks.size())
                m_build.tasks[i].summary = summary->toPlainText();
        });
        layout->addWidget(summary);

        auto *pickers = new QHBoxLayout;
        pickers->addWidget(new QLabel(QStringLiteral("Inclusion"), card));
        auto *inclusion = new QComboBox(card);
        // Cards are also made after the constructor has set the wheel rule on the whole form, so
        // each picker here gets the rule itself.
        ui::wheelOnlyWhenFocused(*inclusion);
        inclusion->setObjectName(QStringLiteral("releaseTaskInclusion"));
        inclusion->addItem(QStringLiteral("Planned"), QStringLiteral("planned"));
        inclusion->addItem(QStringLiteral("Included"), QStringLiteral("included"));
        // A stored value outside the two offered gives -1: the picker shows no choice and the link
        // keeps its value until the owner picks one.
        inclusion->setCurrentIndex(inclusion->findData(task.inclusion));
        connect(inclusion, &QComboBox::activated, this, [this, i, inclusion](int index) {
            if (i < m_build.tasks.size())
                m_build.tasks[i].inclusion = inclusion->itemData(index).toString();
        });
        pickers->addWidget(inclusion);
        pickers->addSpacing(8);
        pickers->addWidget(new QLabel(QStringLiteral("Change"), card));
        auto *change = new QComboBox(card);
        ui::wheelOnlyWhenFocused(*change);
        change->setObjectName(QStringLiteral("releaseTaskChange"));
        change->addItem(QStringLiteral("Changed"), QStringLiteral("changed"));
        change->addItem(QStringLiteral("Carried from baseline"), QStringLiteral("carried"));
        change->setCurrentIndex(change->findData(task.changeType));
        connect(change, &QComboBox::activated, this, [this, i, change](int index) {
            if (i < m_build.tasks.size())
                m_build.tasks[i].changeType = change->itemData(index).toString();
        });
        pickers->addWidget(change);
        pickers->addStretch(1);
        layout->addLayout(pickers);
        m_cardsLayout->addWidget(card);
    }
}

// Runs after each change of search text or links. Deletion is deferred here too, as a click on a
// candidate leads back to this method while its button is still handling the click.
void ReleaseEditor::rebuildCandidates() {
    while (QLayoutItem *item = m_candidatesLayout->takeAt(0)) {
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    for (const Entry &entry : candidates()) {
        auto *button = new ui::LinkButton(QStringLiteral("Add: ") + ui::asWritten(entry.title), m_candidates);
        button->setObjectName(QStringLiteral("releaseTaskCandidate"));
        // The entry is captured by value, so the button does not depend on the temporary list from
        // candidates() or on a later snapshot.
        connect(button, &QPushButton::clicked, this, [this, entry] { addCandidate(entry); });
        m_candidatesLayout->addWidget(button);
    }
}

void ReleaseEditor::setSaving(bool saving) {
    m_saving = saving;
    // Refuses edits while the save runs, so what it sends is what the form shows, and keeps the keyboard.
    ui::setBusy(*this, saving, QStringLiteral("Saving the build\u2026"));
}

// The flag turns a second click into a no-op while the first save is under way. It is set before
// the coroutine starts, so the form is already locked when its contents are read.
void ReleaseEditor::save() {
    if (m_saving || !m_model)
        return;
    setSaving(true);
    detach(runSave(), "Saving a build record");
}

// m_model and the other members go away with the sheet, so the coroutine keeps its own guarded
// copies of both pointers and tests them after waiting.
QCoro::Task<void> ReleaseEditor::runSave() {
    QPointer<ReleaseEditor> self(this);
    QPointer<AppModel> model = m_model;
    // Built before the first wait, so the request holds the form as it was when the save began. It
    // lives in the coroutine's frame and thus outlasts the call.
    const QJsonObject params = releaseSaveParams(m_initial, m_build, pullRequests(), correction());
    std::optional<QString> failure;
    // A handler cannot contain co_await, so the failure is only noted here and dealt with below.
    // An empty optional means success, even if a caught error had an empty message.
    try {
        QCoro::Task<QByteArray> call = model->client().call(QStringLiteral("release.save"), params);
        co_await std::move(call);
    } catch (const CoreError &error) {
        failure = error.message();
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    // Only a successful save changes what the core holds. Refreshing before accept() lets whoever
    // reacts to the closing find the new state in the model; it happens even if the sheet has gone
    // meanwhile.
    if (!failure && model)
        co_await model->refresh();
    // From here on the members are used, through self, so this test must come after the last wait.
    if (!self)
        co_return;
    // The sheet stays open with the owner's edits, and unlocking it lets the save be tried again.
    if (failure) {
        self->m_error = failure;
        self->m_errorView->setText(failure);
        self->setSaving(false);
        co_return;
    }
    // The flag has to be cleared before accept(), because closeEvent() ignores a close while it is
    // set.
    self->setSaving(false);
    self->accept();
}

// Cancel and the Escape key both arrive here. While the sheet is busy or saving the call returns
// without closing, so the outcome of the save still has a place to appear.
void ReleaseEditor::reject() {
    if (ui::refuseWhileBusy(*this) || m_saving)
        return;
    QDialog::reject();
}

// Closing the window by its frame comes this way; ignoring the event keeps the sheet open until
// the save has ended.
void ReleaseEditor::closeEvent(QCloseEvent *event) {
    if (m_saving) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

} // namespace kelm
