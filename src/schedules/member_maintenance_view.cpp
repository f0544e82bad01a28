/*
 * Builds the dialog for one member's loops and keeps it in step with the app model. The list is
 * derived from the snapshot in reload, at opening and on each snapshot change; rows the list
 * inserts then get their controls from makeControls through the delegate. Pressing a schedule row,
 * or choosing from the assign menu, opens a ScheduleEditor over the dialog. The pause switch takes
 * its own path: setPaused marks it busy, sendPause makes the call and refreshes the team, and
 * showPaused puts the stored value back on the switch.
 */
#include "schedules/member_maintenance_view.h"

#include "core/core_calling.h"
#include "core/core_error.h"
#include "core/failure_text.h"
#include "model/text_parts.h"
#include "platform/detached_task.h"
#include "schedules/loop_row_delegate.h"
#include "schedules/maintenance_run_controls.h"
#include "schedules/schedule_editor.h"
#include "state/app_model.h"
#include "team/model/team_model.h"
#include "ui/keys/return_key.h"
#include "ui/lists/heading_rows.h"
#include "ui/lists/row_opening.h"
#include "ui/sheets/busy_area.h"
#include "ui/text/as_written.h"
#include "ui/text/elided_label.h"
#include "ui/text/inline_error.h"
#include "ui/text/menu_text.h"
#include "ui/text/ui_style.h"
#include "ui/widgets/switch_button.h"

#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

namespace kelm {

namespace {

QJsonObject memberPauseParams(const QString &memberID, bool paused) {
    return {{QStringLiteral("memberId"), memberID}, {QStringLiteral("paused"), paused}};
}

} // namespace

MemberMaintenanceView::MemberMaintenanceView(AppModel &model, TeamMember member, QWidget *parent)
    : QDialog(parent)
    , m_model(&model)
    , m_member(std::move(member))
    , m_list(new MaintenanceListModel(this))
    , m_runState(new MaintenanceRunState(this)) {
    setWindowModality(Qt::WindowModal);
    setWindowTitle(joinedParts({m_member.name, QStringLiteral("Loops")}));
    setFixedSize(720, 580);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(16);

    auto *header = new QHBoxLayout;
    // A long member name ends in "…" before the Done button rather than being cut through.
    auto *title = new ui::ElidedLabel(joinedParts({m_member.name, QStringLiteral("Loops")}), this);
    title->setTextFormat(Qt::PlainText);
    title->setFont(ui::font(ui::TextStyle::Title2, title->font()));
    header->addWidget(title, 1);
    header->addStretch(1);
    auto *done = new QPushButton(QStringLiteral("Done"), this);
    // Qt makes push buttons in a dialog auto-default, so without this Return could press Done and
    // close the dialog.
    done->setAutoDefault(false);
    connect(done, &QPushButton::clicked, this, &QDialog::reject);
    header->addWidget(done);
    ui::focusReturn(*this);
    layout->addLayout(header);

    m_pause = new SwitchButton(QStringLiteral("Pause automatic loops"), this);
    connect(m_pause, &SwitchButton::clicked, this, [this](bool on) { setPaused(on); });
    layout->addWidget(m_pause, 0, Qt::AlignLeft);
    layout->addWidget(ui::styledLabel(
        QStringLiteral("Queued work waits while this member is busy. Pausing prevents new automatic starts; "
                       "use Stop to end a running session."),
        ui::TextStyle::Caption, this, true));
    m_error = new InlineError(this);
    layout->addWidget(m_error);

    m_view = new QListView(this);
    m_view->setModel(m_list);
    m_delegate = new LoopRowDelegate(
        m_list, [this](const MaintenanceRow &row, QWidget *parent) { return makeControls(row, parent); },
        m_view);
    m_view->setItemDelegate(m_delegate);
    // Rows differ in height. With uniform sizes the view would apply the first row's height to
    // them all.
    m_view->setUniformItemSizes(false);
    m_view->setMouseTracking(true);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_view->setAccessibleName(QStringLiteral("Member loops"));
    ui::onRowOpened(*m_view, [this](const QModelIndex &index) { activateRow(index.row()); });
    ui::homeAndEndStepOverHeadings(*m_view);
    // Runs and the assign menu carry controls of their own, made when their row comes.
    connect(m_list, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex &, int first, int last) {
                // Both ends of the range are inclusive. The connection has to exist before the
                // first reload() below, or the rows of that first fill would get no controls. It
                // also relies on the list announcing insertions: a model reset does not emit
                // rowsInserted.
                for (int row = first; row <= last; ++row) {
                    if (LoopRowDelegate::hasControls(m_list->row(row)))
                        m_view->openPersistentEditor(m_list->index(row));
                }
            });
    connect(m_runState, &MaintenanceRunState::changed, this, [this](const QString &id) {
        // The signal names a run and not a row, so the rows are searched for it. Only the matching
        // row is measured again, as its controls may now need another height.
        for (int row = 0; row < m_list->rowCount(); ++row) {
            if (m_list->row(row).kind == MaintenanceRow::Kind::Run && m_list->row(row).id == id)
                m_delegate->remeasure(m_list->index(row));
        }
    });
    layout->addWidget(m_view, 1);

