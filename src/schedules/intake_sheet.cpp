/*
 * Shows the schedules that target one collection as a list, or an empty page when there are none,
 * and opens an editor for one of them or for a new one. The rows are rebuilt from the model's
 * snapshot at construction and again on snapshotChanged. A click, Space or the add button ends in
 * openEditor() with a request; for an existing schedule the record is looked up by id in the
 * current snapshot, since a row holds only what is displayed. The AppModel is held weakly: once it
 * is gone, nothing reloads and no editor opens.
 */
#include "schedules/intake_sheet.h"

#include "model/text_parts.h"
#include "platform/icons.h"
#include "schedules/loop_row_delegate.h"
#include "schedules/maintenance_list_model.h"
#include "schedules/schedule_editor.h"
#include "state/app_model.h"
#include "ui/keys/return_key.h"
#include "ui/sheets/stacked_page.h"
#include "ui/text/elided_label.h"
#include "ui/text/ui_style.h"
#include "ui/widgets/empty_state.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace kelm {

namespace {

// Space opens the current row, as it presses a focused button: Return belongs to "Done".
class IntakeRowSpace : public QObject {
public:
    // Parented to the view, so nobody has to delete the filter and it does not outlive the list it
    // watches.
    IntakeRowSpace(QListView &view, IntakeSheet &sheet)
        : QObject(&view)
        , m_view(view)
        , m_sheet(sheet) {
        view.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched != &m_view || event->type() != QEvent::KeyPress)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        // Only a bare Space with a current row is taken. Shift+Space, or Space in a list without a
        // current row, goes on to the view.
        if (key->key() != Qt::Key_Space || key->modifiers() != Qt::NoModifier ||
            !m_view.currentIndex().isValid())
            return false;
        m_sheet.activateRow(m_view.currentIndex().row());
        // Returning true stops the key here; the view would otherwise apply its own handling of
        // Space as well.
        return true;
    }

private:
    QListView &m_view;
    IntakeSheet &m_sheet;
};

} // namespace

IntakeSheet::IntakeSheet(AppModel &model, Collection collection, QWidget *parent)
    : QDialog(parent)
    , m_model(&model)
    , m_collection(std::move(collection))
    , m_list(new MaintenanceListModel(this)) {
    setWindowModality(Qt::WindowModal);
    setWindowTitle(joinedParts({QStringLiteral("Intake"), m_collection.name}));
    setFixedSize(600, 440);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(26, 26, 26, 26);
    layout->setSpacing(18);
    // One line, a long collection name ending in "…": the sheet's height is fixed, and a title wrapped
    // over several lines would take it from the list.
    auto *title = new ui::ElidedLabel(joinedParts({QStringLiteral("Intake"), m_collection.name}), this);
    title->setFont(ui::font(ui::TextStyle::Title2, title->font()));
    layout->addWidget(title);
    layout->addWidget(ui::styledLabel(QStringLiteral("Recurring instructions for agents to bring new "
                                                     "suggestions into this collection. These tasks also "
                                                     "appear in Loops."),
                                      ui::TextStyle::Body, this, true));

    m_stack = new QStackedWidget(this);
    m_empty = new EmptyState(QStringLiteral("tray.and.arrow.down"), QStringLiteral("Keep ideas coming"),
                             QStringLiteral("For example, ask an external agent to check support tickets "
                                            "each workday."),
                             nullptr, m_stack);
    m_stack->addWidget(m_empty);
    m_view = new QListView(m_stack);
    m_view->setModel(m_list);
    // No controls factory is needed: intake rows are of kind Schedule, which hasControls()
    // excludes. The view is the parent because the delegate looks for its view there.
    m_view->setItemDelegate(new LoopRowDelegate(m_list, nullptr, m_view));
    m_view->setUniformItemSizes(false);
    m_view->setMouseTracking(true);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setAccessibleName(QStringLiteral("Intake tasks"));
    connect(m_view, &QListView::clicked, this,
            [this](const QModelIndex &index) { activateRow(index.row()); });
    new IntakeRowSpace(*m_view, *this);
    m_stack->addWidget(m_view);
    layout->addWidget(m_stack, 1);

    auto *buttons = new QHBoxLayout;
    auto *add = new QPushButton(Icons::icon(QStringLiteral("plus")), QStringLiteral("Add intake task"), this);
    // Push buttons in a QDialog are auto-default, so without this the button would become the
    // default one while focused and claim Return.
    add->setAutoDefault(false);
    connect(add, &QPushButton::clicked, this, &IntakeSheet::addIntakeTask);
    buttons->addWidget(add);
    buttons->addStretch(1);
    auto *done = new QPushButton(QStringLiteral("Done"), this);
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(done);
    layout->addLayout(buttons);
    // Return closes the sheet wherever the focus is, a row or "Add intake task" included.
    ui::returnPresses(*this, *done);

    connect(&model, &AppModel::snapshotChanged, this, &IntakeSheet::reload);
    // The first fill, as the signal reports only later changes. It has to come last: reload()
    // needs the stack and both of its pages.
    reload();
}

bool IntakeSheet::showsEmptyState() const {
    return m_stack->currentWidget() == m_empty;
}

void IntakeSheet::reload() {
    if (!m_model)
        return;
    m_list->setRows(intakeRows(m_collection.id, m_model->snapshot().schedules));
    // The cast gives both branches one type, as the conditional operator does not find the common
    // QWidget base of two sibling classes by itself.
    ui::showPage(*m_stack, m_list->rowCount() == 0 ? static_cast<QWidget &>(*m_empty) : *m_view);
}

// Falls back to a new-task request when the model is gone, the row is out of range or its schedule
// has left the snapshot. With three rows, both -1 and 3 give requestForNew().
ScheduleRequest IntakeSheet::requestForRow(int row) const {
    if (m_model && row >= 0 && row < m_list->rowCount()) {
        for (const ScheduledTask &schedule : m_model->snapshot().schedules) {
            if (schedule.id == m_list->row(row).id)
                return ScheduleRequest::make(schedule, m_collection.id);
        }
    }
    return requestForNew();
}

ScheduleRequest IntakeSheet::requestForNew() const {
    return ScheduleRequest::make(std::nullopt, m_collection.id);
}

// The range is checked here as well, because requestForRow() would turn a bad row into a request
// for a new task.
void IntakeSheet::activateRow(int row) {
    if (row >= 0 && row < m_list->rowCount())
        openEditor(requestForRow(row));
}

void IntakeSheet::addIntakeTask() {
    openEditor(requestForNew());
}

void IntakeSheet::openEditor(ScheduleRequest request) {
    if (!m_model)
        return;
    auto *editor = new ScheduleEditor(*m_model, std::move(request), this);
    // Emitted before open(), so that a listener can connect to the editor before it is shown.
    // open() returns at once and does not wait for a result.
    emit editorOpened(editor);
    editor->open();
}

} // namespace kelm
