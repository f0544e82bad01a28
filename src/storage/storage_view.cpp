/*
 * Builds the storage dialog and keeps its widgets in step with a StorageModel. A person's input
 * goes one way, from a control's handler into the model, with longer work started through detach.
 * Results come back through two signals: rowsChanged runs syncRows for the list and the projects,
 * and changed runs syncState for everything else. Code that writes model values into editable
 * controls blocks their signals, so they are not sent back as new input. The widgets have to exist
 * before the first sync, which uses them without null checks.
 */
#include "storage/storage_view.h"

#include "model/timestamps.h"
#include "platform/defaults.h"
#include "platform/detached_task.h"
#include "platform/file_manager.h"
#include "storage/storage_list_model.h"
#include "storage/storage_model.h"
#include "storage/storage_sheet_column.h"
#include "storage/team_workspace_sheet.h"
#include "team/model/team_model.h"
#include "ui/focus/scroll_focus.h"
#include "ui/focus/wheel_focus.h"
#include "ui/keys/return_key.h"
#include "ui/lists/scroll_anchor.h"
#include "ui/sheets/busy_area.h"
#include "ui/sheets/sheet_size.h"
#include "ui/sheets/stacked_page.h"
#include "ui/text/as_written.h"
#include "ui/text/inline_error.h"
#include "ui/text/menu_text.h"
#include "ui/text/ui_style.h"
#include "ui/widgets/switch_button.h"

#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace kelm {

namespace {

// Dynamic property that ties an exception row to its project id: syncProjects writes it, and
// syncState reads it to know whose mode and interval to show.
const char *const storageModeKey = "storageMode";

// Used for the global interval and for each project's own, so both keep to the same limits. Qt
// clamps a setValue outside the range, so the box may show a different number from the one it was
// given.
QSpinBox *storageDaySpin(QWidget *parent) {
    auto *spin = new QSpinBox(parent);
    ui::wheelOnlyWhenFocused(*spin);
    spin->setRange(int(WorktreeStoragePolicy::minimumDays), int(WorktreeStoragePolicy::maximumDays));
    return spin;
}

} // namespace

