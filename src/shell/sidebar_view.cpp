#include "shell/sidebar_view.h"

#include "state/app_model.h"
#include "shell/sidebar_collection_section.h"
#include "ui/sidebar_list.h"
#include "ui/sidebar_row.h"
#include "ui/switch_button.h"
#include "ui/ui_style.h"
#include "core/development_context.h"
#include "platform/icons.h"
#include "projects/organization_sidebar.h"
#include "model/project_bucket.h"
#include "team/conversation/team_sidebar.h"
#include "team/model/team_model.h"
#include "ui/kelm_theme.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QScrollBar>
#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace kelm {

namespace {

QFrame *divider(QWidget *parent) {
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setFixedHeight(1);
    return line;
}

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
// style's own menu arrow is left out; in several styles it is a few pixels tucked under the text.
class ProjectSwitcherButton : public QToolButton {
public:
    explicit ProjectSwitcherButton(QWidget *parent)
        : QToolButton(parent) {}

    QSize sizeHint() const override {
        QStyleOptionToolButton option;
        initStyleOption(&option);
        const QSize label = option.fontMetrics.size(Qt::TextSingleLine, text());
        return QSize(label.width() + kGap + kChevron + 2 * kPadding,
                     qMax(label.height(), kChevron) + 2 * kPadding);
    }
    // A long project name is elided rather than widening the sidebar.
    QSize minimumSizeHint() const override {
        return QSize(kGap + kChevron + 2 * kPadding, sizeHint().height());
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QStylePainter painter(this);
        QStyleOptionToolButton option;
        initStyleOption(&option);
        option.features &= ~(QStyleOptionToolButton::Menu | QStyleOptionToolButton::HasMenu);
        option.text.clear();
        painter.drawComplexControl(QStyle::CC_ToolButton, option);

        const QRect area = rect().adjusted(kPadding, 0, -kPadding, 0);
        const QRect chevron(area.right() - kChevron + 1, area.center().y() - kChevron / 2, kChevron,
                            kChevron);
        const QRect label(area.left(), area.top(), chevron.left() - kGap - area.left(), area.height());
        painter.setFont(font());
        painter.setPen(
            palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
        painter.drawText(label, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         option.fontMetrics.elidedText(text(), Qt::ElideRight, label.width()));
        Icons::icon(QStringLiteral("chevron.down"))
            .paint(&painter, chevron, Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
    }

private:
    static constexpr int kPadding = 3;
    static constexpr int kGap = 4;
    static constexpr int kChevron = 10;
};

} // namespace

SidebarView::SidebarView(AppModel &model, QWidget *parent)
    : QWidget(parent)
    , m_model(&model)
    , m_switcher(new ProjectSwitcherButton(this))
    , m_list(new SidebarList(this))
    , m_collectionBar(new QWidget(this))
    , m_newCollection(borderlessButton(QStringLiteral("plus"), QStringLiteral("Collection"), m_collectionBar))
    , m_agentAccess(new SwitchButton(QStringLiteral("Agent access"), this))
    , m_status(new QWidget(this))
    , m_statusDot(new Dot(m_status))
    , m_statusText(new QLabel(m_status)) {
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
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        menu->clear();
        fillProjectMenu(*menu);
    });
    m_switcher->setMenu(menu);
    switcherLayout->addWidget(m_switcher, 0, Qt::AlignLeft);
    switcherLayout->addStretch(1);
    layout->addWidget(switcherRow);

