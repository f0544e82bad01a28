/*
 * Shows one screen for the model's current state, above a tray and a dock that stay for the life
 * of the view. A change signal of the model or its team calls reroute(), which computes a
 * DetailRoute and compares it with the last one. If the screen still fits, update() passes the new
 * values into it; otherwise the old widget is hidden and deleted later, and build() makes the
 * next. The route, the screen and the build count change together there, so a new kind of screen
 * needs a case in build(), and one in update() if its values can change while it stays.
 */
#include "shell/detail_view.h"

#include "collections/collection_view.h"
#include "dashboards/usage_dashboard_view.h"
#include "knowledge/views/knowledge_library_view.h"
#include "outline/views/native_outline.h"
#include "platform/icons.h"
#include "projects/organization_team_view.h"
#include "releases/releases_view.h"
#include "schedules/maintenance_view.h"
#include "state/app_model.h"
#include "team/conversation/team_area.h"
#include "team/dock/team_activity_dock.h"
#include "team/model/team_model.h"
#include "ui/focus/tab_order.h"
#include "ui/text/ui_style.h"
#include "ui/widgets/empty_state.h"
#include "work/task_queue_tray.h"
#include "work/work_view.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace kelm {

namespace {

// A centred progress indicator with a label under it.
QWidget *progressState(const QString &text, QWidget *parent = nullptr) {
    auto *widget = new QWidget(parent);
    auto *layout = new QVBoxLayout(widget);
    layout->setSpacing(12);
    layout->addStretch(1);
    auto *bar = new QProgressBar(widget);
    // A range of 0 to 0 turns the bar into a busy indicator without a percentage.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedSize(160, 6);
    layout->addWidget(bar, 0, Qt::AlignHCenter);
    auto *label = new QLabel(text, widget);
    label->setObjectName(QStringLiteral("progressText"));
    label->setAlignment(Qt::AlignHCenter);
    ui::makeSecondary(label);
    layout->addWidget(label, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    return widget;
}

// The loading state of a project switch: progress while connected, else the failure and Retry.
class ProjectLoadingState : public QWidget {
public:
    // Leaves the label empty and both the bar and the button visible; show(route) must follow
    // before the widget is seen, as build() makes sure.
    ProjectLoadingState(AppModel &model, QWidget *parent)
        : QWidget(parent)
        , m_model(&model) {
        auto *layout = new QVBoxLayout(this);
        layout->setSpacing(12);
        layout->addStretch(1);
        m_bar = new QProgressBar(this);
        m_bar->setRange(0, 0);
        m_bar->setTextVisible(false);
        m_bar->setFixedSize(160, 6);
        layout->addWidget(m_bar, 0, Qt::AlignHCenter);
        m_text = new QLabel(this);
        m_text->setObjectName(QStringLiteral("progressText"));
        // The text contains a project's name, which a label left on automatic format could render
        // as markup.
        m_text->setTextFormat(Qt::PlainText);
        m_text->setAlignment(Qt::AlignHCenter);
        layout->addWidget(m_text, 0, Qt::AlignHCenter);
        m_retry = new QPushButton(QStringLiteral("Retry"), this);
        layout->addWidget(m_retry, 0, Qt::AlignHCenter);
        layout->addStretch(1);
        connect(m_retry, &QPushButton::clicked, this, [this] {
            if (m_model)
                m_model->refresh();
        });
    }

    // Shares its name with QWidget::show() and hides it for callers that hold this class; it fills
    // the state in but does not put the widget on screen. For a project called Atlas it reads
    // "Loading Atlas…" with the bar, or "Could not load Atlas." with Retry in the bar's place.
    void show(const DetailRoute &route) {
        m_bar->setVisible(!route.couldNotLoad);
        m_retry->setVisible(route.couldNotLoad);
        m_text->setText(route.couldNotLoad
                            ? QStringLiteral("Could not load ") + route.projectName + QLatin1Char('.')
                            : QStringLiteral("Loading ") + route.projectName + QStringLiteral("\u2026"));
    }

private:
    // Becomes null when the model is destroyed, which the Retry handler checks before it
    // refreshes.
    QPointer<AppModel> m_model;
    QProgressBar *m_bar;
    QLabel *m_text;
    QPushButton *m_retry;
};

// The Team area, with a way back to the overview while the organization views are shown.
class TeamColumn : public QWidget {
public:
    // The header, the name label and the area must all exist before the closing show(route), which
    // touches each of them.
    TeamColumn(AppModel &model, const DetailRoute &route, QWidget *parent)
        : QWidget(parent)
        , m_model(&model) {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        m_header = new QWidget(this);
        auto *headerLayout = new QHBoxLayout(m_header);
        headerLayout->setContentsMargins(22, 12, 22, 0);
        auto *back = new QToolButton(m_header);
        back->setIcon(Icons::icon(QStringLiteral("chevron.left")));
        back->setText(QStringLiteral("Team overview"));
        back->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        back->setAutoRaise(true);
        // The navigation change can lead straight to reroute() and replace this column while the
        // button is still sending its click; that works because reroute() deletes the old screen
        // later, not at once.
        connect(back, &QToolButton::clicked, this, [this] {
            if (m_model)
                m_model->setNavigation(m_model->organizationTeamDestination());
        });
        headerLayout->addWidget(back);
        m_projectName = new QLabel(m_header);
        m_projectName->setTextFormat(Qt::PlainText);
        ui::makeSecondary(m_projectName);
        headerLayout->addWidget(m_projectName);
        headerLayout->addStretch(1);
        layout->addWidget(m_header);
        m_area = new TeamArea(model, model.team(), route.memberID, this);
        layout->addWidget(m_area, 1);
        show(route);
    }

    void show(const DetailRoute &route) {
        m_header->setVisible(route.teamOverviewHeader);
        m_projectName->setText(route.headerProjectName);
        // The area is told only of a different member, so a change of the header or the project's
        // name alone leaves it as it is.
        if (m_area->memberID() != route.memberID)
            m_area->setMemberID(route.memberID);
    }

private:
    QPointer<AppModel> m_model;
    QWidget *m_header;
    QLabel *m_projectName;
    TeamArea *m_area;
};

} // namespace

// The builder keeps a plain pointer to the model, so it must not be called once the model is gone.
// Each call makes a new outline owned by the given parent and moves the child handler into it.
CollectionView::OutlineBuilder collectionOutlines(AppModel &model) {
    return [m = &model](const QString &collectionID, const QString &placement,
                        std::function<void(const Entry &)> addChild, QWidget *parent) -> QWidget * {
        auto *outline = new NativeOutline(*m, collectionID, placement, parent);
        outline->addChild = std::move(addChild);
        return outline;
    };
}

// The order matters: the content layout and the tray are made before the first reroute(), which
// adds a screen to the one and places it in the Tab order before the other.
DetailView::DetailView(AppModel &model, QWidget *parent)
    : QWidget(parent)
    , m_model(&model) {
    // The content column reads as the page, the sidebar beside it as chrome.
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The screen gets a container of its own that takes all spare height, so swapping screens
    // never changes the places of the tray and the dock in the outer layout.
    auto *content = new QWidget(this);
    m_content = new QVBoxLayout(content);
    m_content->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content, 1);
    m_tray = new TaskQueueTray(model, this);
    layout->addWidget(m_tray);
    layout->addWidget(new TeamActivityDock(model, model.team(), model.conversationTabs(), this));