// The order matters: m_column comes first because buildSettings parents its widgets to it, the
// signals are connected once the widgets exist, and the two sync calls come last to fill in what
// was built empty.
StorageView::StorageView(TeamModel &team, bool onlyInactive, QWidget *parent,
                         std::optional<WorktreeStorageSnapshot> snapshot)
    : QDialog(parent)
    , m_team(&team)
    , m_model(new StorageModel(team, std::move(snapshot), onlyInactive, this))
    , m_list(new StorageListModel(this)) {
    ui::focusReturn(*this);
    setWindowTitle(QStringLiteral("Storage"));
    ui::setSheetSize(*this, QSize(1000, 720));
    const StorageSheetColumn frame = storageSheetColumn(*this);
    m_column = frame.widget;
    QVBoxLayout *column = frame.layout;

    auto *header = new QHBoxLayout;
    header->addWidget(ui::sheetTitle(QStringLiteral("Storage"), m_column));
    header->addStretch(1);
    auto *close = new QPushButton(QStringLiteral("Close"), m_column);
    // Push buttons inside a dialog are auto-default unless told otherwise, and Return pressed in a
    // field such as a spin box would then click one. Each push button made in this class opts out.
    close->setAutoDefault(false);
    header->addWidget(close);
    column->addLayout(header);
    column->addWidget(ui::styledLabel(
        QStringLiteral(
            "Archiving keeps chats and source changes for Restore, including uncommitted tracked files "
            "and new files that Git does not ignore. It removes the checkout and all ignored files, "
            "including dependencies, builds and local configuration such as .env. Ignored files are "
            "not restored. Archive runs immediately; automatic cleanup applies the same rule after the "
            "inactivity period below."),
        ui::TextStyle::Body, m_column, true));

    buildSettings(column);
    column->addWidget(ui::divider(m_column));

    auto *filters = new QHBoxLayout;
    filters->addWidget(new QLabel(QStringLiteral("Project"), m_column));
    m_project = new QComboBox(m_column);
    m_project->setObjectName(QStringLiteral("project"));
    m_project->setAccessibleName(QStringLiteral("Project"));
    m_project->setFixedWidth(240);
    // The data value "all" stands for no project filter. The real projects are added by
    // syncProjects, which clears the box and so has to add this entry again.
    m_project->addItem(QStringLiteral("All projects"), QStringLiteral("all"));
    filters->addWidget(m_project);
    m_inactive = new QCheckBox(m_column);
    m_inactive->setObjectName(QStringLiteral("inactive"));
    filters->addWidget(m_inactive);
    m_freed = new QCheckBox(QStringLiteral("Show freed worktrees"), m_column);
    m_freed->setObjectName(QStringLiteral("showFreed"));
    filters->addWidget(m_freed);
    filters->addStretch(1);
    auto *measure = new QPushButton(QStringLiteral("Measure space"), m_column);
    measure->setObjectName(QStringLiteral("measure"));
    measure->setAutoDefault(false);
    filters->addWidget(measure);
    column->addLayout(filters);

    m_stack = new QStackedWidget(m_column);
    m_view = new QListView(m_stack);
    m_view->setObjectName(QStringLiteral("worktrees"));
    m_view->setModel(m_list);
    // The list reloads while it is read, and new worktrees come first; a reordered list comes as a reset.
    ui::keepRowsStill(*m_view, StorageListModel::IdRole);
    auto *delegate = new StorageRowDelegate(m_view);
    m_view->setItemDelegate(delegate);
    // Checked rows are the model's selected set, kept by worktree id, not a Qt selection. The view
    // still has a current row, which is what eventFilter acts on.
    m_view->setSelectionMode(QAbstractItemView::NoSelection);
    m_view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Without tracking, the viewport gets mouse moves only while a button is held, and the row
    // controls are painted rather than real widgets that could track the pointer themselves.
    m_view->setMouseTracking(true);
    m_view->setBackgroundRole(QPalette::Base);
    m_view->setAccessibleName(QStringLiteral("Worktrees"));
    // The order of the pages counts: the list is page 0 and the empty message page 1, and syncRows
    // picks them by number.
    m_stack->addWidget(m_view);
    auto *empty = ui::styledLabel(QStringLiteral("No worktrees match these filters."), ui::TextStyle::Body,
                                  m_stack, true);
    empty->setObjectName(QStringLiteral("empty"));
    empty->setAlignment(Qt::AlignCenter);
    m_stack->addWidget(empty);
    column->addWidget(m_stack, 1);

    m_result = ui::announcedStyledLabel(QString(), ui::TextStyle::Callout, m_column, false, true);
    // Its accessible name is the label's text: the result a person reads.
    m_result->setObjectName(QStringLiteral("storage.result"));
    column->addWidget(m_result);
    m_error = new InlineError(m_column);
    column->addWidget(m_error);

    auto *actions = new QHBoxLayout;
    auto *refreshButton = new QPushButton(QStringLiteral("Refresh"), m_column);
    refreshButton->setAutoDefault(false);
    actions->addWidget(refreshButton);
    m_progress = ui::busyIndicator(m_column);
    actions->addWidget(m_progress);
    m_progressText = ui::styledLabel(QString(), ui::TextStyle::Caption, m_column, true);
    m_progressText->setObjectName(QStringLiteral("progress"));
    actions->addWidget(m_progressText);
    actions->addStretch(1);
    // Both clean buttons start without text; syncState writes their labels, since these carry a
    // count that changes.
    m_cleanSelected = new QPushButton(m_column);
    m_cleanSelected->setObjectName(QStringLiteral("cleanSelected"));
    m_cleanEligible = new QPushButton(m_column);
    m_cleanEligible->setObjectName(QStringLiteral("cleanEligible"));
    for (QPushButton *button : {m_cleanSelected, m_cleanEligible}) {
        button->setAutoDefault(false);
        actions->addWidget(button);
    }
    column->addLayout(actions);

    m_recoveryRow = new QWidget(m_column);
    auto *recovery = new QHBoxLayout(m_recoveryRow);
    recovery->setContentsMargins(0, 0, 0, 0);
    recovery->addWidget(
        ui::styledLabel(QStringLiteral("Source snapshots share Git storage with the repository. All "
                                       "cleanup actions remove ignored files without a separate "
                                       "confirmation."),
                        ui::TextStyle::Caption, m_recoveryRow, true),
        1);
    auto *showRecovery = new QPushButton(QStringLiteral("Show recovery folder"), m_recoveryRow);
    showRecovery->setAutoDefault(false);
    recovery->addWidget(showRecovery);
    column->addWidget(m_recoveryRow);

    // Outside the column, which is disabled while busy: Cancel stays usable.
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("cancel"));
    m_cancel->setAutoDefault(false);
    m_cancel->hide();

    connect(close, &QPushButton::clicked, this, &StorageView::reject);
    // activated fires for a person's choice only, so filling the box or setting its index from
    // code does not change the model's filter.
    connect(m_project, &QComboBox::activated, this,
            [this] { m_model->setProject(m_project->currentData().toString()); });
    connect(m_inactive, &QCheckBox::toggled, m_model, &StorageModel::setOnlyInactive);
    connect(m_freed, &QCheckBox::toggled, m_model, &StorageModel::setShowFreed);
    connect(measure, &QPushButton::clicked, this,
            [this] { detach(m_model->measure(), "measuring worktrees"); });
    // This is the one reload that calls clearResult; those started by the timer and by the
    // workspace sheet do not.
    connect(refreshButton, &QPushButton::clicked, this, [this] {
        m_model->clearResult();
        detach(m_model->refresh(false), "reloading worktree storage");
    });
    // The targets are asked for at the moment of the click, not taken from the count last written
    // on the button. The same holds for the eligible ones below.
    connect(m_cleanSelected, &QPushButton::clicked, this,
            [this] { detach(m_model->clean(m_model->selectedTargets()), "cleaning worktrees"); });
    connect(m_cleanEligible, &QPushButton::clicked, this,
            [this] { detach(m_model->clean(m_model->eligibleTargets()), "cleaning worktrees"); });
    // The recovery path belongs to the snapshot, which is null until one is loaded or passed in.
    connect(showRecovery, &QPushButton::clicked, this, [this] {
        if (m_model->snapshot())
            revealInFileManager(QUrl::fromLocalFile(m_model->snapshot()->recoveryPath));
    });
    connect(m_cancel, &QPushButton::clicked, m_model, &StorageModel::cancel);
    // The delegate's signals carry row numbers and end in the same three methods as the keys and
    // the row menu, so the checks on a row live in one place.
    connect(delegate, &StorageRowDelegate::selectToggled, this, &StorageView::selectRow);
    connect(delegate, &StorageRowDelegate::keepToggled, this, &StorageView::keepRow);
    connect(delegate, &StorageRowDelegate::actionClicked, this, &StorageView::actOnRow);
    // The row's controls are drawn, so the keys reach them through the row the arrow keys are on.
    m_view->installEventFilter(this);
    // Key presses go to the view itself, but a right click is delivered to its viewport, so both
    // need the filter.
    m_view->viewport()->installEventFilter(this);
    connect(m_model, &StorageModel::changed, this, &StorageView::syncState);
    connect(m_model, &StorageModel::rowsChanged, this, &StorageView::syncRows);

    // With reloadSeconds at 15 this gives 15 × 1000 = 15,000 ms. The timer is not started until
    // showEvent, so a dialog that is built but not shown does no periodic reload.
    m_reload.setInterval(reloadSeconds * 1000);
    connect(&m_reload, &QTimer::timeout, this, &StorageView::periodicReload);
    // Rows come first: syncRows creates the exception rows through syncProjects, and syncState
    // then fills in their modes and intervals.
    syncRows();
    syncState();
}

