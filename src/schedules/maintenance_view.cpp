/*
 * Puts together the Loops screen: a header, three mode segments, and a stack that shows either the
 * row list or one of three empty pages. Mode changes meet in setMode; they, snapshot changes and
 * member changes end in reload, which builds the rows for the current mode, hands them to the list
 * model and picks the page. Opening a row goes the other way, from its id back to the record in
 * the snapshot and on to a detail or an editor.
 */
#include "schedules/maintenance_view.h"

#include "platform/icons.h"
#include "schedules/maintenance_list_model.h"
#include "schedules/maintenance_row_delegate.h"
#include "schedules/maintenance_run_controls.h"
#include "schedules/occurrence_detail.h"
#include "schedules/schedule_editor.h"
#include "state/app_model.h"
#include "team/model/team_model.h"
#include "ui/lists/heading_rows.h"
#include "ui/lists/row_opening.h"
#include "ui/lists/scroll_anchor.h"
#include "ui/sheets/stacked_page.h"
#include "ui/text/line_first_label.h"
#include "ui/text/ui_style.h"
#include "ui/widgets/empty_state.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace kelm {

namespace {

// The view is the connection's context, so the click handler is dropped if the view goes first.
QWidget *maintenanceViewSchedulesButton(MaintenanceView *view) {
    auto *button = new QPushButton(QStringLiteral("View schedules"));
    button->setFlat(true);
    QObject::connect(button, &QPushButton::clicked, view,
                     [view] { view->setMode(MaintenanceMode::Schedules); });
    return button;
}

} // namespace

// The order matters: the segments get their initial check before idToggled is connected, so that
// check does not call setMode while the list view and the pages do not exist yet. reload comes
// last because it shows one of those pages.
MaintenanceView::MaintenanceView(AppModel &model, QWidget *parent)
    : QWidget(parent)
    , m_model(&model)
    , m_list(new MaintenanceListModel(this))
    , m_runState(new MaintenanceRunState(this)) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(24, 24, 24, 24);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(5);
    auto *title = new QLabel(QStringLiteral("Loops"), this);
    QFont titleFont = title->font();
    // Scales from the label's own size: 13 points become 25, and 10 become about 19.2.
    titleFont.setPointSizeF(titleFont.pointSizeF() * 25.0 / 13.0);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    titles->addWidget(title);
    titles->addWidget(
        ui::subtitleLabel(QStringLiteral("Scheduled tasks and automations."), ui::TextStyle::Body, this));
    header->addLayout(titles);
    header->addStretch(1);
    auto *create =
        new QPushButton(Icons::icon(QStringLiteral("plus")), QStringLiteral("New scheduled task"), this);
    create->setDefault(false);
    create->setAutoDefault(false);
    connect(create, &QPushButton::clicked, this, &MaintenanceView::openNewSchedule);
    header->addWidget(create);
    layout->addLayout(header);

    auto *modeRow = new QHBoxLayout;
    modeRow->setContentsMargins(24, 0, 24, 18);
    auto *segments = new QWidget(this);
    segments->setAccessibleName(QStringLiteral("Loops view"));
    segments->setFixedWidth(320);
    auto *segmentLayout = new QHBoxLayout(segments);
    segmentLayout->setContentsMargins(0, 0, 0, 0);
    segmentLayout->setSpacing(0);
    m_modes = new QButtonGroup(this);
    // The first label differs from its mode: "Timeline" stands for Ready. The mode's number serves
    // as the button id, and setMode and the toggle handler convert between the two.
    const std::pair<const char *, MaintenanceMode> modes[] = {{"Timeline", MaintenanceMode::Ready},
                                                              {"Schedules", MaintenanceMode::Schedules},
                                                              {"History", MaintenanceMode::History}};
    for (const auto &[label, mode] : modes) {
        auto *button = new QPushButton(QString::fromLatin1(label), segments);
        button->setCheckable(true);
        button->setAutoDefault(false);
        button->setChecked(mode == m_mode);
        m_modes->addButton(button, int(mode));
        segmentLayout->addWidget(button);
    }
    // The list follows the segment checked, not only one clicked: a screen reader toggles a segment without a
    // click.
    connect(m_modes, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        // Choosing another segment toggles two buttons, and the one going off is passed over.
        if (checked)
            setMode(MaintenanceMode(id));
    });
    modeRow->addWidget(segments);
    modeRow->addStretch(1);
    auto *calendar = new QLabel(this);
    calendar->setPixmap(Icons::icon(QStringLiteral("calendar")).pixmap(14, 14));
    modeRow->addWidget(calendar);
    modeRow->addWidget(ui::styledLabel(QStringLiteral("Monday–Friday"), ui::TextStyle::Caption, this, true));
    layout->addLayout(modeRow);
    layout->addWidget(ui::divider(this));

    m_stack = new QStackedWidget(this);
    m_view = new QListView(m_stack);
    m_view->setModel(m_list);
    // The delegate reads records by row number, so it must get the very model the view shows; a
    // sorting or filtering proxy between them would make the numbers disagree. The view does not
    // own its delegate, so the parent given here is what frees it.
    m_view->setItemDelegate(new MaintenanceRowDelegate(m_list, m_view));
    // Section headings and rows with a run-with line differ in height from the others, so one size
    // hint cannot serve for the whole list.
    m_view->setUniformItemSizes(false);
    m_view->setMouseTracking(true);
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The list is what the chosen segment names.
    m_view->setAccessibleName(m_modes->button(int(m_mode))->text());
    ui::onRowOpened(*m_view, [this](const QModelIndex &index) { activateRow(index.row()); });
    ui::homeAndEndStepOverHeadings(*m_view);
    // A loop falling due puts "Due work" above the rows the pointer rests on.
    ui::keepRowsStill(*m_view);
    m_stack->addWidget(m_view);

    auto *emptyCreate = new QPushButton(QStringLiteral("New scheduled task"));
    emptyCreate->setDefault(true);
    connect(emptyCreate, &QPushButton::clicked, this, &MaintenanceView::openNewSchedule);
    m_noSchedules = new EmptyState(
        QStringLiteral("calendar.badge.plus"), QStringLiteral("Make regular work visible"),
        QStringLiteral("Add documentation checks, dependency reviews, or collection intake tasks."),
        emptyCreate, m_stack);
    const QString awake =
        QStringLiteral("Assigned work runs automatically while Kelm is open and your computer is awake.");
    m_noHistory = new EmptyState(QStringLiteral("checkmark.circle"), QStringLiteral("No completed runs yet"),
                                 awake, maintenanceViewSchedulesButton(this), m_stack);
    m_upToDate = new EmptyState(QStringLiteral("calendar.badge.clock"), QStringLiteral("You’re up to date"),
                                awake, maintenanceViewSchedulesButton(this), m_stack);
    m_stack->addWidget(m_noSchedules);
    m_stack->addWidget(m_noHistory);
    m_stack->addWidget(m_upToDate);
    layout->addWidget(m_stack, 1);

    connect(&model, &AppModel::snapshotChanged, this, &MaintenanceView::reload);
    // Member names are part of the rows' text, so a change of members can reword them even when
    // the snapshot stays the same.
    connect(&model.team(), &TeamModel::membersChanged, this, &MaintenanceView::reload);
    reload();
}