    // The braced list compiles only while these signals share one signature; a signal with other
    // parameters needs its own connect, as the team's does below.
    for (auto signal : {&AppModel::loadingChanged, &AppModel::connectedChanged, &AppModel::coreStateChanged,
                        &AppModel::snapshotChanged, &AppModel::selectedProjectIDChanged,
                        &AppModel::navigationChanged, &AppModel::organizationModeChanged}) {
        connect(&model, signal, this, &DetailView::reroute);
    }
    // The route depends on whether the team has members, so the first one arriving or the last one
    // leaving can change the screen.
    connect(&model.team(), &TeamModel::membersChanged, this, &DetailView::reroute);
    reroute();
}

void DetailView::reroute() {
    if (!m_model)
        return;
    const DetailRoute route =
        routeDetail(DetailRouteInput::from(*m_model, m_model->team().members().isEmpty()));
    // Without a previous route there is nothing to compare with, and a screen destroyed from
    // elsewhere reads as null; both cases build anew even if the route is equal.
    if (m_routed && m_screen && route.sameScreen(m_route)) {
        update(route);
        // Stored although the screen stays, so that route() and the next comparison use the latest
        // values.
        m_route = route;
        return;
    }
    if (m_screen) {
        // Later: the old screen may be the sender of the change that brought us here.
        m_screen->hide();
        // Taken out of the layout now, since the widget itself lives on until control returns to
        // the event loop.
        m_content->removeWidget(m_screen);
        m_screen->deleteLater();
    }
    // Set before build(), so that whatever asks for route() while the screen is being made gets
    // the new one.
    m_route = route;
    m_routed = true;
    m_screen = build(route);
    ++m_builds;
    m_content->addWidget(m_screen);
    // A screen is made after the tray and the dock below it: Tab reads it before them.
    placeScreenInTabOrder();
    // A child made inside a parent already on screen starts hidden. The call goes through a
    // QWidget pointer, so it reaches QWidget::show() and not the show(route) of the classes above.
    m_screen->show();
}