// Needs m_column to be set. Edits to the switch and the day box go into the model's policy as they
// are made, while the Save button starts the separate save task. The exception area is left empty
// here because its rows depend on the snapshot's projects.
void StorageView::buildSettings(QVBoxLayout *column) {
    auto *row = new QHBoxLayout;
    m_enabled = new SwitchButton(QStringLiteral("Automatic cleanup"), m_column);
    m_enabled->setObjectName(QStringLiteral("automaticCleanup"));
    m_enabled->setCheckable(true);
    row->addWidget(m_enabled);
    row->addStretch(1);
    row->addWidget(new QLabel(QStringLiteral("After"), m_column));
    m_days = storageDaySpin(m_column);
    m_days->setObjectName(QStringLiteral("inactiveDays"));
    m_days->setAccessibleName(QStringLiteral("Inactive days"));
    m_days->setSuffix(QStringLiteral(" inactive days"));
    row->addWidget(m_days);
    auto *save = new QPushButton(QStringLiteral("Save settings"), m_column);
    save->setObjectName(QStringLiteral("saveSettings"));
    save->setAutoDefault(false);
    row->addWidget(save);
    column->addLayout(row);
    column->addWidget(ui::styledLabel(
        QStringLiteral(
            "Automatic cleanup checks hourly while Kelm is open and this computer is awake. Running "
            "sessions, questions, approvals and worktrees marked Keep are protected. Enabling it starts a "
            "fresh grace period."),
        ui::TextStyle::Caption, m_column, true));
    m_graceNote = ui::styledLabel(QString(), ui::TextStyle::Caption, m_column, true);
    m_graceNote->setObjectName(QStringLiteral("graceNote"));
    column->addWidget(m_graceNote);

    m_exceptionsToggle = new QToolButton(m_column);
    m_exceptionsToggle->setObjectName(QStringLiteral("exceptionsToggle"));
    m_exceptionsToggle->setText(QStringLiteral("Automatic cleanup by project"));
    m_exceptionsToggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_exceptionsToggle->setArrowType(Qt::RightArrow);
    m_exceptionsToggle->setCheckable(true);
    m_exceptionsToggle->setAutoRaise(true);
    column->addWidget(m_exceptionsToggle);
    m_exceptionsArea = new QScrollArea(m_column);
    ui::leaveFocusToControls(*m_exceptionsArea);
    m_exceptionsArea->setWidgetResizable(true);
    m_exceptionsArea->setMaximumHeight(130);
    m_exceptionsArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_exceptions = new QWidget(m_exceptionsArea);
    auto *exceptions = new QVBoxLayout(m_exceptions);
    exceptions->setContentsMargins(0, 8, 0, 0);
    // This stretch keeps the rows at the top and must stay the last item: syncProjects inserts new
    // rows before it and, when clearing, stops once it is the only item left.
    exceptions->addStretch(1);
    m_exceptionsArea->setWidget(m_exceptions);
    // Hidden to match the toggle, which starts unchecked with its arrow to the right; from then on
    // the toggled handler changes arrow and area together.
    m_exceptionsArea->hide();
    column->addWidget(m_exceptionsArea);

    connect(m_exceptionsToggle, &QToolButton::toggled, this, [this](bool open) {
        m_exceptionsToggle->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        m_exceptionsArea->setVisible(open);
    });
    // toggled and valueChanged also fire when code changes the value, which is why syncState
    // blocks both controls while it writes to them.
    connect(m_enabled, &SwitchButton::toggled, m_model, &StorageModel::setPolicyEnabled);
    connect(m_days, &QSpinBox::valueChanged, this, [this](int days) { m_model->setPolicyDays(days); });
    connect(save, &QPushButton::clicked, this,
            [this] { detach(m_model->save(), "saving storage settings"); });
}

