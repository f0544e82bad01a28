/*
 * Builds the sidebar column from top to bottom (project switcher, list, collection bar, footer)
 * and keeps it in step with the application model. State reaches the screen by two paths:
 * updateChrome() sets the controls around the list as soon as a signal arrives, while row changes
 * pass through a zero-length timer to refreshRowsNow(), which diffs new rows into the list's model
 * and then restores the selection. Navigation changes skip the timer and go straight to the list.
 * A pending arrival, set by takeKeyboardToPlace(), is shared by these paths: each step that could
 * complete it calls settleArrival(), which announces it once and forgets it.
 */
#include "shell/sidebar_view.h"

#include "core/development_context.h"
#include "model/project_bucket.h"
#include "platform/detached_task.h"
#include "platform/icons.h"
#include "shell/sidebar_items.h"
#include "shell/sidebar_list_view.h"
#include "shell/sidebar_model.h"
#include "state/app_model.h"
#include "team/model/team_model.h"
#include "ui/sheets/busy_area.h"
#include "ui/text/announced_label.h"
#include "ui/text/as_written.h"
#include "ui/text/elided_label.h"
#include "ui/text/menu_text.h"
#include "ui/text/ui_style.h"
#include "ui/theme/kelm_theme.h"
#include "ui/widgets/switch_button.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>

namespace kelm {

namespace {

// An empty title gives an icon-only button, which then has no text for a tooltip or a screen
// reader, so the caller sets both, as is done for Trash.
QToolButton *borderlessButton(const QString &symbol, const QString &title, QWidget *parent) {
    auto *button = new QToolButton(parent);
    button->setIcon(Icons::icon(symbol));
    button->setText(title);
    button->setToolButtonStyle(title.isEmpty() ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(true);
    button->setIconSize(QSize(16, 16));
    return button;
}

class Dot : public QWidget {
public:
    explicit Dot(QWidget *parent)
        : QWidget(parent) {
        setFixedSize(6, 6);
    }
    void setColour(const QColor &colour) {
        m_colour = colour;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_colour);
        painter.drawEllipse(rect());
    }

private:
    QColor m_colour;
};

// The project switcher: its title with a small chevron after it, like a borderless pop-up menu. The
// style's own menu arrow is left out; in several styles it is a few pixels tucked under the text. Its
// text() holds the title escaped for mnemonics; it paints the title as shown.
// A class of its own, so that readers of the window tell it from a plain tool button: it draws no style
// menu arrow over its text and elides a long name itself.
class ProjectSwitcherButton : public QToolButton {
    Q_OBJECT
public:
    explicit ProjectSwitcherButton(QWidget *parent)
        : QToolButton(parent) {}