    connect(&model, &AppModel::snapshotChanged, this, &MemberMaintenanceView::reload);
    connect(&model.team(), &TeamModel::membersChanged, this, &MemberMaintenanceView::showPaused);
    // Filled last, since both calls use the view, the delegate and the switch made above.
    reload();
    showPaused();
}

// Looks the member up by id on each call and returns a copy, so the result stays valid when the
// team's list is replaced. The fallback still holds the values from opening, including its paused
// setting.
TeamMember MemberMaintenanceView::current() const {
    if (m_model) {
        for (const TeamMember &candidate : m_model->team().members()) {
            if (candidate.id == m_member.id)
                return candidate;
        }
    }
    return m_member;
}

std::optional<QString> MemberMaintenanceView::error() const {
    return m_error->text();
}

// For member "a", schedules assigned to "a", to "b" and to nobody give the last two, so one that
// belongs to another member is offered as well. The list is empty once the model is gone.
QList<ScheduledTask> MemberMaintenanceView::assignable() const {
    QList<ScheduledTask> schedules;
    if (!m_model)
        return schedules;
    for (const ScheduledTask &schedule : m_model->snapshot().schedules) {
        if (schedule.assignedMemberId != m_member.id)
            schedules.append(schedule);
    }
    return schedules;
}

void MemberMaintenanceView::reload() {
    if (!m_model)
        return;
    const Snapshot &snapshot = m_model->snapshot();
    m_list->setRows(
        memberLoopRows(m_member.id, snapshot.schedules, snapshot.occurrences, currentTime(), &m_labels));
    // A run whose record changed shows the new one; its acting flag and error stay in the run state.
    for (int row = 0; row < m_list->rowCount(); ++row) {
        const MaintenanceRow &shown = m_list->row(row);
        if (shown.kind != MaintenanceRow::Kind::Run)
            continue;
        // indexWidget is null for a row without an open editor, and the cast then gives null too;
        // such a run is left as it is.
        auto *controls = qobject_cast<MaintenanceRunControls *>(m_view->indexWidget(m_list->index(row)));
        for (const Occurrence &occurrence : snapshot.occurrences) {
            if (controls && occurrence.id == shown.id) {
                controls->setOccurrence(occurrence);
                m_delegate->remeasure(m_list->index(row));
                break;
            }
        }
    }
}

void MemberMaintenanceView::showPaused() {
    ui::showStored(*m_pause, current().maintenancePaused.value_or(false));
}

