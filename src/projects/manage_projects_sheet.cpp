/*
 * Draws the snapshot's projects as buckets of rows and turns clicks and drops into requests on the
 * model. rebuild() compares a text made from the snapshot with the last one and, where they
 * differ, builds the headers and project blocks again. Nothing is moved locally after a request:
 * the rows change once snapshotChanged brings the result. Rows capture their bucket, project and
 * id list by value, and a change of ids, names, order, groups or revisions replaces them. Arrows
 * and drops both express a new place through the id to stand before.
 */
#include "projects/manage_projects_sheet.h"

#include "model/project_deletion_preview.h"
#include "platform/icons.h"
#include "platform/pasteboard_types.h"
#include "projects/project_action_sheet.h"
#include "projects/project_group_editor.h"
#include "state/app_model.h"
#include "state/project_management.h"
#include "ui/focus/row_focus.h"
#include "ui/focus/scroll_focus.h"
#include "ui/keys/return_key.h"
#include "ui/lists/native_order_row.h"
#include "ui/text/as_written.h"
#include "ui/text/menu_text.h"
#include "ui/text/ui_style.h"
#include "ui/widgets/release_tracking_toggle.h"
#include "ui/widgets/switch_button.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace kelm {

namespace {

// Set on each project's block so that manageProjectsRowFactory can tell it from other plain
// widgets.
constexpr const char *kManageProjectsRowProperty = "kelmManageProjectsRow";

// A project's row is a plain container; read out as one, it would be a nameless filler between its controls.
QAccessibleInterface *manageProjectsRowFactory(const QString &className, QObject *object) {
    // Qt also tries the names of base classes, so widgets of many kinds can arrive here as
    // QWidget; the property picks out the project blocks. A null result leaves the object to other
    // factories.
    if (className == QLatin1String("QWidget") && object && object->isWidgetType() &&
        object->property(kManageProjectsRowProperty).toBool())
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::Grouping);
    return nullptr;
}

// Keeps a drag of another kind (no value) apart from one of this type, whose data is the dragged
// id in UTF-8. The callers still look that id up among the projects or groups they know.
std::optional<QString> manageProjectsDragged(const QMimeData *mime, QLatin1String type) {
    if (!mime || !mime->hasFormat(type))
        return std::nullopt;
    return QString::fromUtf8(mime->data(type));
}

QToolButton *manageProjectsArrow(const QString &symbol, const QString &name, bool enabled, QWidget *parent) {
    auto *button = new QToolButton(parent);
    button->setIcon(Icons::icon(symbol));
    button->setAccessibleName(name);
    button->setToolTip(name);
    button->setEnabled(enabled);
    button->setAutoRaise(true);
    return button;
}

// Everything the rows show or send, so that an unchanged arrangement keeps its rows.
QString manageProjectsArrangement(const QList<Project> &projects, const QList<ProjectGroup> &groups) {
    // A flat list in snapshot order, so a mere change of order also gives a different text. A
    // group with id a, name Work and revision 3 adds g, a, Work, 3.
    QStringList parts;
    for (const ProjectGroup &group : groups)
        parts << QStringLiteral("g") << group.id << group.name << QString::number(group.revision);
    for (const Project &project : projects) {
        // Each project adds the same number of parts, whatever it lacks: no group gives an empty
        // part, no revision gives -1. Release tracking gives -1 when unset, which keeps it apart
        // from off (0) and on (1).
        parts << QStringLiteral("p") << project.id << project.name << project.groupId.value_or(QString())
              << QString::number(project.revision.value_or(-1))
              << QString::number(project.trackReleases ? int(*project.trackReleases) : -1);
    }
    // The control character marks where each part ends; without it "ab", "c" and "a", "bc" would
    // read the same and a change could be missed.
    return parts.join(QChar(0x1F));
}

} // namespace

// Taking the factory out before putting it in leaves it registered once, however often this is
// called.
void installManageProjectsRowAccessibility() {
    QAccessible::removeFactory(manageProjectsRowFactory);
    QAccessible::installFactory(manageProjectsRowFactory);
}