void DetailView::placeScreenInTabOrder() {
    if (m_screen)
        ui::tabBefore(*m_screen, *m_tray);
}

// The casts are unchecked. They hold because reroute() comes here only when the route asks for the
// same screen as before, so each case must name the class that build() makes for it. Screens under
// the default take nothing from a changed route.
void DetailView::update(const DetailRoute &route) {
    switch (route.screen) {
    case DetailScreen::ProjectLoading:
        static_cast<ProjectLoadingState *>(m_screen.data())->show(route);
        break;
    case DetailScreen::Team:
        static_cast<TeamColumn *>(m_screen.data())->show(route);
        break;
    case DetailScreen::OrganizationTeam:
        static_cast<OrganizationTeamView *>(m_screen.data())->setProjectID(route.projectID);
        break;
    default:
        break;
    }
}

// The caller must have checked the model, which is dereferenced at once. The widget returned
// belongs to the content area but is not yet in its layout.
QWidget *DetailView::build(const DetailRoute &route) {
    AppModel &model = *m_model;
    // Made inside the content area: reparenting a whole screen afterwards sends every widget of it a
    // style change, and the outline of a large collection lays out all its rows again for that.
    QWidget *const parent = m_content->parentWidget();
    switch (route.screen) {
    case DetailScreen::OpeningWorkspace:
        return progressState(QStringLiteral("Opening your workspace\u2026"), parent);
    case DetailScreen::WorkspaceUnavailable: {
        auto *state = new EmptyState(QStringLiteral("exclamationmark.triangle"),
                                     QStringLiteral("Kelm couldn\u2019t open your workspace"), route.failure,
                                     nullptr, parent);
        state->setObjectName(QStringLiteral("workspaceUnavailable"));
        return state;
    }
    case DetailScreen::ProjectLoading: {
        auto *state = new ProjectLoadingState(model, parent);
        state->show(route);
        return state;
    }
    case DetailScreen::Knowledge:
        return new KnowledgeLibraryView(model.knowledge(), std::nullopt, false, parent);
    case DetailScreen::FirstProject: {
        auto *create = new QPushButton(QStringLiteral("Create your first project"));
        create->setDefault(true);
        create->setMinimumHeight(34);
        create->setObjectName(QStringLiteral("createFirstProject"));
        // The handler holds its own guarded pointer, so a click after the model's end does
        // nothing.
        QPointer<AppModel> guarded = m_model;
        connect(create, &QPushButton::clicked, this, [guarded] {
            if (guarded)
                guarded->setShowingNewProject(true);
        });
        return new EmptyState(
            QStringLiteral("square.stack.3d.up"), QStringLiteral("A shared picture of the work"),
            QStringLiteral("Create a project to organize ideas, plan what comes next, and follow "
                           "your agents\u2019 progress."),
            create, parent);
    }
    case DetailScreen::UsageDashboard:
        return new UsageDashboardView(model, parent);
    case DetailScreen::OrganizationTeam:
        return new OrganizationTeamView(model, model.team(), route.projectID, parent);
    case DetailScreen::OrganizationWork:
        // The four WorkView screens differ only in their arguments: a collection, a project and a
        // flag. This one and ProjectWork both pass the route's project, and the flag alone tells
        // them apart.
        return new WorkView(model, std::nullopt, route.project, true, parent);
    case DetailScreen::Releases:
        // A route without a project passes an empty string.
        return new ReleasesView(model, route.projectID.value_or(QString()), parent);
    case DetailScreen::Maintenance:
        return new MaintenanceView(model, parent);
    case DetailScreen::Team:
        return new TeamColumn(model, route, parent);
    case DetailScreen::AllWork:
        return new WorkView(model, std::nullopt, std::nullopt, false, parent);
    case DetailScreen::ProjectWork:
        return new WorkView(model, std::nullopt, route.project, false, parent);
    case DetailScreen::ChooseCollection:
        return new EmptyState(QStringLiteral("sidebar.left"), QStringLiteral("Choose a collection"),
                              QStringLiteral("Your project\u2019s collections appear in the sidebar."),
                              nullptr, parent);
    case DetailScreen::CollectionWork:
        return new WorkView(model, route.collection, std::nullopt, false, parent);
    case DetailScreen::Collection:
        // A route to this screen must carry a collection, as it is dereferenced without a check.
        return new CollectionView(model, *route.collection, route.roadmap, collectionOutlines(model), parent);
    }
    // Reached only by a value outside the cases; an empty widget spares reroute() a null screen.
    // The switch has no default, so a compiler that checks enum switches can point out a screen
    // without a case.
    return new QWidget(parent);
}

} // namespace kelm
