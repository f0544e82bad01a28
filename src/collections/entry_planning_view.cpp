/*
 * Lets a person edit one entry's milestone flag and target day, and sends both in one request. The
 * constructor copies the entry into the switches and the calendar, and from then on m_target holds
 * the chosen moment while the target switch decides whether it counts. Saving checks the day,
 * marks the sheet busy and starts a coroutine, which closes the sheet once the model has
 * refreshed, or shows the error and leaves the sheet open for another try.
 */
#include "collections/entry_planning_view.h"

#include "core/core_calling.h"
#include "core/failure_text.h"
#include "model/planning_date.h"
#include "platform/detached_task.h"
#include "state/app_model.h"
#include "ui/keys/return_key.h"
#include "ui/sheets/busy_area.h"
#include "ui/text/inline_error.h"
#include "ui/text/ui_style.h"
#include "ui/text/wrapping_label.h"
#include "ui/widgets/switch_button.h"

#include <QCalendarWidget>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

namespace kelm {

// The entry is copied in, so a refresh of the model while the sheet is open changes nothing here.
// An invalid time zone falls back to UTC, because every conversion between day and moment below
// needs a working zone.
EntryPlanningView::EntryPlanningView(AppModel &model, Entry entry, bool markAsMilestone, QWidget *parent,
                                     QTimeZone timeZone)
    : QDialog(parent)
    , m_model(&model)
    , m_entry(std::move(entry))
    , m_zone(timeZone.isValid() ? std::move(timeZone) : QTimeZone::utc())
    , m_milestone(new SwitchButton(QStringLiteral("Milestone"), this))
    , m_hasTarget(new SwitchButton(QStringLiteral("Target date"), this))
    , m_picker(new QCalendarWidget(this))
    , m_noTarget(new QLabel(QStringLiteral("No target date. You can set one later."), this))
    , m_errorView(new InlineError(this))
    , m_buttons(new QWidget(this))
    , m_cancel(new QPushButton(QStringLiteral("Cancel"), m_buttons))
    , m_save(new QPushButton(QStringLiteral("Save"), m_buttons)) {
    ui::focusReturn(*this);
    setWindowTitle(QStringLiteral("Plan entry"));
    setFixedWidth(450);

    // What the entry holds when the sheet opens; a target that is not a real day leaves the switch on
    // with the picker at today, and saving sends the day picked.
    m_milestone->setCheckable(true);
    m_milestone->setChecked(markAsMilestone || m_entry.isMilestone());
    m_hasTarget->setCheckable(true);
    m_hasTarget->setChecked(m_entry.targetDate.has_value());
    m_target = PlanningDate::date(m_entry.targetDate, m_zone).value_or(QDateTime::currentDateTime());

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(16);

    // At most three lines, a longer title ending in "…" rather than cut through its last line.
    auto *title = new ui::WrappingLabel(m_entry.title, this);
    title->setObjectName(QStringLiteral("planningTitle"));
    title->setFont(ui::font(ui::TextStyle::Title2, title->font()));
    title->setMaximumLines(3);
    layout->addWidget(title);

    m_milestone->setObjectName(QStringLiteral("milestoneSwitch"));
    m_hasTarget->setObjectName(QStringLiteral("targetSwitch"));
    layout->addWidget(m_milestone);
    layout->addWidget(m_hasTarget);

    m_picker->setObjectName(QStringLiteral("targetPicker"));
    m_picker->setAccessibleName(QStringLiteral("Target date"));
    // The calendar's own parts come unnamed: the month arrows show only an arrow, the days a grid.
    for (const auto &[part, name] :
         {std::pair{"qt_calendar_prevmonth", "Previous month"},
          std::pair{"qt_calendar_nextmonth", "Next month"}, std::pair{"qt_calendar_calendarview", "Days"}}) {
        if (QWidget *found = m_picker->findChild<QWidget *>(QLatin1String(part)))
            found->setAccessibleName(QString::fromLatin1(name));
    }
    m_picker->setGridVisible(false);
    m_picker->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    // Set before selectionChanged is connected, so opening the sheet leaves m_target as read
    // above; only a later pick replaces it.
    m_picker->setSelectedDate(m_target.toTimeZone(m_zone).date());
    m_picker->setGraphicsEffect(new QGraphicsOpacityEffect(m_picker));
    // Noon keeps the moment well inside its day: midnight can be missing where clocks go forward.
    // Picking 9 March gives 12:00 on 9 March in m_zone, which targetDay() turns back into 9 March.
    connect(m_picker, &QCalendarWidget::selectionChanged, this,
            [this] { m_target = QDateTime(m_picker->selectedDate(), QTime(12, 0), m_zone); });
    layout->addWidget(m_picker);

    m_noTarget->setFont(ui::font(ui::TextStyle::Caption, m_noTarget->font()));
    ui::makeSecondary(m_noTarget);
    layout->addWidget(m_noTarget);

    auto *explanation =
        new QLabel(QStringLiteral("A target is your intended delivery date. It does not change the task "
                                  "boundary, priority, daily start allowance or forecast."),
                   this);
    explanation->setWordWrap(true);
    explanation->setFont(ui::font(ui::TextStyle::Callout, explanation->font()));
    ui::makeSecondary(explanation);
    layout->addWidget(explanation);

    layout->addWidget(m_errorView);

    auto *row = new QHBoxLayout(m_buttons);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_cancel);
    row->addStretch(1);
    row->addWidget(m_save);
    layout->addWidget(m_buttons);
    // Push buttons in a QDialog are auto-default, so without this Return could press Cancel while
    // it has the focus.
    m_cancel->setAutoDefault(false);
    ui::returnPresses(*this, *m_save);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_save, &QPushButton::clicked, this, &EntryPlanningView::save);
    connect(m_hasTarget, &QAbstractButton::toggled, this, &EntryPlanningView::syncPicker);
    // The switch was set before toggled was connected, so the starting state has to be applied by
    // hand.
    syncPicker();
}