ManageProjectsSheet::ManageProjectsSheet(AppModel &model, QWidget *parent)
    : QDialog(parent)
    , m_model(&model) {
    setWindowModality(Qt::WindowModal);
    setWindowTitle(QStringLiteral("Manage projects"));
    setFixedWidth(760);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(18);
    auto *head = new QHBoxLayout;
    head->addWidget(ui::styledLabel(QStringLiteral("Manage projects"), ui::TextStyle::Title2, this));
    head->addStretch(1);
    auto *newGroup = new QPushButton(QStringLiteral("New group…"), this);
    // Kept, like m_close below, because rebuild() threads the rows' Tab order between these two
    // buttons.
    m_newGroup = newGroup;
    // A push button in a dialog is auto-default unless told otherwise, and could then answer a
    // Return meant for something else.
    newGroup->setAutoDefault(false);
    connect(newGroup, &QPushButton::clicked, this, [this] {
        if (m_model)
            (new ProjectGroupEditor(*m_model, std::nullopt, this))->open();
    });
    head->addWidget(newGroup);
    layout->addLayout(head);

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setAccessibleName(QStringLiteral("Projects"));
    ui::leaveFocusToControls(*scroll);
    scroll->setFrameShape(QFrame::NoFrame);
    // Between 300 and 450 high, the list scrolls inside the dialog instead of stretching it with
    // each project.
    scroll->setMaximumHeight(450);
    scroll->setMinimumHeight(300);
    m_content = new QWidget(scroll);
    m_contentLayout = new QVBoxLayout(m_content);
    m_contentLayout->setContentsMargins(0, 0, 0, 0);
    m_contentLayout->setSpacing(12);
    scroll->setWidget(m_content);
    layout->addWidget(scroll);

    auto *foot = new QHBoxLayout;
    foot->addStretch(1);
    auto *close = new QPushButton(QStringLiteral("Close"), this);
    m_close = close;
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    foot->addWidget(close);
    ui::focusReturn(*this);
    layout->addLayout(foot);

    connect(&model, &AppModel::snapshotChanged, this, &ManageProjectsSheet::rebuild);
    // Comes last: it needs m_content, its layout, m_newGroup and m_close to exist already.
    rebuild();
}

// A lost model and a snapshot without a group list both read as no groups, so callers need no case
// of their own for either.
QList<ProjectGroup> ManageProjectsSheet::groups() const {
    return m_model ? m_model->snapshot().projectGroups.value_or(QList<ProjectGroup>())
                   : QList<ProjectGroup>();
}

// Without a group id the request is for the project to stand outside the groups. The project
// passed in is the one captured when its row was built, or the one found in the snapshot by
// headerDrop().
void ManageProjectsSheet::move(const Project &project, const std::optional<QString> &groupID) {
    if (m_model)
        m_model->act(QStringLiteral("project.group"), projectGroupMoveParams(project, groupID));
}

void ManageProjectsSheet::reorder(const ProjectGroup &group, const std::optional<QString> &beforeID) {
    if (m_model)
        m_model->act(QStringLiteral("projectGroup.reorder"), projectGroupReorderParams(group, beforeID));
}

void ManageProjectsSheet::rebuild() {
    if (!m_model)
        return;
    // Refreshes come often and mostly change nothing here; rows built again would close an open menu and
    // pull the source out from under a drag.
    const QString arrangement = manageProjectsArrangement(m_model->snapshot().projects, groups());
    // The count lets the first call through in an empty workspace, where the arrangement is an
    // empty string and equals the initial m_arrangement. After that call the layout holds at least
    // the stretch, so an unchanged empty workspace returns here.
    if (arrangement == m_arrangement && m_contentLayout->count() > 0)
        return;
    m_arrangement = arrangement;
    // A switch that applies at once (Track releases) rebuilds the rows: the control that had the keyboard
    // is found again in its row built anew.
    const ui::RowFocusMark focus = ui::markRowFocus(*m_content);
    // Rows may be the senders of the click that led here: they go later, and stay shown until the new rows
    // have the keyboard, which a hidden row would hand on to the next control.
    QList<QWidget *> old;
    // Taking an item out frees the layout of it but leaves the widget a visible child of
    // m_content. Deleting the item does not delete the widget, which is why the widgets are
    // collected for the end of the method. The stretch has no widget and is simply dropped.
    while (QLayoutItem *item = m_contentLayout->takeAt(0)) {
        if (QWidget *widget = item->widget())
            old.append(widget);
        delete item;
    }
    const QList<ProjectBucket> buckets = ProjectBucket::make(m_model->snapshot().projects, groups());
    for (const ProjectBucket &bucket : buckets) {
        // A bucket without a name gets no header, and its projects follow straight on.
        if (!bucket.name.isEmpty())
            m_contentLayout->addWidget(header(bucket, m_content));
        for (qsizetype i = 0; i < bucket.projects.size(); ++i)
            m_contentLayout->addWidget(projectBlock(bucket, bucket.projects[i], i, m_content));
    }
    // Takes the spare height, so that a few rows stay together at the top; it also keeps the
    // layout's count above zero for the check at the start.
    m_contentLayout->addStretch(1);
    // Rows built after Close would follow it in the Tab order: they go between "New group…" and Close, as
    // the eye reads them.
    QWidget *previous = m_newGroup;
    // Links the stops in pairs: with A and B in the rows the calls are New group to A, A to B and,
    // after the loop, B to Close. With no rows the only link is from New group to Close.
    for (int i = 0; i < m_contentLayout->count(); ++i) {
        QWidget *row = m_contentLayout->itemAt(i)->widget();
        if (!row)
            continue;
        for (QWidget *stop : ui::rowTabStops(*row)) {
            QWidget::setTabOrder(previous, stop);
            previous = stop;
        }
    }
    QWidget::setTabOrder(previous, m_close);
    ui::restoreRowFocus(*m_content, focus);
    for (QWidget *widget : old) {
        widget->hide();
        widget->deleteLater();
    }
}

