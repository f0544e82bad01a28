#include "projects/team_status_indicator.h"

#include "platform/icons.h"
#include "state/app_model.h"
#include "team/model/team_model.h"
#include "ui/ui_style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace kelm {

namespace {

constexpr int kTeamStatusSpacing = 10;

QToolButton *borderlessOfTeamStatus(QWidget *parent) {
    auto *button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

} // namespace

TeamStatusIndicator::TeamStatusIndicator(AppModel &model, TeamModel &team, QWidget *parent)
    : QWidget(parent)
    , m_model(&model)
    , m_team(&team) {
    setObjectName(QStringLiteral("teamStatus"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kTeamStatusSpacing);
    // The room given decides the form, so the shown form must not set the least room.
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    m_organization = borderlessOfTeamStatus(this);
    m_organization->setObjectName(QStringLiteral("teamStatus.organization"));
    m_organization->setIcon(Icons::icon(QStringLiteral("person.2")));
    m_organization->setToolTip(QStringLiteral("Organization \u00b7 all projects"));
    m_organization->setAccessibleName(QStringLiteral("Open Organization dashboard"));
    connect(m_organization, &QToolButton::clicked, this, [this] { open(TeamOverviewFilter::All); });
    layout->addWidget(m_organization);
    m_full = makeForm(false, m_fullButtons);
    m_compactForm = makeForm(true, m_compactButtons);
    layout->addWidget(m_full);
    layout->addWidget(m_compactForm);
    m_unavailable = new QLabel(this);
    m_unavailable->setObjectName(QStringLiteral("teamStatus.unavailable"));
    m_unavailable->setTextFormat(Qt::PlainText);
    m_unavailable->setText(QStringLiteral("Status unavailable"));
    m_unavailable->setToolTip(QStringLiteral("Refresh to update agent status."));
    m_unavailable->setFont(ui::font(ui::TextStyle::Caption, m_unavailable->font()));
    ui::makeSecondary(m_unavailable);
    layout->addWidget(m_unavailable);
    layout->addStretch(1);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    connect(&team, &TeamModel::overviewMembersChanged, this, &TeamStatusIndicator::refresh);
    connect(&team, &TeamModel::overviewErrorChanged, this, &TeamStatusIndicator::refresh);
    refresh();
}

const QList<TeamOverviewFilter> &TeamStatusIndicator::shownFilters() {
    static const QList<TeamOverviewFilter> filters{TeamOverviewFilter::Running, TeamOverviewFilter::Unread,
                                                   TeamOverviewFilter::Input};
    return filters;
}

QString TeamStatusIndicator::symbol(TeamOverviewFilter filter) {
    switch (filter) {
    case TeamOverviewFilter::Running:
        return QStringLiteral("play.circle");
    case TeamOverviewFilter::Unread:
        return QStringLiteral("envelope.badge");
    case TeamOverviewFilter::Input:
        return QStringLiteral("person.crop.circle.badge.questionmark");
    default:
        return {};
    }
}

int TeamStatusIndicator::count(const QList<TeamOverviewMember> &members, TeamOverviewFilter filter) {
    int n = 0;
    for (const TeamOverviewMember &member : members)
        n += teamoverviewfilter::matches(filter, member) ? 1 : 0;
    return n;
}

QString TeamStatusIndicator::helpText(TeamOverviewFilter filter, int count) {
    return QString::number(count) + QStringLiteral(" agents \u00b7 ") + teamoverviewfilter::label(filter) +
           QStringLiteral(" \u00b7 all projects");
}

QString TeamStatusIndicator::accessibleText(TeamOverviewFilter filter, int count) {
    return QString::number(count) + QStringLiteral(" agents, ") + teamoverviewfilter::label(filter) +
           QStringLiteral(". Open Organization.");
}

bool TeamStatusIndicator::highlighted(TeamOverviewFilter filter, int count) {
    return filter == TeamOverviewFilter::Input && count > 0;
}

QToolButton *TeamStatusIndicator::countButton(TeamOverviewFilter filter) const {
    return (m_compact ? m_compactButtons : m_fullButtons).value(filter);
}

QWidget *TeamStatusIndicator::makeForm(bool compact, QHash<TeamOverviewFilter, QToolButton *> &buttons) {
    auto *form = new QWidget(this);
    auto *layout = new QHBoxLayout(form);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kTeamStatusSpacing);
    for (TeamOverviewFilter filter : shownFilters()) {
        QToolButton *button = borderlessOfTeamStatus(form);
        button->setObjectName(QStringLiteral("teamStatus.") + teamoverviewfilter::rawValue(filter) +
                              (compact ? QStringLiteral(".compact") : QString()));
        button->setFont(ui::font(ui::TextStyle::Caption, button->font()));
        if (compact) {
            button->setIcon(Icons::icon(symbol(filter)));
            button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        } else {
            button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        }
        connect(button, &QToolButton::clicked, this, [this, filter] { open(filter); });
        layout->addWidget(button);
        buttons.insert(filter, button);
    }
    return form;
}

void TeamStatusIndicator::refresh() {
    if (!m_team)
        return;
    const bool unavailable = m_team->overviewError().has_value();
    m_unavailable->setVisible(unavailable);
    const QList<TeamOverviewMember> &members = m_team->overviewMembers();
    for (TeamOverviewFilter filter : shownFilters()) {
        const int n = count(members, filter);
        const QString number = QString::number(n);
        for (QToolButton *button : {m_fullButtons.value(filter), m_compactButtons.value(filter)}) {
            const bool compact = button == m_compactButtons.value(filter);
            button->setText(compact ? number
                                    : teamoverviewfilter::label(filter) + QStringLiteral("  ") + number);
            button->setToolTip(helpText(filter, n));
            button->setAccessibleName(accessibleText(filter, n));
            QPalette palette = this->palette();
            if (highlighted(filter, n)) {
                palette.setColor(QPalette::ButtonText, ui::attentionColor());
                palette.setColor(QPalette::WindowText, ui::attentionColor());
            }
            button->setPalette(palette);
            button->setProperty("highlighted", highlighted(filter, n));
        }
    }
    updateGeometry();
    chooseForm();
}

QSize TeamStatusIndicator::sizeHint() const {
    const QSize organization = m_organization->sizeHint();
    const QSize form = m_full->sizeHint();
    return QSize(organization.width() + kTeamStatusSpacing + form.width(),
                 qMax(organization.height(), form.height()));
}

QSize TeamStatusIndicator::minimumSizeHint() const {
    const QSize organization = m_organization->sizeHint();
    const QSize form = m_compactForm->sizeHint();
    return QSize(organization.width() + kTeamStatusSpacing + form.width(),
                 qMax(organization.height(), form.height()));
}

void TeamStatusIndicator::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    chooseForm();
}

void TeamStatusIndicator::chooseForm() {
    const bool unavailable = m_team && m_team->overviewError().has_value();
    // The labelled counts when the room given holds them, else the symbols; again on each resize.
    m_compact = width() < sizeHint().width();
    m_full->setVisible(!unavailable && !m_compact);
    m_compactForm->setVisible(!unavailable && m_compact);
}

void TeamStatusIndicator::open(TeamOverviewFilter filter) {
    if (!m_model)
        return;
    m_model->commitInlineDrafts();
    m_model->showOrganization(filter);
}

} // namespace kelm