    // Measures the title as shown, not as stored with its mnemonic escapes, which would make the
    // button too wide. A title of 80 by 16 pixels gives 80 + 4 + 10 + 6 = 100 wide and 16 + 6 = 22
    // high.
    QSize sizeHint() const override {
        QStyleOptionToolButton option;
        initStyleOption(&option);
        const QSize label = option.fontMetrics.size(Qt::TextSingleLine, ui::asShown(text()));
        return QSize(label.width() + kGap + kChevron + 2 * kPadding,
                     qMax(label.height(), kChevron) + 2 * kPadding);
    }
    // A long project name is elided rather than widening the sidebar.
    QSize minimumSizeHint() const override {
        // Leaves room for the chevron and padding alone, 4 + 10 + 6 = 20 pixels, so the layout may
        // squeeze the title to nothing. The height is that of sizeHint(), so eliding never changes
        // the row's height.
        return QSize(kGap + kChevron + 2 * kPadding, sizeHint().height());
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QStylePainter painter(this);
        QStyleOptionToolButton option;
        initStyleOption(&option);
        // The style draws just the button's frame and its hover and pressed states: without these
        // features it adds no arrow, and without the text it does not draw the title a second time
        // under the one painted below.
        option.features &= ~(QStyleOptionToolButton::Menu | QStyleOptionToolButton::HasMenu);
        option.text.clear();
        painter.drawComplexControl(QStyle::CC_ToolButton, option);

        const QRect area = rect().adjusted(kPadding, 0, -kPadding, 0);
        // QRect::right() is the last pixel inside the rectangle, hence the + 1. In a button 100
        // wide the area runs from 3 to 96, the chevron from 87 to 96, and the label gets 87 - 4 -
        // 3 = 80 pixels, just what sizeHint() reserved; the two calculations must change together.
        const QRect chevron(area.right() - kChevron + 1, area.center().y() - kChevron / 2, kChevron,
                            kChevron);
        const QRect label(area.left(), area.top(), chevron.left() - kGap - area.left(), area.height());
        painter.setFont(font());
        // Takes the active colours even in a window that is not active, so the title dims only
        // when the button is disabled.
        painter.setPen(
            palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
        painter.drawText(label, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         ui::ElidedLabel::elided(ui::asShown(text()), option.fontMetrics, label.width()));
        Icons::icon(QStringLiteral("chevron.down"))
            .paint(&painter, chevron, Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
    }

private:
    static constexpr int kPadding = 3;
    static constexpr int kGap = 4;
    static constexpr int kChevron = 10;
};

} // namespace

// The list needs the row model at construction, so the model is made without a parent and handed
// to the list afterwards. Child objects are deleted in the base destructor, after the list's own
// destructor has run. The order in which the controls are made also matters, as it sets the
// default Tab order.
SidebarView::SidebarView(AppModel &model, QWidget *parent)
    : QWidget(parent)
    , m_model(&model)
    , m_switcher(new ProjectSwitcherButton(this))
    , m_rows(new SidebarModel)
    , m_list(new SidebarListView(model, *m_rows, this))
    , m_collectionBar(new QWidget(this))
    , m_newCollection(borderlessButton(QStringLiteral("plus"), QStringLiteral("Collection"), m_collectionBar))
    , m_status(new QWidget(this))
    , m_statusDot(new Dot(m_status))
    , m_statusText(new QLabel(m_status)) {
    // The rows go with the list, after it has let go of them.
    m_rows->setParent(m_list);
    // Read once: updateChrome() uses it to keep the status line visible even while the core is
    // connected.
    m_development = DevelopmentContext::current().label.has_value();
    setMinimumWidth(kMinimumWidth);
    setMaximumWidth(kMaximumWidth);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // 1. Project switcher.
    auto *switcherRow = new QWidget(this);
    auto *switcherLayout = new QHBoxLayout(switcherRow);
    switcherLayout->setContentsMargins(16, 16, 16, 16);
    switcherLayout->setSpacing(6);
    auto *symbol = new QLabel(switcherRow);
    symbol->setPixmap(Icons::tinted(QStringLiteral("square.stack.3d.up.fill"), KelmTheme::accent(palette()))
                          .pixmap(18, 18));
    switcherLayout->addWidget(symbol);
    m_switcher->setAutoRaise(true);
    m_switcher->setPopupMode(QToolButton::InstantPopup);
    m_switcher->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_switcher->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_switcher->setObjectName(QStringLiteral("projectSwitcher"));
    QFont switcherFont = m_switcher->font();
    switcherFont.setWeight(QFont::DemiBold);
    m_switcher->setFont(switcherFont);
    auto *menu = new QMenu(m_switcher);
    // Refilled at each opening, so the menu needs no updates while closed. Clearing deletes the
    // former actions, and their connections go with them.
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        menu->clear();
        fillProjectMenu(*menu);
    });
    // The button does not take ownership of the menu; it is deleted because the button was made
    // its parent.
    m_switcher->setMenu(menu);
    switcherLayout->addWidget(m_switcher, 0, Qt::AlignLeft);
    switcherLayout->addStretch(1);
    layout->addWidget(switcherRow);

    // 2, 3. Divider and the list.
    layout->addWidget(ui::divider(this));
    // The list alone has a stretch factor, so it takes the height the other parts leave.
    layout->addWidget(m_list, 1);

    // 4. Collection bar.
    auto *barLayout = new QHBoxLayout(m_collectionBar);
    barLayout->setContentsMargins(16, 10, 16, 10);
    barLayout->addWidget(m_newCollection);
    barLayout->addStretch(1);
    QToolButton *trash = borderlessButton(QStringLiteral("trash"), QString(), m_collectionBar);
    trash->setToolTip(QStringLiteral("Trash"));
    trash->setAccessibleName(QStringLiteral("Trash"));
    barLayout->addWidget(trash);
    connect(m_newCollection, &QToolButton::clicked, this, [this] {
        if (m_model)
            m_model->setShowingNewCollection(true);
    });
    connect(trash, &QToolButton::clicked, this, [this] {
        if (m_model)
            m_model->setShowingTrash(true);
    });
    layout->addWidget(m_collectionBar);