// Decides by the type of the drag, groups first. A group may land only on the header of a
// different group, and only while its id is in the snapshot; a project may land on any header,
// with or without a group, if the snapshot knows it.
bool ManageProjectsSheet::headerAccepts(const ProjectBucket &bucket, const QMimeData *mime) const {
    if (const auto group = manageProjectsDragged(mime, projectGroupPasteboardType)) {
        const QList<ProjectGroup> all = groups();
        const bool known =
            std::any_of(all.begin(), all.end(), [&](const ProjectGroup &g) { return g.id == *group; });
        // A bucket without a group has no place in the order of groups, and a group dropped on its
        // own header would not move.
        return bucket.group.has_value() && known && *group != bucket.id;
    }
    if (const auto project = manageProjectsDragged(mime, projectPasteboardType)) {
        const QList<Project> &all = m_model->snapshot().projects;
        return std::any_of(all.begin(), all.end(), [&](const Project &p) { return p.id == *project; });
    }
    return false;
}

// The two kinds of drag ask for different things: a group is reordered next to this header's
// group, a project joins this bucket. Only the first uses `after`; for a project it makes no
// difference which half of the header it was dropped on.
bool ManageProjectsSheet::headerDrop(const ProjectBucket &bucket, const QMimeData *mime, bool after) {
    const QList<ProjectGroup> all = groups();
    if (const auto dragged = manageProjectsDragged(mime, projectGroupPasteboardType)) {
        const auto moved =
            std::find_if(all.begin(), all.end(), [&](const ProjectGroup &g) { return g.id == *dragged; });
        QList<QString> ids;
        for (const ProjectGroup &g : all)
            ids.append(g.id);
        // Is -1 when the bucket is not among the snapshot's groups; no reorder is sent then, and
        // the method goes on to the project case.
        const qsizetype target = ids.indexOf(bucket.id);
        if (moved != all.end() && target >= 0) {
            // The ids still include the dragged group itself, in the snapshot's order, and
            // `target` is counted in that same list.
            reorder(*moved, beforeIdForDrop(ids, target, after));
            return true;
        }
    }
    if (const auto dragged = manageProjectsDragged(mime, projectPasteboardType)) {
        for (const Project &project : m_model->snapshot().projects) {
            if (project.id == *dragged) {
                // The header of a bucket without a group gives no id, which ungroups the project.
                move(project, bucket.group ? std::optional(bucket.group->id) : std::nullopt);
                return true;
            }
        }
    }
    return false;
}

// A row takes drops only from its own bucket, as they change the order and not the group. To
// change group, a project is dropped on a header or sent there by its "Move to" menu.
bool ManageProjectsSheet::projectAccepts(const ProjectBucket &bucket, const Project &row,
                                         const QMimeData *mime) const {
    const auto dragged = manageProjectsDragged(mime, projectPasteboardType);
    if (!dragged || *dragged == row.id)
        return false;
    return std::any_of(bucket.projects.begin(), bucket.projects.end(),
                       [&](const Project &p) { return p.id == *dragged; });
}

// Does not rely on projectAccepts() having been asked: both ends are looked up again in the bucket
// captured with the row. With ids a, b, c, dropping c on a gives from 2 and target 0; a project of
// another bucket gives from -1 and is refused.
bool ManageProjectsSheet::projectDrop(const ProjectBucket &bucket, const Project &row, const QMimeData *mime,
                                      bool after) {
    const auto dragged = manageProjectsDragged(mime, projectPasteboardType);
    if (!dragged || !m_model)
        return false;
    QList<QString> ids;
    for (const Project &p : bucket.projects)
        ids.append(p.id);
    const qsizetype from = ids.indexOf(*dragged);
    const qsizetype target = ids.indexOf(row.id);
    if (from < 0 || target < 0)
        return false;
    reorderProject(*m_model, bucket.projects[from], beforeIdForDrop(ids, target, after));
    return true;
}