    // 2, 3. Divider and the list.
    layout->addWidget(divider(this));
    layout->addWidget(m_list, 1);
    connect(m_list, &SidebarList::tagChosen, this, [this](const QString &tag) {
        if (m_model)
            m_model->setNavigation(tag);
    });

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
    layout->addWidget(divider(this));
    auto *footer = new QWidget(this);
    auto *footerLayout = new QVBoxLayout(footer);
    footerLayout->setContentsMargins(16, 16, 16, 16);
    footerLayout->setSpacing(12);
    QFont small = ui::font(ui::TextStyle::Callout, m_agentAccess->font());
    m_agentAccess->setFont(small);
    footerLayout->addWidget(m_agentAccess, 0, Qt::AlignLeft);
    connect(m_agentAccess, &SwitchButton::clicked, this, [this](bool on) {
        if (!m_model)
            return;
        m_model->act(QStringLiteral("access.set"), QJsonObject{{QStringLiteral("enabled"), on}});
        // The switch follows the snapshot, not the click: it moves once the core has taken the change.
        m_agentAccess->setChecked(m_model->snapshot().agentAccess);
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

    m_rebuildTimer.setSingleShot(true);
    m_rebuildTimer.setInterval(0);
    connect(&m_rebuildTimer, &QTimer::timeout, this, &SidebarView::rebuildIfIdle);

    for (auto signal :
         {&AppModel::snapshotChanged, &AppModel::organizationModeChanged, &AppModel::selectedProjectIDChanged,
          &AppModel::sidebarVisibilityChanged, &AppModel::workLoadedChanged}) {
        connect(&model, signal, this, &SidebarView::scheduleRebuild);
    }
    connect(&model.team(), &TeamModel::membersChanged, this, &SidebarView::scheduleRebuild);
    connect(&model, &AppModel::navigationChanged, this, [this] {
        if (m_model)
            m_list->setSelectedTag(m_model->navigation());
    });
    for (auto signal : {&AppModel::snapshotChanged, &AppModel::organizationModeChanged,
                        &AppModel::selectedProjectIDChanged, &AppModel::connectedChanged}) {
        connect(&model, signal, this, &SidebarView::updateChrome);
    }
    updateChrome();
    rebuildList();
}

QString SidebarView::switcherTitle() const {
    if (!m_model)
        return {};
    if (m_model->organizationMode())
        return QStringLiteral("Organization");
    if (m_model->selectedProjectID())
        return m_model->selectedProjectName();
    return QStringLiteral("Choose a project");
}

void SidebarView::fillProjectMenu(QMenu &menu) {
    if (!m_model)
        return;
    QPointer<AppModel> model = m_model;
    const Snapshot &snapshot = m_model->snapshot();
    const QList<ProjectBucket> buckets =
        ProjectBucket::make(snapshot.projects, snapshot.projectGroups.value_or(QList<ProjectGroup>{}));
    for (const ProjectBucket &bucket : buckets) {
        if (!bucket.name.isEmpty())
            menu.addSection(bucket.name);
        for (const Project &project : bucket.projects) {
            const QString id = project.id;
            QAction *action = menu.addAction(project.name);
            connect(action, &QAction::triggered, &menu, [model, id] {
                if (model)
                    model->switchProject(id);
            });
        }
    }
    menu.addSeparator();
    connect(menu.addAction(QStringLiteral("Organization")), &QAction::triggered, &menu, [model] {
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

void SidebarView::updateChrome() {
    if (!m_model)
        return;
    m_switcher->setText(switcherTitle());
    m_agentAccess->setChecked(m_model->snapshot().agentAccess);
    const bool showBar = !m_model->organizationMode() && !m_model->projectLoading();
    m_collectionBar->setVisible(showBar);
    m_newCollection->setEnabled(m_model->project().has_value());

    const bool connected = m_model->connected();
    m_status->setVisible(!connected || m_development);
    static_cast<Dot *>(m_statusDot)
        ->setColour(connected ? KelmTheme::accent(palette()) : ui::attentionColor());
    m_statusText->setText(connected ? QStringLiteral("Development workspace")
                                    : QStringLiteral("Core unavailable"));
}

void SidebarView::scheduleRebuild() {
    m_rebuildTimer.start();
}

void SidebarView::rebuildIfIdle() {
    // A row must not go away under an open menu or a running drag: it owns them.
    if (m_activeDrags > 0 || QApplication::activePopupWidget()) {
        m_rebuildTimer.start(50);
        return;
    }
    rebuildList();
}

void SidebarView::rebuildNow() {
    m_rebuildTimer.stop();
    rebuildList();
}

QWidget *SidebarView::makeSingleRowSection(const QString &symbol, const QString &title, const QString &tag) {
    auto *section = new QWidget;
    auto *layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 10, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new SidebarRow(symbol, title, tag, section));
    return section;
}

void SidebarView::rebuildList() {
    if (!m_model)
        return;
    const int scroll = m_list->verticalScrollBar()->value();
    m_list->clear();
    AppModel &model = *m_model;

    if (model.organizationMode()) {
        m_list->addBlock(new OrganizationSidebar(model, model.team()));
    } else {
        m_list->addBlock(new TeamSidebar(model.team()));
        if (model.projectLoading()) {
            auto *loading = new QWidget;
            auto *layout = new QHBoxLayout(loading);
            layout->setContentsMargins(12, 12, 12, 12);
            auto *spinner = new QProgressBar(loading);
            spinner->setRange(0, 0);
            spinner->setFixedSize(48, 6);
            spinner->setTextVisible(false);
            layout->addWidget(spinner, 0, Qt::AlignVCenter);
            auto *text = new QLabel(QStringLiteral("Loading collections\u2026"), loading);
            text->setFont(ui::font(ui::TextStyle::Callout, text->font()));
            ui::makeSecondary(text);
            layout->addWidget(text, 1);
            loading->setObjectName(QStringLiteral("loadingCollections"));
            m_list->addBlock(loading);
        } else {
            for (const QString &section :
                 {QStringLiteral("collections"), QStringLiteral("roadmap"), QStringLiteral("work")}) {
                auto *block = new CollectionSidebarSection(model, section);
                connect(block, &CollectionSidebarSection::rowDragStarted, this, [this] { ++m_activeDrags; });
                connect(block, &CollectionSidebarSection::rowDragFinished, this,
                        [this] { m_activeDrags = qMax(0, m_activeDrags - 1); });
                m_list->addBlock(block);
            }
        }
        if (model.releasesVisible()) {
            QWidget *releases = makeSingleRowSection(QStringLiteral("shippingbox"),
                                                     QStringLiteral("Releases"), QStringLiteral("releases"));
            QPointer<AppModel> guarded = m_model;
            releases->findChild<SidebarRow *>()->menuBuilder = [guarded](QMenu &menu) {
                QObject::connect(menu.addAction(QStringLiteral("Hide Releases")), &QAction::triggered, &menu,
                                 [guarded] {
                                     if (guarded)
                                         guarded->setReleasesVisible(false);
                                 });
            };
            m_list->addBlock(releases);
        }
        m_list->addBlock(makeSingleRowSection(QStringLiteral("calendar.badge.clock"), QStringLiteral("Loops"),
                                              QStringLiteral("maintenance")));
    }
    if (!model.projectLoading()) {
        m_list->addBlock(makeSingleRowSection(QStringLiteral("books.vertical"),
                                              QStringLiteral("Company Docs"), QStringLiteral("knowledge")));
    }
    m_list->setSelectedTag(model.navigation());
    m_list->verticalScrollBar()->setValue(scroll);
}

} // namespace kelm
