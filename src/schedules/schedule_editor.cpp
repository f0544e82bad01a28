/*
 * Edits a new or an existing scheduled task in a sheet. The request is turned into m_form, which
 * the widgets are filled from and then write back to, so it holds the state that is saved.
 * updateControls derives labels, visibility and the Save button from m_form and m_saving, and has
 * to run after a change to what it reads. The member list arrives later through loadMembers and
 * only refills the "Run with" choices. Saving turns the form into parameters and hands them to
 * send, which closes the sheet on success or shows the error and leaves it open.
 */
#include "schedules/schedule_editor.h"

#include "core/core_calling.h"
#include "core/core_error.h"
#include "model/decode_core_response.h"
#include "model/text_parts.h"
#include "platform/detached_task.h"
#include "state/app_model.h"
#include "ui/focus/scroll_focus.h"
#include "ui/keys/return_key.h"
#include "ui/sheets/busy_area.h"
#include "ui/sheets/fit_height.h"
#include "ui/sheets/sheet_drafts.h"
#include "ui/sheets/sheet_scroll_area.h"
#include "ui/text/as_written.h"
#include "ui/text/inline_error.h"
#include "ui/text/ui_style.h"
#include "ui/widgets/name_combo_box.h"
#include "ui/widgets/switch_button.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kelm {

namespace {

QJsonObject scheduleEditorMembersParams(const QString &projectID) {
    return {{QStringLiteral("projectId"), projectID}};
}

QLabel *scheduleEditorCaption(const QString &text, QWidget *parent) {
    return ui::styledLabel(text, ui::TextStyle::Caption, parent, true);
}

} // namespace