QWidget *ManageProjectsSheet::header(const ProjectBucket &bucket, QWidget *parent) {
    auto *box = new QWidget(parent);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 6, 0, 0);
    auto *title = new NativeOrderRow(box);
    title->setTitle(bucket.name);
    title->setSymbol(QStringLiteral("folder"));
    title->setSource(bucket.id, projectGroupPasteboardType);
    // Only a bucket with a group behind it can be dragged; a named one without a group still takes
    // projects.
    title->setDraggable(bucket.group.has_value());
    title->setObjectName(QStringLiteral("group:") + bucket.id);
    // The bucket is captured by value: the one in rebuild()'s loop is gone when the row is dragged
    // over. The rules themselves look at the snapshot of that moment.
    title->setAccepts([this, bucket](const QMimeData *mime) { return headerAccepts(bucket, mime); });
    title->setDrop(
        [this, bucket](const QMimeData *mime, bool after) { return headerDrop(bucket, mime, after); });
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    row->addWidget(title, 1);
    const QList<ProjectGroup> all = groups();
    qsizetype at = -1;
    // Testing bucket.group in the loop's condition keeps it from being read when absent. `at` then
    // stays -1, as it does for a group the snapshot lacks, and the header gets neither arrows nor
    // menu.
    for (qsizetype i = 0; bucket.group && i < all.size(); ++i) {
        if (all[i].id == bucket.group->id)
            at = i;
    }
    if (at >= 0) {
        QList<QString> ids;
        for (const ProjectGroup &g : all)
            ids.append(g.id);
        const ProjectGroup group = all[at];
        auto *up =
            manageProjectsArrow(QStringLiteral("chevron.up"), QStringLiteral("Move group up"), at > 0, box);
        connect(up, &QToolButton::clicked, this,
                [this, group, ids, at] { reorder(group, beforeIdForArrow(ids, at, true)); });
        row->addWidget(up);
        // The arrows are off at the ends of the whole group list: of three groups the first (0)
        // cannot go up, and the last (2) cannot go down, as 2 + 1 is not below 3. A single group
        // has both off.
        auto *down = manageProjectsArrow(QStringLiteral("chevron.down"), QStringLiteral("Move group down"),
                                         at + 1 < all.size(), box);
        connect(down, &QToolButton::clicked, this,
                [this, group, ids, at] { reorder(group, beforeIdForArrow(ids, at, false)); });
        row->addWidget(down);
        // Named for their group, as the project rows' controls are for their project.
        up->setAccessibleName(QStringLiteral("Move ") + group.name + QStringLiteral(" up"));
        down->setAccessibleName(QStringLiteral("Move ") + group.name + QStringLiteral(" down"));
        auto *more = new QToolButton(box);
        more->setIcon(Icons::icon(QStringLiteral("ellipsis")));
        more->setAccessibleName(QStringLiteral("Actions for ") + group.name);
        more->setPopupMode(QToolButton::InstantPopup);
        more->setAutoRaise(true);
        auto *menu = new QMenu(more);
        connect(menu->addAction(QStringLiteral("Rename…")), &QAction::triggered, this, [this, group] {
            if (m_model)
                (new ProjectGroupEditor(*m_model, group, this))->open();
        });
        // Only the group is named in the request, no project. The revision sent is the one the row
        // was built from; since the arrangement text includes it, a newer revision in the snapshot
        // brings a new row and menu with it.
        connect(menu->addAction(QStringLiteral("Remove group (keep projects)")), &QAction::triggered, this,
                [this, group] {
                    if (m_model)
                        m_model->act(QStringLiteral("projectGroup.remove"),
                                     {{QStringLiteral("id"), group.id},
                                      {QStringLiteral("expectedRevision"), group.revision}});
                });
        more->setMenu(menu);
        row->addWidget(more);
    }
    return box;
}

