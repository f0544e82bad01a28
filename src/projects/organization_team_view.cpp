/*
 * Builds the page that lists an organization's members and keeps it in step with the app and team
 * models. Signals from either model are folded into one queued refresh, which gathers a source
 * value from both, turns it into rows and hands them to the list's model. Mouse releases come
 * through an event filter on the list's viewport and go to activate(); the list's pressed signal
 * goes to press(), which picks a part by the row's kind and also ends in activate(). A group's
 * collapsed state lives in the defaults, so a toggle writes there and rebuilds the rows.
 */
#include "projects/organization_team_view.h"

#include "platform/defaults.h"
#include "platform/detached_task.h"
#include "platform/icons.h"
#include "projects/organization_team_list.h"
#include "projects/organization_team_model.h"
#include "projects/team_input_details.h"
#include "state/app_model.h"
#include "team/model/team_model.h"
#include "ui/text/as_written.h"
#include "ui/text/elided_label.h"
#include "ui/text/inline_error.h"
#include "ui/text/line_first_label.h"
#include "ui/text/menu_text.h"
#include "ui/text/ui_style.h"
#include "ui/widgets/project_group_surface.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace kelm {

namespace {

// Goes into collapsedKey() both where refreshNow() reads a group's state and where activate()
// writes it. The two must agree, or a toggled group would not be found collapsed at the next
// refresh.
constexpr char kDashboardSurface[] = "team";

} // namespace