// A dialog gets a show event each time it is shown, so m_shown limits the first load and the timer
// start to the first one. This is also the only call that passes true to refresh.
void StorageView::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    detach(m_model->refresh(true), "loading worktree storage");
    m_reload.start();
}

void StorageView::resizeEvent(QResizeEvent *event) {
    QDialog::resizeEvent(event);
    m_cancel->adjustSize();
    // Cancel is in no layout, so it is placed by hand, its right edge on the column's 24-pixel
    // margin. In a sheet 1000 wide with a button 80 wide, x is 1000 - 24 - 80 = 896. Raising it
    // keeps it above the column, whose header reaches into the same corner.
    m_cancel->move(width() - 24 - m_cancel->width(), 24);
    m_cancel->raise();
}

// Escape, the Close button and the window's own close control all arrive here. Returning without
// calling the base keeps the dialog visible, and QDialog then ignores the close event too.
void StorageView::reject() {
    if (m_model->busy()) {
        ui::refuseWhileBusy(*m_column);
        return;
    }
    QDialog::reject();
}

// A tick that falls into a running operation is dropped, not queued; the next one comes 15 seconds
// later.
void StorageView::periodicReload() {
    if (!m_model->busy())
        detach(m_model->refresh(false), "reloading worktree storage");
}

// The range check also absorbs the -1 that the row menu passes when its worktree has left the
// list. canSelect is asked again because the row may have changed since the control was drawn or
// the menu opened.
void StorageView::selectRow(int row, bool on) {
    if (row >= 0 && row < m_list->rowCount() && StorageListModel::canSelect(m_list->worktree(row)))
        m_model->setSelected(m_list->worktree(row).id, on);
}