    // 5, 6. Divider and footer.
    layout->addWidget(ui::divider(this));
    auto *footer = new QWidget(this);
    auto *footerLayout = new QVBoxLayout(footer);
    footerLayout->setContentsMargins(16, 16, 16, 16);
    footerLayout->setSpacing(12);
    // Made here rather than with the members above, so that Tab reaches it after the collection bar's Trash.
    m_agentAccess = new SwitchButton(QStringLiteral("Agent access"), footer);
    QFont small = ui::font(ui::TextStyle::Callout, m_agentAccess->font());
    m_agentAccess->setFont(small);
    footerLayout->addWidget(m_agentAccess, 0, Qt::AlignLeft);
    connect(m_agentAccess, &SwitchButton::clicked, this, [this](bool on) {
        if (!m_model)
            return;
        // The switch keeps the state chosen, and the keyboard, until the core has taken the change; then
        // it shows the stored state (the old one back when the change failed).
        ui::setBusy(*m_agentAccess, true, QStringLiteral("Changing agent access\u2026"));
        const QJsonObject params{{QStringLiteral("enabled"), on}};
        // The lambda captures nothing and gets its values as parameters, because a coroutine
        // copies parameters into its own frame, while captures stay in the lambda object, which is
        // gone once this statement ends. The guarded pointers let the view or the model go while
        // the call is under way.
        detach(
            [](QPointer<SidebarView> self, QPointer<AppModel> model,
               QJsonObject params) -> QCoro::Task<void> {
                // Held rather than left to propagate, so that the switch is released after a
                // failure as well as after a success; it is thrown again at the end so that the
                // failure still leaves the task.
                std::exception_ptr failure;
                try {
                    if (model) {
                        QCoro::Task<void> acting = model->actAndWait(QStringLiteral("access.set"), params);
                        co_await std::move(acting);
                    }
                } catch (...) {
                    failure = std::current_exception();
                }
                // The view may have been deleted during the wait, so the pointer is tested again
                // here. updateChrome() then puts the snapshot's value on the switch, whether or
                // not the change succeeded.
                if (self) {
                    ui::setBusy(*self->m_agentAccess, false);
                    self->updateChrome();
                }
                if (failure)
                    std::rethrow_exception(failure);
            }(this, m_model, params),
            "changing agent access");
    });
    QToolButton *connections =
        borderlessButton(QStringLiteral("key.horizontal"), QStringLiteral("Agent connections\u2026"), footer);
    QToolButton *integrations =
        borderlessButton(QStringLiteral("link"), QStringLiteral("Integrations\u2026"), footer);
    connect(connections, &QToolButton::clicked, this, [this] {
        if (m_model)
            m_model->setShowingConnections(true);
    });
    connect(integrations, &QToolButton::clicked, this, [this] {
        if (m_model)
            m_model->setShowingIntegrations(true);
    });
    footerLayout->addWidget(connections, 0, Qt::AlignLeft);
    footerLayout->addWidget(integrations, 0, Qt::AlignLeft);
    auto *statusLayout = new QHBoxLayout(m_status);
    statusLayout->setContentsMargins(0, 0, 0, 0);
    statusLayout->setSpacing(5);
    statusLayout->addWidget(m_statusDot, 0, Qt::AlignVCenter);
    m_statusText->setFont(ui::font(ui::TextStyle::Caption, m_statusText->font()));
    ui::makeSecondary(m_statusText);
    statusLayout->addWidget(m_statusText, 0, Qt::AlignVCenter);
    statusLayout->addStretch(1);
    footerLayout->addWidget(m_status);
    layout->addWidget(footer);

    m_refreshTimer.setSingleShot(true);
    // A burst of signals within one pass of the event loop, such as a new project and its
    // snapshot, ends in a single rebuild once control returns to the loop.
    m_refreshTimer.setInterval(0);
    connect(&m_refreshTimer, &QTimer::timeout, this, &SidebarView::refreshRowsNow);