OrganizationTeamView::OrganizationTeamView(AppModel &model, TeamModel &team, std::optional<QString> projectID,
                                           QWidget *parent)
    : QWidget(parent)
    , m_model(&model)
    , m_team(&team)
    , m_projectID(std::move(projectID)) {
    setObjectName(QStringLiteral("organization.team"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *header = new QWidget(this);
    auto *headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(20, 20, 20, 20);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(4);
    // A project's name may be longer than the header holds: it ends in "…".
    m_title = new ui::ElidedLabel(QString(), header);
    m_title->setObjectName(QStringLiteral("organization.title"));
    // Left to itself a QLabel guesses the format, and a project name holding tags could be drawn
    // as rich text.
    m_title->setTextFormat(Qt::PlainText);
    QFont titleFont = m_title->font();
    titleFont.setPixelSize(25);
    titleFont.setWeight(QFont::DemiBold);
    m_title->setFont(titleFont);
    titles->addWidget(m_title);
    titles->addWidget(ui::subtitleLabel(QStringLiteral("See who is working and who needs your input."),
                                        ui::TextStyle::Callout, header));
    headerLayout->addLayout(titles, 1);
    auto *show = new QLabel(QStringLiteral("Show"), header);
    headerLayout->addWidget(show);
    m_filter = new QComboBox(header);
    m_filter->setObjectName(QStringLiteral("organization.filter"));
    m_filter->setFixedWidth(180);
    show->setBuddy(m_filter);
    // Items go in by the order of allCases(), which refreshNow() relies on when it sets the index
    // from a filter's position there. The raw value kept with each item is what the handler below
    // reads back.
    for (TeamOverviewFilter filter : teamoverviewfilter::allCases())
        m_filter->addItem(teamoverviewfilter::label(filter), teamoverviewfilter::rawValue(filter));
    headerLayout->addWidget(m_filter);
    layout->addWidget(header);
    layout->addWidget(ui::divider(this));

    m_error = new InlineError(this);
    m_error->setObjectName(QStringLiteral("organization.error"));
    m_error->setContentsMargins(20, 20, 20, 20);
    layout->addWidget(m_error);
    auto *retryRow = new QHBoxLayout;
    retryRow->setContentsMargins(20, 0, 20, 8);
    m_retry = new QPushButton(QStringLiteral("Retry"), this);
    m_retry->setObjectName(QStringLiteral("organization.retry"));
    m_retry->setAutoDefault(false);
    retryRow->addWidget(m_retry);
    retryRow->addStretch(1);
    layout->addLayout(retryRow);

    m_rows = new OrganizationTeamModel(this);
    m_delegate = new OrganizationTeamDelegate(this);
    m_list = new OrganizationTeamList(*m_rows, this);
    m_list->setObjectName(QStringLiteral("organization.members"));
    m_list->setAccessibleName(QStringLiteral("Organization members"));
    m_list->setItemDelegate(m_delegate);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setUniformItemSizes(false);
    // Without tracking, moves arrive only while a button is held down, and the hover would not
    // follow the pointer.
    m_list->setMouseTracking(true);
    // In a scroll area the viewport gets the mouse events, so the filter sits there and not on the
    // list itself.
    m_list->viewport()->installEventFilter(this);
    layout->addWidget(m_list, 1);
    connect(m_list, &OrganizationTeamList::pressed, this, &OrganizationTeamView::press);

    // activated comes only from a person's choice, not from setCurrentIndex(), so refreshNow() can
    // set the picker without writing the filter back. The handler changes only the model; the rows
    // follow through organizationFilterChanged.
    connect(m_filter, &QComboBox::activated, this, [this](int index) {
        const std::optional<TeamOverviewFilter> filter =
            teamoverviewfilter::fromRawValue(m_filter->itemData(index).toString());
        if (m_model && filter)
            m_model->setOrganizationFilter(*filter);
    });
    connect(m_retry, &QPushButton::clicked, this, [this] {
        if (m_team)
            detach(m_team->refresh(), "reloading the organization overview");
    });
    // The braces deduce one type for the whole list, so a signal added here must have the same
    // signature as the others.
    for (auto signal : {&TeamModel::overviewMembersChanged, &TeamModel::overviewLoadedChanged,
                        &TeamModel::overviewErrorChanged, &TeamModel::membersChanged})
        connect(&team, signal, this, &OrganizationTeamView::scheduleRefresh);
    for (auto signal : {&AppModel::organizationFilterChanged, &AppModel::projectsAndCollectionsChanged})
        connect(&model, signal, this, &OrganizationTeamView::scheduleRefresh);
    // The first fill runs directly, so the page has its content when the constructor returns. It
    // has to come last, as it writes to the widgets and the row model made above.
    refreshNow();
}

// Takes effect before returning, unlike a model's signal. A refresh already queued then finds its
// flag cleared and does nothing.
void OrganizationTeamView::setProjectID(std::optional<QString> projectID) {
    if (projectID == m_projectID)
        return;
    m_projectID = std::move(projectID);
    refreshNow();
}

void OrganizationTeamView::scheduleRefresh() {
    if (m_refreshQueued)
        return;
    m_refreshQueued = true;
    // The several signals of one reload make one update.
    QTimer::singleShot(0, this, [this] {
        // A direct refreshNow() may have run since the timer was set and cleared the flag; the
        // rows are then already rebuilt and this turn is skipped.
        if (m_refreshQueued)
            refreshNow();
    });
}

// The flag is cleared before the check for the models, so an early return cannot leave it set and
// block later requests.
void OrganizationTeamView::refreshNow() {
    m_refreshQueued = false;
    if (!m_model || !m_team)
        return;
    const Snapshot &snapshot = m_model->snapshot();
    m_title->setText(organizationteam::title(snapshot.projects, m_projectID));
    m_filter->setCurrentIndex(int(teamoverviewfilter::allCases().indexOf(m_model->organizationFilter())));
    const std::optional<QString> &error = m_team->overviewError();
    m_error->setText(error);
    m_retry->setVisible(error.has_value());

    OrganizationTeamSource source;
    source.projects = snapshot.projects;
    source.groups = snapshot.projectGroups;
    source.projectID = m_projectID;
    source.filter = m_model->organizationFilter();
    source.overview = m_team->overviewMembers();
    source.members = m_team->members();
    source.overviewLoaded = m_team->overviewLoaded();
    source.overviewError = error;
    Defaults *defaults = &m_model->defaults();
    // A group with no stored value counts as expanded. The lambda holds a plain pointer to the
    // defaults, so it must not be kept for use after the model is gone.
    source.collapsed = [defaults](const QString &bucketID) {
        return defaults
            ->boolean(ProjectGroupSurface::collapsedKey(QString::fromLatin1(kDashboardSurface), bucketID))
            .value_or(false);
    };
    m_rows->setRows(organizationteam::rows(source));

    // An open popup follows its member's record; it closes when the member is no longer listed.
    if (m_details) {
        // Positions may have shifted with the new rows, so the member is found again by key. For
        // the id "a7" the key "member:a7" is tried first, and "chief:a7" counts only when that
        // gives a negative index.
        const int row = m_rows->indexOfKey(QStringLiteral("member:") + m_details->member().id);
        const int chief = m_rows->indexOfKey(QStringLiteral("chief:") + m_details->member().id);
        const int at = row >= 0 ? row : chief;
        // Being listed is not enough: a count that falls from 2 to 1 updates the popup, and one
        // that falls from 1 to 0 closes it.
        if (at >= 0 && m_rows->row(at).member && m_rows->row(at).member->needsInputCount >= 1)
            m_details->setMember(*m_rows->row(at).member);
        else
            m_details->close();
    }
}

// The index may come from outside and is checked here; the two private helpers it calls read the
// row without checking again.
void OrganizationTeamView::activate(int index, OrganizationTeamDelegate::Part part) {
    if (!m_model || index < 0 || index >= m_rows->rowCount())
        return;
    const OrganizationTeamRow &row = m_rows->row(index);
    using Part = OrganizationTeamDelegate::Part;
    switch (part) {
    case Part::Main:
        if (row.member)
            m_model->openOverviewMember(*row.member);
        break;
    case Part::InputBadge:
        showInputDetails(index);
        break;
    // The place is computed from the same rectangle and font as the hit test in eventFilter(), so
    // the menu opens under the control that was clicked. popup() wants screen coordinates, hence
    // the mapping.
    case Part::Menu: {
        const QRect rect = m_list->visualRect(m_rows->index(index));
        const OrganizationTeamDelegate::MemberGeometry geometry =
            row.member ? OrganizationTeamDelegate::memberGeometry(rect, *row.member, m_list->font())
                       : OrganizationTeamDelegate::MemberGeometry{};
        showConversationsMenu(index, m_list->viewport()->mapToGlobal(geometry.menu.bottomLeft()));
        break;
    }
    case Part::ProjectTitle:
        if (row.projectID)
            m_model->switchProject(*row.projectID);
        break;
    // Stores the opposite of the state the row was built with: an expanded row writes true, and
    // the next refresh reads it back as collapsed. The refresh is called here because no signal
    // connected in the constructor is one of the defaults' own. Nothing may read row after it,
    // since the rows are replaced.
    case Part::GroupHeader: {
        const QString key =
            ProjectGroupSurface::collapsedKey(QString::fromLatin1(kDashboardSurface), row.bucketID);
        m_model->defaults().setValue(key, !row.collapsed);
        refreshNow();
        break;
    }
    case Part::AddChief:
        m_model->sheets().setMemberSheet(TeamMemberSheetRequest{std::nullopt, true});
        break;
    case Part::None:
        break;
    }
}

// Turns Main into the part that fits the row's kind, because activate() takes Main only as opening
// a member. Main on a group header, for instance, becomes GroupHeader and toggles the group. Other
// parts pass through unchanged.
void OrganizationTeamView::press(int index, OrganizationTeamDelegate::Part part) {
    if (index < 0 || index >= m_rows->rowCount())
        return;
    using Part = OrganizationTeamDelegate::Part;
    if (part != Part::Main) {
        activate(index, part);
        return;
    }
    // The row's main action: open the member, the project, the group or the set-up.
    const OrganizationTeamRow &row = m_rows->row(index);
    switch (row.kind) {
    case OrganizationTeamRow::Kind::Member:
        activate(index, Part::Main);
        break;
    case OrganizationTeamRow::Kind::SectionHeader:
        if (row.projectID)
            activate(index, Part::ProjectTitle);
        break;
    case OrganizationTeamRow::Kind::GroupHeader:
        activate(index, Part::GroupHeader);
        break;
    case OrganizationTeamRow::Kind::AddChief:
        activate(index, Part::AddChief);
        break;
    case OrganizationTeamRow::Kind::Text:
        break;
    }
}

// popup() returns at once, and the rows may be rebuilt while the menu is open. The actions
// therefore hold copies of the ids, not a reference to the row, and check the model again when
// chosen.
void OrganizationTeamView::showConversationsMenu(int index, const QPoint &at) {
    const OrganizationTeamRow &row = m_rows->row(index);
    if (!row.member || row.member->conversations.isEmpty())
        return;
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("organization.conversations"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const QString memberID = row.member->id;
    for (const TeamOverviewConversation &conversation : row.member->conversations) {
        QAction *action = ui::addMenuItem(*menu, {conversation.title}, {conversation.attentionLabel()});
        const QString conversationID = conversation.id;
        connect(action, &QAction::triggered, this, [this, memberID, conversationID] {
            const std::optional<QString> link = organizationteam::conversationLink(memberID, conversationID);
            if (link && m_model)
                m_model->openTeamSession(*link);
        });
    }
    menu->popup(at);
}

void OrganizationTeamView::showInputDetails(int index) {
    const OrganizationTeamRow &row = m_rows->row(index);
    if (!row.member || !m_model)
        return;
    // An earlier popup is closed first, as m_details can follow only one through later refreshes.
    if (m_details)
        m_details->close();
    m_details = new TeamInputDetails(*m_model, *row.member, this);
    const QRect rect = m_list->visualRect(m_rows->index(index));
    const QRect badge =
        OrganizationTeamDelegate::memberGeometry(rect, *row.member, m_list->font()).inputBadge;
    // The size must be settled before the move, since the position depends on the width. With the
    // badge's right edge at 500, its bottom at 60 and a popup 320 wide, the corner lands at 180,
    // 64 in the viewport, so the right edges line up.
    m_details->adjustSize();
    m_details->move(
        m_list->viewport()->mapToGlobal(QPoint(badge.right() - m_details->width(), badge.bottom() + 4)));
    m_details->show();
    // A window of its own takes the keyboard only when asked: a pop-up's grab once did that for it.
    m_details->raise();
    m_details->activateWindow();
}

// Watches without consuming: the event goes on to the base class, whose answer is returned, so the
// list still handles it.
bool OrganizationTeamView::eventFilter(QObject *watched, QEvent *event) {
    using Part = OrganizationTeamDelegate::Part;
    if (watched == m_list->viewport()) {
        switch (event->type()) {
        case QEvent::MouseMove:
        case QEvent::MouseButtonRelease: {
            const auto *mouse = static_cast<QMouseEvent *>(event);
            const QPoint point = mouse->position().toPoint();
            // Below the last row the index is invalid; the part is then None, which clears the
            // hover and brings back the arrow cursor.
            const QModelIndex index = m_list->indexAt(point);
            const Part part = index.isValid() ? OrganizationTeamDelegate::partAt(m_list->visualRect(index),
                                                                                 m_rows->row(index.row()),
                                                                                 point, m_list->font())
                                              : Part::None;
            m_delegate->setHover(index, part);
            m_list->viewport()->setCursor(part == Part::None ? Qt::ArrowCursor : Qt::PointingHandCursor);
            // Repaints the whole viewport, so that the row the pointer left loses its hover as
            // well as the new one gaining it.
            m_list->viewport()->update();
            // A click acts on release, on the part under the pointer at that moment. It comes last
            // because activate() may replace the rows, and index must not be used after that.
            if (event->type() == QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton &&
                index.isValid())
                activate(index.row(), part);
            break;
        }
        // No move event follows once the pointer is outside, so the last hovered row would stay
        // lit without this.
        case QEvent::Leave:
            m_delegate->setHover({}, Part::None);
            m_list->viewport()->update();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace kelm