// Unlike selectRow this starts a task, so it also does nothing while the model is busy, for
// instance when work began while the row menu was open.
void StorageView::keepRow(int row, bool kept) {
    if (row >= 0 && row < m_list->rowCount() && !m_model->busy() &&
        StorageListModel::canKeep(m_list->worktree(row)))
        detach(m_model->keep(m_list->worktree(row), kept), "keeping a worktree");
}

void StorageView::actOnRow(int row) {
    if (row < 0 || row >= m_list->rowCount() || m_model->busy())
        return;
    // Held by value, so a list reset during the calls below cannot change the record under them.
    const StoredWorktree worktree = m_list->worktree(row);
    if (!StorageListModel::canAct(worktree))
        return;
    // A restorable worktree is restored at once; any other opens its workspace sheet, and nothing
    // is freed from here directly.
    if (worktree.restorable)
        detach(m_model->restore(worktree), "restoring a worktree");
    else
        review(worktree);
}

// popup returns at once, so the menu outlives this call and the list may reload beneath it. The
// checks and enabled states set here are those of the moment it opened; the row methods check
// again when an action fires.
void StorageView::showRowMenu(int row, const QPoint &globalPos) {
    if (row < 0 || row >= m_list->rowCount() || m_model->busy())
        return;
    // Keeps one row menu open at a time. A closed menu deletes itself, and the QPointer then reads
    // as null.
    if (m_rowMenu)
        m_rowMenu->close();
    const StoredWorktree &worktree = m_list->worktree(row);
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setToolTipsVisible(true);
    menu->setAccessibleName(worktree.title);
    // The lambdas need an id of their own, because the reference to the record ends with this call
    // while the menu stays open.
    const QString id = worktree.id;
    // Each action finds its row again by id: the list may change while the menu is open.
    const auto rowOf = [this, id] {
        for (int i = 0; i < m_list->rowCount(); ++i)
            if (m_list->worktree(i).id == id)
                return i;
        return -1;
    };
    QAction *select = ui::addMenuItem(*menu, {StorageListModel::selectName(worktree)});
    select->setCheckable(true);
    select->setChecked(m_model->selected().contains(id));
    select->setEnabled(StorageListModel::canSelect(worktree));
    connect(select, &QAction::triggered, this, [this, rowOf](bool on) { selectRow(rowOf(), on); });
    QAction *keep = menu->addAction(QStringLiteral("Keep"));
    keep->setCheckable(true);
    keep->setChecked(worktree.kept);
    keep->setEnabled(StorageListModel::canKeep(worktree));
    connect(keep, &QAction::triggered, this, [this, rowOf](bool on) { keepRow(rowOf(), on); });
    menu->addSeparator();
    QAction *act = menu->addAction(StorageListModel::actionTitle(worktree));
    act->setToolTip(StorageListModel::actionHelp(worktree));
    act->setStatusTip(StorageListModel::actionHelp(worktree));
    act->setEnabled(StorageListModel::canAct(worktree));
    connect(act, &QAction::triggered, this, [this, rowOf] { actOnRow(rowOf()); });
    m_rowMenu = menu;
    menu->popup(globalPos);
}