ScheduleEditor::ScheduleEditor(AppModel &model, ScheduleRequest request, QWidget *parent)
    : QDialog(parent)
    , m_model(&model)
    , m_request(std::move(request)) {
    setWindowModality(Qt::WindowModal);
    // The sheet deletes itself once closed, which is why the coroutines below hold it through a
    // QPointer.
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedWidth(650);
    const std::optional<Project> project = model.project();
    // Without an open project the form is filled with an empty time zone, and save later returns
    // without sending.
    m_form = ScheduleForm::fill(m_request, project ? project->timezone : QString());
    const bool editing = m_request.schedule.has_value();
    setWindowTitle(editing ? QStringLiteral("Edit scheduled task") : QStringLiteral("New scheduled task"));
    // A stored schedule is identified by its id and revision, a new one by project and target.
    // Project "p1" with target "m2" gives "p1/m2", and "p1/" when there is no target.
    SheetDrafts::declare(*this,
                         editing ? DraftTarget::saved(QStringLiteral("schedule"), m_request.schedule->id,
                                                      m_request.schedule->revision)
                                 : DraftTarget::fresh(QStringLiteral("new schedule"),
                                                      (project ? project->id : QString()) + QLatin1Char('/') +
                                                          m_request.target.value_or(QString())));

    // The form scrolls where the sheet would be taller than the smallest window; its buttons stay below.
    auto *outer = new QVBoxLayout(this);
    // The side margins are zero so that the scroll area reaches the sheet's edges. The form inside
    // has its own margins of 26, and the error and button rows below repeat them to line up.
    outer->setContentsMargins(0, 0, 0, 26);
    outer->setSpacing(16);
    auto *form = new QWidget(this);
    auto *layout = new QVBoxLayout(form);
    layout->setContentsMargins(26, 26, 26, 0);
    layout->setSpacing(16);
    outer->addWidget(new ui::SheetScrollArea(form, this), 1);
    layout->addWidget(ui::styledLabel(windowTitle(), ui::TextStyle::Title2, this));

    // The stored title goes in before the signal is connected, so filling the field does not count
    // as an edit. The other fields are filled in the same order.
    m_title = new QLineEdit(m_form.title, this);
    m_title->setPlaceholderText(QStringLiteral("Title"));
    m_title->setAccessibleName(QStringLiteral("Title"));
    connect(m_title, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_form.title = text;
        updateControls();
    });
    layout->addWidget(m_title);

    auto *runRow = new QHBoxLayout;
    runRow->addWidget(new QLabel(QStringLiteral("Run with"), this));
    m_runWith = new ui::NameComboBox(this);
    m_runWith->setAccessibleName(QStringLiteral("Run with"));
    // activated fires only for a choice the person makes. With currentIndexChanged, the clear and
    // refill in fillRunWith would overwrite the assignment held in the form.
    connect(m_runWith, &QComboBox::activated, this,
            [this](int index) { m_form.assignedMemberId = m_runWith->itemData(index).toString(); });
    runRow->addWidget(m_runWith, 1);
    layout->addLayout(runRow);
    layout->addWidget(scheduleEditorCaption(
        QStringLiteral(
            "Choosing a Team member enables automatic runs while Kelm is open and your computer is awake. "
            "Each run has its own conversation; missed dates are combined. Stop running work before "
            "reassigning it. Reassignment opens a conversation with the new member."),
        this));

    auto *policyRow = new QHBoxLayout;
    policyRow->addWidget(new QLabel(QStringLiteral("Show results"), this));
    m_policy = new QComboBox(this);
    m_policy->setAccessibleName(QStringLiteral("Show results"));
    m_policy->addItem(QStringLiteral("Needs attention only"), QStringLiteral("attention"));
    m_policy->addItem(QStringLiteral("Changes and needs attention"), QStringLiteral("changes"));
    m_policy->addItem(QStringLiteral("All results"), QStringLiteral("all"));
    // A stored value that matches no item gives -1, which leaves the box blank. The form keeps
    // that value, and saving passes it on, until another item is chosen.
    m_policy->setCurrentIndex(m_policy->findData(m_form.notificationPolicy));
    connect(m_policy, &QComboBox::activated, this,
            [this](int index) { m_form.notificationPolicy = m_policy->itemData(index).toString(); });
    policyRow->addWidget(m_policy, 1);
    layout->addLayout(policyRow);
    layout->addWidget(scheduleEditorCaption(QStringLiteral("Successful runs remain in Loops history. Errors, "
                                                           "questions and approvals always need attention."),
                                            this));

    layout->addWidget(ui::styledLabel(QStringLiteral("Instructions"), ui::TextStyle::Headline, this));
    m_notes = new QPlainTextEdit(this);
    m_notes->setPlainText(m_form.notes);
    m_notes->setFixedHeight(150);
    m_notes->setAccessibleName(QStringLiteral("Scheduled task instructions"));
    // Tab moves on to the next control instead of typing a tab character, so the keyboard can
    // leave the field.
    m_notes->setTabChangesFocus(true);
    connect(m_notes, &QPlainTextEdit::textChanged, this, [this] { m_form.notes = m_notes->toPlainText(); });
    layout->addWidget(m_notes);

    auto *repeatRow = new QHBoxLayout;
    repeatRow->addWidget(new QLabel(QStringLiteral("Repeat"), this));
    m_repeat = new QComboBox(this);
    m_repeat->setAccessibleName(QStringLiteral("Repeat"));
    m_repeat->setFixedWidth(225);
    // The second string is what the form stores. "weekly" and "once" are compared by value in
    // updateControls, so a change here has to be made there too.
    m_repeat->addItem(QStringLiteral("Every workday"), QStringLiteral("daily"));
    m_repeat->addItem(QStringLiteral("Weekly"), QStringLiteral("weekly"));
    m_repeat->addItem(QStringLiteral("Once"), QStringLiteral("once"));
    m_repeat->setCurrentIndex(m_repeat->findData(m_form.recurrence));
    connect(m_repeat, &QComboBox::activated, this, [this](int index) {
        m_form.recurrence = m_repeat->itemData(index).toString();
        updateControls();
    });
    repeatRow->addWidget(m_repeat);
    repeatRow->addWidget(new QLabel(QStringLiteral("at"), this));
    m_time = new QLineEdit(m_form.localTime, this);
    m_time->setPlaceholderText(QStringLiteral("09:00"));
    m_time->setFixedWidth(70);
    m_time->setAccessibleName(QStringLiteral("Scheduled time, 24 hour"));
    connect(m_time, &QLineEdit::textChanged, this, [this](const QString &text) { m_form.localTime = text; });
    repeatRow->addWidget(m_time);
    repeatRow->addStretch(1);
    m_enabled = new SwitchButton(QStringLiteral("Enabled"), this);
    m_enabled->setChecked(m_form.enabled);
    connect(m_enabled, &QAbstractButton::toggled, this, [this](bool on) { m_form.enabled = on; });
    repeatRow->addWidget(m_enabled);
    layout->addLayout(repeatRow);

    auto *dateRow = new QHBoxLayout;
    m_dateLabel = new QLabel(this);
    dateRow->addWidget(m_dateLabel);
    m_date = new QDateEdit(m_form.startDate, this);
    m_date->setCalendarPopup(true);
    m_date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    connect(m_date, &QDateEdit::dateChanged, this, [this](QDate date) { m_form.startDate = date; });
    dateRow->addWidget(m_date);
    // Named by its label, "Starting" or "Date" as the repeat goes.
    m_dateLabel->setBuddy(m_date);
    m_onLabel = new QLabel(QStringLiteral("On"), this);
    dateRow->addWidget(m_onLabel);
    m_weekday = new QComboBox(this);
    m_weekday->setAccessibleName(QStringLiteral("On"));
    // The day number travels as item data, so the handler reads 3 from the third item and does not
    // have to correct its index of 2.
    for (qint64 day = 1; day <= 5; ++day)
        m_weekday->addItem(workdayName(day), day);
    m_weekday->setCurrentIndex(m_weekday->findData(m_form.weekday)); // -1: a stored day outside 1-5
    connect(m_weekday, &QComboBox::activated, this,
            [this](int index) { m_form.weekday = m_weekday->itemData(index).toLongLong(); });
    dateRow->addWidget(m_weekday);
    dateRow->addStretch(1);
    layout->addLayout(dateRow);
    layout->addWidget(scheduleEditorCaption(
        joinedParts({QStringLiteral("Monday–Friday"), project ? project->timezone : QString(),
                     QStringLiteral("Weekend dates move to Monday.")}),
        this));

    layout->addWidget(ui::divider(this));
    layout->addWidget(
        ui::styledLabel(QStringLiteral("Bring suggestions into"), ui::TextStyle::Headline, this));
    auto *scroll = new QScrollArea(this);
    ui::leaveFocusToControls(*scroll);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto *targetsBox = new QWidget(scroll);
    m_targets = new QHBoxLayout(targetsBox);
    m_targets->setContentsMargins(0, 0, 0, 0);
    // One box for each collection in the snapshot at opening; collections added later do not
    // appear. A target in the form whose collection is not in the snapshot gets no box.
    for (const Collection &collection : model.snapshot().collections) {
        auto *box = new QCheckBox(targetsBox);
        box->setText(ui::asWritten(collection.name)); // a check box takes Alt+D from "R&D"
        box->setObjectName(QStringLiteral("target:") + collection.id);
        box->setChecked(m_form.targets.contains(collection.id));
        // Copied for the lambda, because collection refers into a snapshot that may be replaced
        // while the sheet is open.
        const QString id = collection.id;
        connect(box, &QCheckBox::toggled, this, [this, id](bool on) { m_form.setTarget(id, on); });
        m_targets->addWidget(box);
    }
    m_targets->addStretch(1);
    scroll->setWidget(targetsBox);
    // Measured after the boxes are added, since the hint depends on them. With the height fixed
    // and the vertical bar off, a long row of collections scrolls sideways only.
    scroll->setFixedHeight(targetsBox->sizeHint().height() + 18);
    layout->addWidget(scroll);
    layout->addWidget(scheduleEditorCaption(
        QStringLiteral(
            "Leave unchecked for general maintenance. Select collections when this task should bring in "
            "suggestions."),
        this));

    // Added to the outer layout and not to the form, so an error stays in sight however far the
    // form is scrolled.
    m_error = new InlineError(this);
    m_error->setContentsMargins(26, 0, 26, 0);
    outer->addWidget(m_error);

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(26, 0, 26, 0);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    // Keeps Return from pressing Cancel while it has the focus, which would close the sheet.
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    m_progress = new QProgressBar(this);
    // Equal limits of 0 make the bar show ongoing activity rather than a share of work done.
    m_progress->setRange(0, 0);
    m_progress->setFixedWidth(60);
    m_progress->setTextVisible(false);
    m_progress->hide();
    buttons->addWidget(m_progress);
    m_save = new QPushButton(QStringLiteral("Save task"), this);
    connect(m_save, &QPushButton::clicked, this, &ScheduleEditor::save);
    buttons->addWidget(m_save);
    outer->addLayout(buttons);
    ui::bindReturn(*this, *m_title, *m_save);
    ui::bindReturn(*this, *m_time, *m_save);

    // m_members is still empty here, so the box first offers only what runWithChoices gives for
    // the current assignment. It is usable before the member list arrives, and stays like this if
    // loading fails.
    fillRunWith();
    updateControls();
    // Its wrapped captions take their height from the sheet's width: laid out at the width they hint at,
    // the sheet came up too short and its rows ran into each other.
    ui::fitHeightToWidth(*this);
    // Started last: the coroutine runs at once up to its first wait, and both its outcomes touch
    // widgets that have to exist.
    detach(loadMembers(), "loading the members of the schedule editor");
}