// Serves the segments and other callers, such as the "View schedules" buttons. From such a caller,
// setChecked emits the toggle at once, and the nested setMode stores the mode and reloads; back in
// the outer call the modes are equal and it returns, so the rows are built once. From a segment,
// the button is already checked and this call does the work itself.
void MaintenanceView::setMode(MaintenanceMode mode) {
    if (QAbstractButton *button = m_modes->button(int(mode)))
        button->setChecked(true);
    if (m_mode == mode)
        return;
    m_mode = mode;
    if (QAbstractButton *button = m_modes->button(int(mode)))
        m_view->setAccessibleName(button->text());
    reload();
}

void MaintenanceView::reload() {
    if (!m_model)
        return;
    const Snapshot &snapshot = m_model->snapshot();
    QList<MaintenanceRow> rows = maintenanceRows(m_mode, snapshot.schedules, snapshot.occurrences,
                                                 m_model->team().members(), currentTime(), &m_labels);
    // Both scans must come before setRows, which takes the rows over and leaves this list with
    // unspecified contents.
    const bool hasOccurrences = std::any_of(rows.begin(), rows.end(), [](const MaintenanceRow &row) {
        return row.kind == MaintenanceRow::Kind::Occurrence;
    });
    const bool hasUpcoming = std::any_of(rows.begin(), rows.end(), [](const MaintenanceRow &row) {
        return row.kind == MaintenanceRow::Kind::Upcoming;
    });
    m_content = maintenanceContent(m_mode, !snapshot.schedules.isEmpty(), hasOccurrences, hasUpcoming);
    // Done even when an empty page follows, so the hidden list does not keep the previous mode's
    // rows.
    m_list->setRows(std::move(rows));
    switch (m_content) {
    case MaintenanceContent::ScheduleList:
    case MaintenanceContent::Timeline:
        ui::showPage(*m_stack, *m_view);
        break;
    case MaintenanceContent::NoSchedules:
        ui::showPage(*m_stack, *m_noSchedules);
        break;
    case MaintenanceContent::NoHistory:
        ui::showPage(*m_stack, *m_noHistory);
        break;
    case MaintenanceContent::UpToDate:
        ui::showPage(*m_stack, *m_upToDate);
        break;
    }
}

void MaintenanceView::openNewSchedule() {
    if (!m_model)
        return;
    auto *editor = new ScheduleEditor(*m_model, ScheduleRequest::make(std::nullopt), window());
    editor->open();
}

// A row holds texts for display, so the record is looked up by id in the current snapshot, and one
// that has gone opens nothing. Occurrences open their detail and headings do nothing, while
// upcoming and schedule rows both fall through to the schedule search and open the same editor.
void MaintenanceView::activateRow(int row) {
    if (!m_model || row < 0 || row >= m_list->rowCount())
        return;
    const MaintenanceRow &picked = m_list->row(row);
    const Snapshot &snapshot = m_model->snapshot();
    if (picked.kind == MaintenanceRow::Kind::Occurrence) {
        for (const Occurrence &occurrence : snapshot.occurrences) {
            if (occurrence.id == picked.id) {
                // The view's own run state goes along, so a pending call or an error is still
                // known when the detail is closed and opened again.
                auto *detail = new OccurrenceDetail(*m_model, *m_runState, occurrence, window());
                detail->open();
                return;
            }
        }
        return;
    }
    if (picked.kind == MaintenanceRow::Kind::Section)
        return;
    for (const ScheduledTask &schedule : snapshot.schedules) {
        if (schedule.id == picked.id) {
            auto *editor = new ScheduleEditor(*m_model, ScheduleRequest::make(schedule), window());
            editor->open();
            return;
        }
    }
}

} // namespace kelm