bool EntryPlanningView::milestone() const {
    return m_milestone->isChecked();
}

bool EntryPlanningView::hasTarget() const {
    return m_hasTarget->isChecked();
}

QString EntryPlanningView::targetDay() const {
    return PlanningDate::string(m_target, m_zone);
}

// Switching the target off only dims and disables the calendar; m_target stays, so switching it on
// again brings back the same day.
void EntryPlanningView::syncPicker() {
    const bool on = hasTarget();
    m_picker->setEnabled(on);
    if (auto *effect = qobject_cast<QGraphicsOpacityEffect *>(m_picker->graphicsEffect()))
        effect->setOpacity(on ? 1.0 : 0.45);
    m_noTarget->setVisible(!on);
}

// Both values go out each time, changed or not. The revision is the one the entry had when the
// sheet opened: opened at revision 7, a second try after an error still sends 7.
QJsonObject EntryPlanningView::planningParams(const Entry &entry, bool milestone,
                                              const std::optional<QString> &target) {
    QJsonObject params;
    params.insert(QStringLiteral("id"), entry.id);
    params.insert(QStringLiteral("expectedRevision"), entry.revision);
    params.insert(QStringLiteral("milestone"), milestone);
    params.insert(QStringLiteral("targetDate"), target ? QJsonValue(*target) : QJsonValue(QJsonValue::Null));
    return params;
}

void EntryPlanningView::save() {
    // A second call while one is under way would send the same change twice; m_model is null once
    // the model has been destroyed.
    if (m_saving || !m_model)
        return;
    std::optional<QString> target;
    // With the switch off, target stays empty and planningParams() turns it into null, whatever
    // day the calendar shows.
    if (hasTarget()) {
        target = targetDay();
        // Only a real calendar day leaves the sheet.
        if (!PlanningDate::date(target, m_zone)) {
            setError(QStringLiteral("Choose a target day on the calendar."));
            return;
        }
    }
    setSaving(true);
    detach(send(planningParams(m_entry, milestone(), target)), "Saving an entry's plan");
}

// The parameters are taken by value because the coroutine outlives the statement in save() that
// built them; a reference would dangle after the first suspension.
QCoro::Task<void> EntryPlanningView::send(QJsonObject params) {
    // Taken before the first co_await: the sheet or the model may be destroyed during either wait,
    // so after each one the guarded pointer is checked before a member is touched.
    const QPointer<EntryPlanningView> self(this);
    const QPointer<AppModel> model = m_model;
    try {
        co_await model->client().call(QStringLiteral("entry.planning"), params);
    } catch (const std::exception &error) {
        // The sheet stays open with its switches and day as they were, and its buttons come back,
        // so Save can be pressed again.
        if (self) {
            setError(failureText(error));
            setSaving(false);
        }
        co_return;
    }
    // The entry has been changed by now, so the model refreshes even when the sheet is already
    // gone. Waiting for it before accept() means the sheet closes on refreshed data.
    if (model)
        co_await model->refresh();
    if (!self)
        co_return;
    setSaving(false);
    accept();
}

// m_saving and the look of the buttons change together here; save() relies on the flag to turn
// away a second call.
void EntryPlanningView::setSaving(bool saving) {
    m_saving = saving;
    // The buttons wait for the save with the keyboard where it is.
    ui::setBusy(*m_buttons, saving, QStringLiteral("Saving the plan\u2026"));
}

void EntryPlanningView::setError(std::optional<QString> error) {
    m_error = std::move(error);
    m_errorView->setText(m_error);
}

} // namespace kelm