std::optional<QString> ScheduleEditor::error() const {
    return m_error->text();
}

void ScheduleEditor::setError(const QString &message) {
    m_error->setText(message);
    // The message is a row of its own: the sheet grows by it rather than squeezing the rows above together.
    ui::fitHeightToWidth(*this);
}

// Runs at opening and again when the members arrive. The selection is restored by value because
// the same member may sit at another index in the new list; if the value is not found, nothing is
// selected and the form is left alone.
void ScheduleEditor::fillRunWith() {
    m_runWith->clear();
    for (const RunWithChoice &choice : runWithChoices(m_members, m_form.assignedMemberId))
        m_runWith->addItem(choice.label, choice.value);
    m_runWith->setCurrentIndex(m_runWith->findData(m_form.assignedMemberId));
}

// "weekly" gives the label "Starting" with the weekday box shown, "daily" gives "Starting" without
// it, and "once" gives "Date" without it. A hidden weekday keeps its value in the form, so
// switching back to weekly shows it again.
void ScheduleEditor::updateControls() {
    const bool once = m_form.recurrence == QLatin1String("once");
    m_dateLabel->setText(once ? QStringLiteral("Date") : QStringLiteral("Starting"));
    const bool weekly = m_form.recurrence == QLatin1String("weekly");
    m_onLabel->setVisible(weekly);
    m_weekday->setVisible(weekly);
    m_save->setText(m_saving ? QStringLiteral("Saving…") : QStringLiteral("Save task"));
    // Save waits for its request with the keyboard on it; Cancel still closes, the save going on.
    ui::setBusy(*m_save, m_saving, QStringLiteral("Saving the task\u2026"));
    // Stays enabled during a save even if the title is emptied meanwhile, because Qt moves the
    // focus away from a widget that gets disabled. A second press is stopped by the m_saving check
    // in save.
    m_save->setEnabled(m_saving || m_form.canSave());
    m_progress->setVisible(m_saving);
}