// Called by the delegate for a row that needs controls. The result belongs to the given parent.
// Null comes back when the model is gone or when the snapshot no longer holds the run the row
// names.
QWidget *MemberMaintenanceView::makeControls(const MaintenanceRow &row, QWidget *parent) {
    if (!m_model)
        return nullptr;
    if (row.kind == MaintenanceRow::Kind::Assign) {
        // A push button keeps room for its menu arrow beside its text; a tool button draws it over the text.
        auto *assign = new QPushButton(QStringLiteral("Assign scheduled task"), parent);
        assign->setAutoDefault(false);
        auto *menu = new QMenu(assign);
        // Filled when it opens, so it offers the schedules of the snapshot at that moment.
        connect(menu, &QMenu::aboutToShow, this, [this, menu] {
            // clear() deletes the actions the menu owns and their connections with them, so
            // opening the menu again does not pile up entries.
            menu->clear();
            connect(menu->addAction(QStringLiteral("New scheduled task…")), &QAction::triggered, this,
                    [this] { openEditor(ScheduleRequest::make(std::nullopt, std::nullopt, m_member.id)); });
            for (const ScheduledTask &schedule : assignable()) {
                // The schedule is captured by value: assignable() returns a temporary list, and
                // the snapshot may change before the action is triggered.
                connect(ui::addMenuItem(*menu, {schedule.title}), &QAction::triggered, this,
                        [this, schedule] {
                            openEditor(ScheduleRequest::make(schedule, std::nullopt, m_member.id));
                        });
            }
        });
        assign->setMenu(menu);
        auto *box = new QWidget(parent);
        // From here to the end of the block, row is this layout and hides the parameter of the
        // same name.
        auto *row = new QHBoxLayout(box);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(assign);
        row->addStretch(1);
        return box;
    }
    for (const Occurrence &occurrence : m_model->snapshot().occurrences) {
        if (occurrence.id == row.id) {
            auto *controls = new MaintenanceRunControls(
                *m_model, *m_runState, occurrence, [this] { close(); }, parent);
            controls->setAutoFillBackground(false);
            return controls;
        }
    }
    return nullptr;
}

void MemberMaintenanceView::activateRow(int row) {
    // An invalid index has row -1 and stops here. Headings, runs and the assign row are turned
    // away by the kind check below, so only a schedule row opens anything.
    if (!m_model || row < 0 || row >= m_list->rowCount())
        return;
    const MaintenanceRow &picked = m_list->row(row);
    if (picked.kind != MaintenanceRow::Kind::Schedule)
        return;
    for (const ScheduledTask &schedule : m_model->snapshot().schedules) {
        if (schedule.id == picked.id) {
            // The editor keeps the schedule's own assignment.
            openEditor(ScheduleRequest::make(schedule));
            return;
        }
    }
}

void MemberMaintenanceView::openEditor(ScheduleRequest request) {
    if (!m_model)
        return;
    // open() returns at once. The editor deletes itself on close, so no pointer to it is kept; as
    // a child it also goes if this dialog is destroyed first.
    auto *editor = new ScheduleEditor(*m_model, std::move(request), this);
    editor->open();
}

void MemberMaintenanceView::setPaused(bool paused) {
    // The switch waits for the change, keeping the keyboard and the state chosen, until the refreshed list
    // says what is stored.
    if (ui::isBusy(m_pause))
        return;
    ui::setBusy(*m_pause, true, QStringLiteral("Saving the loops setting\u2026"));
    // The pointers are weak and the id is a copy, so the request can outlive the dialog. A second
    // press while it runs is dropped by the busy check above.
    detach(sendPause(this, m_model, m_member.id, paused), "pausing a member's loops");
}

// Static, so that nothing reaches the dialog except through self, which is checked again after
// each wait because the dialog may be gone by then.
QCoro::Task<void> MemberMaintenanceView::sendPause(QPointer<MemberMaintenanceView> self,
                                                   QPointer<AppModel> model, QString memberID, bool paused) {
    if (!model)
        co_return;
    try {
        QCoro::Task<QByteArray> call = model->team().client().call(QStringLiteral("team.maintenance.pause"),
                                                                   memberPauseParams(memberID, paused));
        const QByteArray reply = co_await std::move(call);
        // The reply is only checked for being a JSON object or array. Its content is not read,
        // since the new setting comes from the team refresh below.
        QJsonParseError parseError;
        const QJsonDocument document = QJsonDocument::fromJson(reply, &parseError);
        if (parseError.error != QJsonParseError::NoError)
            throw CoreError(parseError.errorString());
        if (!document.isObject() && !document.isArray())
            throw CoreError(QStringLiteral("Kelm returned an invalid response."));
    } catch (const std::exception &failure) {
        if (self) {
            // Puts the switch back to what the team model holds. If it was off and the request to
            // turn it on failed, it shows off again beside the error.
            self->m_error->setText(failureText(failure));
            ui::setBusy(*self->m_pause, false);
            self->showPaused();
        }
        co_return;
    }
    if (model) {
        // The refresh is awaited before the switch is released. Released earlier, showPaused would
        // read the old record and flip the switch back for a moment.
        QCoro::Task<void> refreshing = model->team().refresh();
        co_await std::move(refreshing);
    }
    if (self) {
        ui::setBusy(*self->m_pause, false);
        self->showPaused();
    }
}

} // namespace kelm