// Builds two lines in one block: the draggable title with its controls, and release tracking
// below. `index` is the project's place in its bucket, not in the workspace.
QWidget *ManageProjectsSheet::projectBlock(const ProjectBucket &bucket, const Project &project,
                                           qsizetype index, QWidget *parent) {
    auto *block = new QWidget(parent);
    block->setObjectName(QStringLiteral("project:") + project.id);
    // Set while the block is being built, before assistive technology can ask for its interface,
    // which Qt keeps once made.
    block->setProperty(kManageProjectsRowProperty, true);
    block->setAccessibleName(project.name);
    auto *column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    auto *title = new NativeOrderRow(block);
    title->setTitle(project.name);
    title->setSymbol(QStringLiteral("line.3.horizontal"));
    title->setSource(project.id, projectPasteboardType);
    // Bucket and project are copied into both handlers, as they must last as long as the row and
    // not just this call.
    title->setAccepts(
        [this, bucket, project](const QMimeData *mime) { return projectAccepts(bucket, project, mime); });
    title->setDrop([this, bucket, project](const QMimeData *mime, bool after) {
        return projectDrop(bucket, project, mime, after);
    });
    row->addWidget(title, 1);
    QList<QString> ids;
    for (const Project &p : bucket.projects)
        ids.append(p.id);
    // Arrows stay within the bucket: the first project of the second bucket has index 0 and cannot
    // go up, though other projects stand above it.
    auto *up = manageProjectsArrow(QStringLiteral("chevron.up"), QStringLiteral("Move project up"), index > 0,
                                   block);
    connect(up, &QToolButton::clicked, this, [this, project, ids, index] {
        if (m_model)
            reorderProject(*m_model, project, beforeIdForArrow(ids, index, true));
    });
    // Its help says what it does; its name also says to which project, as the rows around it are alike.
    up->setAccessibleName(QStringLiteral("Move ") + project.name + QStringLiteral(" up"));
    row->addWidget(up);
    auto *down = manageProjectsArrow(QStringLiteral("chevron.down"), QStringLiteral("Move project down"),
                                     index + 1 < ids.size(), block);
    down->setAccessibleName(QStringLiteral("Move ") + project.name + QStringLiteral(" down"));
    connect(down, &QToolButton::clicked, this, [this, project, ids, index] {
        if (m_model)
            reorderProject(*m_model, project, beforeIdForArrow(ids, index, false));
    });
    row->addWidget(down);
    auto *moveTo = new QPushButton(QStringLiteral("Move to"), block);
    moveTo->setAutoDefault(false);
    auto *menu = new QMenu(moveTo);
    connect(menu->addAction(QStringLiteral("Ungrouped")), &QAction::triggered, this,
            [this, project] { move(project, std::nullopt); });
    // The menu is filled once, when the row is built; a group added or renamed later changes the
    // arrangement text, and the new row gets a new menu.
    for (const ProjectGroup &group : groups()) {
        const QString id = group.id;
        connect(ui::addMenuItem(*menu, {group.name}), &QAction::triggered, this,
                [this, project, id] { move(project, id); });
    }
    moveTo->setMenu(menu);
    row->addWidget(moveTo);
    auto *rename = new QPushButton(QStringLiteral("Rename…"), block);
    rename->setAutoDefault(false);
    // One sheet serves both buttons: false in ProjectAction opens it to rename, true, as for
    // Remove below, to remove.
    connect(rename, &QPushButton::clicked, this, [this, project] {
        if (m_model)
            (new ProjectActionSheet(*m_model, ProjectAction{project, false}, this))->open();
    });
    row->addWidget(rename);
    auto *remove = new QPushButton(QStringLiteral("Remove…"), block);
    remove->setAutoDefault(false);
    connect(remove, &QPushButton::clicked, this, [this, project] {
        if (m_model)
            (new ProjectActionSheet(*m_model, ProjectAction{project, true}, this))->open();
    });
    row->addWidget(remove);
    column->addLayout(row);
    auto *second = new QHBoxLayout;
    // bind_front stores a copy of the QPointer, so the toggle's callback holds its own guarded
    // pointer to the model and does not go through this sheet.
    auto *tracking =
        new ReleaseTrackingToggle(std::bind_front(&changeReleaseTracking, m_model), project, block);
    second->addWidget(tracking);
    // The rows are alike but for their project: each control's name says which one it acts on.
    moveTo->setAccessibleName(QStringLiteral("Move ") + project.name + QStringLiteral(" to a group"));
    rename->setAccessibleName(QStringLiteral("Rename ") + project.name + QStringLiteral("\u2026"));
    remove->setAccessibleName(QStringLiteral("Remove ") + project.name + QStringLiteral("\u2026"));
    tracking->switchButton()->setAccessibleName(QStringLiteral("Track releases for ") + project.name);
    second->addWidget(ui::styledLabel(QStringLiteral("Agents record delivered software builds"),
                                      ui::TextStyle::Caption, block, true),
                      1);
    column->addLayout(second);
    column->addWidget(ui::divider(block));
    return block;
}

} // namespace kelm