    // What these signals report can change which rows exist or what they show, so they lead to a
    // rebuild; changes of the connection affect no row and are left to updateChrome().
    for (auto signal :
         {&AppModel::snapshotChanged, &AppModel::organizationModeChanged, &AppModel::selectedProjectIDChanged,
          &AppModel::sidebarVisibilityChanged, &AppModel::workLoadedChanged}) {
        connect(&model, signal, this, &SidebarView::scheduleRefresh);
    }
    connect(&model.team(), &TeamModel::membersChanged, this, &SidebarView::scheduleRefresh);
    // The organization rows' badges follow the overview.
    connect(&model.team(), &TeamModel::overviewMembersChanged, this, [this] {
        if (m_model && m_model->organizationMode())
            scheduleRefresh();
    });
    // The selection must move first, since settleArrival() tests the list's current row. If the
    // row is not listed yet, the list remembers the reveal and carries it out at the sync after a
    // later rebuild.
    connect(&model, &AppModel::navigationChanged, m_list, [this] {
        m_list->syncSelection(true);
        settleArrival();
    });
    connect(m_list->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &SidebarView::settleArrival);
    // This signal covers the whole application. A null widget (no control has the focus) or a
    // control in another window keeps the arrival pending, so a sheet that is still closing does
    // not cancel it; focus on the list itself may complete it.
    m_focusWatch = connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        // Moved elsewhere in the window by the person: the news is no longer where they are.
        if (m_arrival && now && now != m_list && now->window() == window())
            m_arrival.reset();
        else
            settleArrival();
    });
    // Connected directly, without the timer: after a new snapshot the switcher and footer are
    // current at once, and the rows follow on the next pass of the event loop.
    for (auto signal :
         {&AppModel::snapshotChanged, &AppModel::organizationModeChanged, &AppModel::selectedProjectIDChanged,
          &AppModel::connectedChanged, &AppModel::coreStateChanged}) {
        connect(&model, signal, this, &SidebarView::updateChrome);
    }
    updateChrome();
    // Called directly rather than scheduled, so the list already has its rows when the constructor
    // returns.
    refreshRowsNow();
}

// Connections to this object last until the QObject destructor, but the child widgets are deleted
// before that. A focus change in between would run the handler on members already destroyed.
SidebarView::~SidebarView() {
    // The focus moves as the window's controls go, while this is no longer a sidebar.
    disconnect(m_focusWatch);
}

QString SidebarView::switcherTitle() const {
    if (!m_model)
        return {};
    // Organization mode is tested first because a project can still be selected while it is on.
    if (m_model->organizationMode())
        return QStringLiteral("Organization");
    if (m_model->selectedProjectID())
        return m_model->selectedProjectName();
    return QStringLiteral("Choose a project");
}

void SidebarView::fillProjectMenu(QMenu &menu) {
    if (!m_model)
        return;
    // The actions capture this guarded copy and each project's id, not references into the
    // snapshot, which may be replaced while the menu is open.
    QPointer<AppModel> model = m_model;
    const Snapshot &snapshot = m_model->snapshot();
    const QList<ProjectBucket> buckets =
        ProjectBucket::make(snapshot.projects, snapshot.projectGroups.value_or(QList<ProjectGroup>{}));
    const bool organization = m_model->organizationMode();
    // Left empty in organization mode: no id equals an empty optional, so no project is checked
    // and the mark stands at Organization alone.
    const std::optional<QString> current = organization ? std::nullopt : m_model->selectedProjectID();
    for (const ProjectBucket &bucket : buckets) {
        // A group with no project has nothing to choose under its heading.
        if (bucket.projects.isEmpty())
            continue;
        // Projects in a bucket without a name are listed with no heading.
        if (!bucket.name.isEmpty())
            ui::addMenuSection(menu, bucket.name);
        for (const Project &project : bucket.projects) {
            const QString id = project.id;
            QAction *action = ui::addMenuItem(menu, {project.name});
            action->setCheckable(true);
            action->setChecked(id == current);
            connect(action, &QAction::triggered, &menu, [model, id] {
                if (model)
                    model->switchProject(id);
            });
        }
    }
    menu.addSeparator();
    QAction *organizationAction = menu.addAction(QStringLiteral("Organization"));
    organizationAction->setCheckable(true);
    organizationAction->setChecked(organization);
    connect(organizationAction, &QAction::triggered, &menu, [model] {
        if (model)
            model->showOrganization();
    });
    menu.addSeparator();
    connect(menu.addAction(QStringLiteral("New project\u2026")), &QAction::triggered, &menu, [model] {
        if (model)
            model->setShowingNewProject(true);
    });
    connect(menu.addAction(QStringLiteral("Manage projects\u2026")), &QAction::triggered, &menu, [model] {
        if (model)
            model->setShowingProjects(true);
    });
}