QCoro::Task<void> ScheduleEditor::loadMembers() {
    // Taken before the first wait, while this is certainly alive. After the wait, members may be
    // touched only once self has been checked.
    const QPointer<ScheduleEditor> self(this);
    const std::optional<Project> project = m_model ? m_model->project() : std::nullopt;
    if (!project)
        co_return;
    const QString projectID = project->id;
    try {
        QCoro::Task<TeamMemberList> loading = callAndDecode<TeamMemberList>(
            m_model->client(), "team.list", scheduleEditorMembersParams(projectID));
        const TeamMemberList list = co_await std::move(loading);
        if (!self)
            co_return;
        // Filters with the project id read before the call, so switching projects during the wait
        // does not mix one project's reply with another's id.
        m_members = projectMembers(list.members, projectID);
        fillRunWith();
    } catch (const CoreError &failure) {
        if (self)
            setError(failure.message());
    }
}

void ScheduleEditor::save() {
    if (m_saving || !m_form.canSave() || !m_model)
        return;
    const std::optional<Project> project = m_model->project();
    if (!project)
        return;
    // Set before send is started, since send runs at once up to its first wait. If it failed
    // straight away and cleared the flag, setting it afterwards would leave the sheet saving for
    // good.
    m_saving = true;
    updateControls();
    // The parameters are built from the form at this moment, so what is typed while the request
    // runs is not part of this save.
    detach(send(this, m_model, scheduleSaveParams(m_form, project->id, m_request.schedule)),
           "saving a scheduled task");
}

// Static: a save goes on after Cancel, and its refresh still runs.
QCoro::Task<void> ScheduleEditor::send(QPointer<ScheduleEditor> self, QPointer<AppModel> model,
                                       QJsonObject params) {
    if (!model)
        co_return;
    try {
        QCoro::Task<QByteArray> call =
            model->client().call(QStringLiteral("schedule.save"), std::move(params));
        // The reply is not read: a call that returns without throwing counts as saved, and the
        // stored task is fetched by the refresh below.
        co_await std::move(call);
    } catch (const CoreError &failure) {
        if (self) {
            self->setError(failure.message());
            // Cleared before updateControls, which reads it to bring back the Save button and hide
            // the progress bar. The sheet stays open with the input intact, so the person can try
            // again.
            self->m_saving = false;
            self->updateControls();
        }
        co_return;
    }
    if (self)
        self->accept();
    // Detached, so the refresh goes on by itself after the sheet has closed. It brings the saved
    // task into the snapshot that the other views read.
    if (model)
        detach(model->refresh(), "refreshing after a scheduled task was saved");
    // accept() closes the sheet, but its deletion waits for the event loop, so self can still be
    // set here. If it was deleted during the call, there is nothing left to reset.
    if (self) {
        self->m_saving = false;
        self->updateControls();
    }
}

} // namespace kelm