// Returning true consumes the event, while false lets the view handle it as usual, so arrow keys
// and other unhandled keys still move through the list.
bool StorageView::eventFilter(QObject *watched, QEvent *event) {
    if (watched != m_view && watched != m_view->viewport())
        return QDialog::eventFilter(watched, event);
    // The view may have no current row, as after a reset; -1 then turns off the key handling and
    // the keyboard menu.
    const int current = m_view->currentIndex().isValid() ? m_view->currentIndex().row() : -1;
    if (event->type() == QEvent::KeyPress && watched == m_view && current >= 0) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Enter on the number pad carries KeypadModifier, which is masked out so that it works
        // like Return. Ctrl+Return keeps ControlModifier after the mask and is left to the view.
        if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            actOnRow(current);
            return true;
        case Qt::Key_Space:
            // Passes the opposite of the present state, so Space checks an unchecked row and
            // unchecks a checked one.
            selectRow(current, !m_model->selected().contains(m_list->worktree(current).id));
            return true;
        default:
            return false;
        }
    }
    if (event->type() == QEvent::ContextMenu) {
        auto *menuEvent = static_cast<QContextMenuEvent *>(event);
        int row = current;
        QPoint at;
        // A menu key has no useful pointer position, so the menu opens on the current row, 24
        // pixels in from its left edge and at half its height. visualRect answers in viewport
        // coordinates, hence the mapping through the viewport.
        if (menuEvent->reason() == QContextMenuEvent::Keyboard || watched == m_view) {
            if (row < 0)
                return false;
            const QRect rect = m_view->visualRect(m_list->index(row));
            at = m_view->viewport()->mapToGlobal(QPoint(rect.left() + 24, rect.center().y()));
        } else {
            // Here the event came to the viewport, so its position is already in the coordinates
            // indexAt expects. A click below the last row finds no index and opens nothing.
            const QModelIndex index = m_view->indexAt(menuEvent->pos());
            if (!index.isValid())
                return false;
            row = index.row();
            // Makes the clicked row current, so that the keys go on from the row the menu was
            // opened for.
            m_view->setCurrentIndex(index);
            at = menuEvent->globalPos();
        }
        showRowMenu(row, at);
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// With nothing saved, the filter given to the constructor stays. The handler holds defaults by
// reference, so that object must outlive the dialog, and each further call would add another
// handler.
void StorageView::rememberFilter(Defaults &defaults) {
    const QString key = QString::fromLatin1(onlyInactiveKey);
    if (const std::optional<bool> saved = defaults.boolean(key))
        m_model->setOnlyInactive(*saved);
    // Clicks only: the box also follows the model, which is no choice of the person's.
    connect(m_inactive, &QCheckBox::clicked, this,
            [&defaults, key](bool on) { defaults.setValue(key, QJsonValue(on)); });
}

void StorageView::review(const StoredWorktree &row) {
    // m_team is a QPointer and reads as null once the team model is gone. The second test allows
    // one workspace sheet at a time; that pointer clears itself when the sheet is deleted.
    if (!m_team || m_workspaceSheet)
        return;
    m_reviewing = TeamWorkspaceTarget{row.memberId, row.id};
    auto *sheet = new TeamWorkspaceSheet(*m_team, *m_reviewing, this);
    sheet->setObjectName(QStringLiteral("workspaceSheet"));
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    for (QAction *action : actions())
        sheet->addAction(action); // quitting reaches past the sheet
    m_workspaceSheet = sheet;
    // The list behind the sheet shows each of its steps, not the rows from before it opened.
    connect(sheet, &TeamWorkspaceSheet::worktreeChanged, this,
            [this] { detach(m_model->refresh(false), "reloading worktree storage"); });
    // finished comes however the sheet is closed, so reviewing() becomes empty and the list
    // reloads after a cancel as well.
    connect(sheet, &QDialog::finished, this, [this] {
        m_reviewing.reset();
        detach(m_model->refresh(false), "reloading worktree storage");
    });
    // open returns at once, unlike exec, so whatever happens in the sheet comes back through the
    // two connections above.
    sheet->open();
}

// Rebuilds the project picker and the exception rows, but only when the projects differ from those
// last shown. Otherwise each periodic reload would replace controls a person may be using.
void StorageView::syncProjects() {
    const std::shared_ptr<const WorktreeStorageSnapshot> &snapshot = m_model->snapshot();
    QList<QString> ids;
    if (snapshot) {
        // The name is part of the key so that a rename rebuilds too: "p1\nApi" and "p1\nWeb"
        // differ although the id is the same.
        for (const WorktreeStorageProject &project : snapshot->projects)
            ids.append(project.id + QLatin1Char('\n') + project.name);
    }
    if (ids == m_shownProjects)
        return;
    // Stored before the rebuild: should setProject at the end lead back here through rowsChanged,
    // the keys already match and the call returns early.
    m_shownProjects = ids;

    const QSignalBlocker blocker(m_project);
    m_project->clear();
    m_project->addItem(QStringLiteral("All projects"), QStringLiteral("all"));
    auto *layout = static_cast<QVBoxLayout *>(m_exceptions->layout());
    // With three rows and the stretch the count is 4, so three items are taken and the stretch
    // remains. takeAt hands over the layout item but not its widget, so each is deleted on its
    // own, the widget later in case one of its signals is still being handled.
    while (layout->count() > 1) {
        QLayoutItem *item = layout->takeAt(0);
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    if (!snapshot)
        return;
    for (const WorktreeStorageProject &project : snapshot->projects) {
        m_project->addItem(project.name, project.id);
        auto *row = new QWidget(m_exceptions);
        row->setObjectName(QStringLiteral("exception:") + project.id);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        QLabel *name = ui::plainLabel(project.name, row);
        name->setWordWrap(false);
        name->setFixedWidth(250);
        line->addWidget(name);
        auto *mode = new QComboBox(row);
        ui::wheelOnlyWhenFocused(*mode);
        mode->setObjectName(QStringLiteral("mode"));
        mode->setAccessibleName(QStringLiteral("Cleanup for ") + project.name);
        mode->setFixedWidth(200);
        mode->addItem(QStringLiteral("Use global setting"), QStringLiteral("inherit"));
        mode->addItem(QStringLiteral("No automatic cleanup"), QStringLiteral("off"));
        mode->addItem(QStringLiteral("Custom interval"), QStringLiteral("custom"));
        line->addWidget(mode);
        QSpinBox *days = storageDaySpin(row);
        days->setObjectName(QStringLiteral("days"));
        days->setSuffix(QStringLiteral(" days"));
        days->setAccessibleName(QStringLiteral("Cleanup interval for ") + project.name);
        line->addWidget(days);
        line->addStretch(1);
        row->setProperty(storageModeKey, project.id);
        // Captured by value in the handlers, because the row can outlive the snapshot that project
        // refers into.
        const QString id = project.id;
        connect(mode, &QComboBox::activated, this,
                [this, mode, id] { m_model->setProjectMode(id, mode->currentData().toString()); });
        // The interval is stored only for a project in custom mode; in the other modes the box is
        // hidden by syncState.
        connect(days, &QSpinBox::valueChanged, this, [this, id](int value) {
            if (m_model->projectMode(id) == QLatin1String("custom"))
                m_model->setProjectDays(id, value);
        });
        // Inserts just before the stretch: at index 0 when only the stretch is there, then at 1, 2
        // and so on, which keeps the snapshot's order.
        layout->insertWidget(layout->count() - 1, row);
    }
    // findData gives -1 when the filtered project is no longer in the snapshot. The picker then
    // falls back to its first entry, and the model is told, so the list is not filtered by a
    // project nobody can see.
    const int index = m_project->findData(m_model->project());
    m_project->setCurrentIndex(index < 0 ? 0 : index);
    if (index < 0)
        m_model->setProject(QStringLiteral("all"));
}

// syncProjects must run first, since it may reset the project filter and listed() has to be read
// after that.
void StorageView::syncRows() {
    syncProjects();
    const QList<qsizetype> listed = m_model->listed();
    m_list->setRows(m_model->snapshot(), listed, m_model->selected());
    ui::showPage(*m_stack, listed.isEmpty() ? 1 : 0);
}

// Writes the whole state each time instead of tracking what changed, so it can run at any moment
// after construction.
void StorageView::syncState() {
    const bool busy = m_model->busy();
    // The column waits for each operation, the keyboard staying on the control, or the list row, it was on.
    ui::setBusy(*m_column, busy,
                m_model->progress().isEmpty() ? QStringLiteral("Working on storage\u2026")
                                              : m_model->progress());
    m_cancel->setVisible(busy);
    // The button may appear without any resize event, so it is placed here by the same rule as in
    // resizeEvent.
    if (busy) {
        m_cancel->adjustSize();
        m_cancel->move(width() - 24 - m_cancel->width(), 24);
        m_cancel->raise();
    }
    m_progress->setVisible(busy);
    m_progressText->setVisible(busy && !m_model->progress().isEmpty());
    m_progressText->setText(m_model->progress());

    const WorktreeStoragePolicy &policy = m_model->policy();
    {
        // Without the blockers, setChecked and setValue would send the values back to the model as
        // edits, including a day count the spin box had clamped. The braces end the blocking right
        // after the two writes.
        const QSignalBlocker enabledBlocker(m_enabled);
        const QSignalBlocker daysBlocker(m_days);
        m_enabled->setChecked(policy.enabled);
        m_days->setValue(int(policy.days));
    }
    std::optional<QDateTime> grace;
    // Taken from the snapshot's policy, not from the one the switch and the day box edit, so an
    // edit alone does not move the date shown.
    if (m_model->snapshot())
        grace = m_model->snapshot()->policy.graceEndsAt();
    m_graceNote->setVisible(grace.has_value());
    if (grace) {
        m_graceNote->setText(
            QStringLiteral("Global cleanup can start after ") +
            dateLabel(grace->toString(Qt::ISODateWithMs)) +
            QStringLiteral(". Later worktree activity postpones it; project exceptions use their own "
                           "interval."));
    }
    // Direct children only, since a deeper search would also return the controls inside each row.
    // Those are then found by object name, which can repeat because each search stays within one
    // row.
    for (QWidget *row : m_exceptions->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        const QString id = row->property(storageModeKey).toString();
        auto *mode = row->findChild<QComboBox *>(QStringLiteral("mode"));
        auto *days = row->findChild<QSpinBox *>(QStringLiteral("days"));
        if (id.isEmpty() || !mode || !days)
            continue;
        const QString current = m_model->projectMode(id);
        const QSignalBlocker modeBlocker(mode);
        const QSignalBlocker daysBlocker(days);
        const int index = mode->findData(current);
        // A mode the picker does not know gives -1 and is shown as "Use global setting".
        mode->setCurrentIndex(index < 0 ? 0 : index);
        days->setValue(int(m_model->projectDays(id)));
        days->setVisible(current == QLatin1String("custom"));
    }

    // The number follows the policy's days: 14 reads "Inactive for 14+ days".
    m_inactive->setText(QStringLiteral("Inactive for ") + QString::number(policy.days) +
                        QStringLiteral("+ days"));
    {
        const QSignalBlocker inactiveBlocker(m_inactive);
        const QSignalBlocker freedBlocker(m_freed);
        // Setting the boxes from code emits toggled, which is connected to the model and therefore
        // blocked here.
        m_inactive->setChecked(m_model->onlyInactive());
        m_freed->setChecked(m_model->showFreed());
    }
    // Without a result the label is emptied as well as hidden, so no old text stays in it.
    m_result->setText(m_model->result().value_or(QString()));
    m_result->setVisible(m_model->result().has_value());
    m_error->setText(m_model->error());
    const qsizetype selected = m_model->selected().size();
    const qsizetype eligible = m_model->eligibleCount();
    m_cleanSelected->setText(QStringLiteral("Clean selected (") + QString::number(selected) +
                             QLatin1Char(')'));
    // A count of zero turns the button off, so a clean does not start with no targets; the
    // eligible button follows the same rule.
    m_cleanSelected->setEnabled(selected > 0);
    m_cleanEligible->setText(QStringLiteral("Clean eligible worktrees (") + QString::number(eligible) +
                             QLatin1Char(')'));
    m_cleanEligible->setEnabled(eligible > 0);
    // The recovery folder is known only from a snapshot, so its row stays hidden until there is
    // one.
    m_recoveryRow->setVisible(m_model->snapshot() != nullptr);
}

} // namespace kelm