// Derives everything from the model's present state, so it can be called at any time and
// repeatedly; the one thing it remembers between calls is whether the loss of the core was
// announced.
void SidebarView::updateChrome() {
    if (!m_model)
        return;
    m_switcher->setText(ui::asWritten(switcherTitle()));
    ui::showStored(*m_agentAccess, m_model->snapshot().agentAccess);
    const bool showBar = !m_model->organizationMode() && !m_model->projectLoading();
    m_collectionBar->setVisible(showBar);
    // With no project the bar can still be showing; then new collections are disabled while Trash
    // stays available.
    m_newCollection->setEnabled(m_model->project().has_value());

    const bool connected = m_model->connected();
    // A core on its way is no fault: it reads as starting until its first snapshot or its failure.
    const bool starting = m_model->coreStarting();
    // Outside development the line is hidden while connected, so the text "Development workspace"
    // set below is seen in development alone.
    m_status->setVisible(!connected || m_development);
    // The cast holds because the constructor always makes this widget a Dot, a type known just
    // within this source file.
    static_cast<Dot *>(m_statusDot)
        ->setColour(connected || starting ? KelmTheme::accent(palette()) : ui::attentionColor());
    m_statusText->setText(connected  ? QStringLiteral("Development workspace")
                          : starting ? QStringLiteral("Core starting\u2026")
                                     : QStringLiteral("Core unavailable"));
    // A screen reader speaks no label whose text changes: the loss of the core, which stops everything the
    // person does, is said as it comes, once until the core is back.
    const bool unavailable = !connected && !starting;
    if (unavailable && !m_saidUnavailable)
        ui::announceText(*m_statusText, m_statusText->text());
    // Cleared as soon as the core is connected or starting. Unavailable, unavailable again,
    // starting, unavailable is therefore announced twice: at the first step and at the last.
    m_saidUnavailable = unavailable;
}

// Records the arrival before moving the focus, because the focus change can call settleArrival()
// at once. A second call replaces an arrival still pending, whose announcement is then not made.
// Without a project id the arrival is tied to no project.
void SidebarView::takeKeyboardToPlace(const std::optional<QString> &projectID, const QString &announcement) {
    m_arrival = Arrival{projectID, announcement};
    // With the window behind the closing sheet, the list becomes the control it gives the keyboard to.
    m_list->setFocus(Qt::OtherFocusReason);
    m_list->holdKeyboardForPlace();
    // Needed when the list already had the focus, as no focus change is reported then. If the
    // arrival was settled on the way, this call does nothing.
    settleArrival();
}

// Announces the arrival once the project's snapshot is here, the navigation's row is listed and
// current, and the list has the keyboard. Until then it returns and keeps the arrival, relying on
// a later navigation, focus, current row or rebuild to call it again; the conditions may come true
// in any order.
void SidebarView::settleArrival() {
    if (!m_arrival || !m_model)
        return;
    const std::optional<QString> &project = m_arrival->projectID;
    if (project && (m_model->organizationMode() || m_model->selectedProjectID() != project)) {
        // The reference above points into the arrival, so it must not be read after this reset.
        m_arrival.reset(); // another project was chosen meanwhile
        return;
    }
    // Until then the list may hold the former project's rows, and one with the same navigation
    // value would pass for the place.
    if (project && m_model->snapshot().projectId != project)
        return; // the project's snapshot is still to come
    const std::optional<QString> place = m_model->navigation();
    const QModelIndex row = place ? m_list->indexForTag(*place) : QModelIndex();
    if (!row.isValid() || m_list->currentIndex() != row || !m_list->hasFocus())
        return;
    // Copied out and cleared before speaking: the text lives in the arrival, and a call made in
    // the meantime finds nothing left to announce.
    const QString announcement = m_arrival->announcement;
    m_arrival.reset();
    ui::announceText(*m_list, announcement);
}

void SidebarView::scheduleRefresh() {
    m_refreshTimer.start();
}

void SidebarView::refreshRowsNow() {
    // Drops a rebuild still waiting on the timer, since this one already uses the latest state.
    m_refreshTimer.stop();
    if (!m_model)
        return;
    // The diff finds rows by key, so the built list must not hold a key twice.
    m_rows->apply(buildSidebarItems(SidebarSource::of(*m_model), QDateTime::currentDateTimeUtc()));
    // Passing false keeps the scroll position where the person left it on an ordinary update; a
    // reveal still owed from a navigation change is made here once its row is listed.
    // settleArrival() comes after, because it needs the row current.
    m_list->syncSelection(false);
    settleArrival();
}

} // namespace kelm

#include "sidebar_view.moc"
