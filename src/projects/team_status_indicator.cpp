/*
 * Shows how many team members are running, unread or waiting for input, as small buttons that open
 * the Organization view with that filter. refresh() runs when the members or the overview error
 * change; it recounts from the TeamModel's list and updates tooltips, accessible names and
 * colours. chooseForm(), also called on each resize, picks labelled or compact counts by comparing
 * the width with sizeHint(), and present() puts the form on the buttons. countsWidth() measures
 * either form without switching to it, so the size hints do not depend on the form shown.
 */
#include "projects/team_status_indicator.h"

#include "model/text_parts.h"
#include "platform/icons.h"
#include "state/app_model.h"
#include "team/model/team_model.h"
#include "ui/text/ui_style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QStyleOptionToolButton>
#include <QToolButton>

namespace kelm {

namespace {

// Used by the layouts and by the width sums in countsWidth() and the size hints; these must agree,
// or the form would switch at the wrong width.
constexpr int kTeamStatusSpacing = 10;

QString teamStatusAgents(int count) {
    return countText(count, QStringLiteral("agent"), QStringLiteral("agents"));
}

QToolButton *borderlessOfTeamStatus(QWidget *parent) {
    auto *button = new QToolButton(parent);
    button->setAutoRaise(true);
    // Tab reaches the button, but a click does not take the keyboard focus away from where it was.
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
    m_counts = makeCounts();
    layout->addWidget(m_counts);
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

// The order here is the order of the buttons from left to right. makeCounts() creates a button for
// each entry, which is why the loops over this list use the looked-up button without a null check.
const QList<TeamOverviewFilter> &TeamStatusIndicator::shownFilters() {
    static const QList<TeamOverviewFilter> filters{TeamOverviewFilter::Running, TeamOverviewFilter::Unread,
                                                   TeamOverviewFilter::Input};
    return filters;
}

// The cases match shownFilters(); a filter added there needs a symbol here as well, or the compact
// form would ask for an icon without a name.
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

// Counts members, not conversations, and each filter on its own: a member that matches two filters
// adds one to both numbers.
int TeamStatusIndicator::count(const QList<TeamOverviewMember> &members, TeamOverviewFilter filter) {
    int n = 0;
    for (const TeamOverviewMember &member : members)
        n += teamoverviewfilter::matches(filter, member) ? 1 : 0;
    return n;
}

QString TeamStatusIndicator::helpText(TeamOverviewFilter filter, int count) {
    return joinedParts(
        {teamStatusAgents(count), teamoverviewfilter::label(filter), QStringLiteral("all projects")});
}

// Carries the label in both forms, because in the compact one the button's own text is a bare
// number.
QString TeamStatusIndicator::accessibleText(TeamOverviewFilter filter, int count) {
    return teamStatusAgents(count) + QStringLiteral(", ") + teamoverviewfilter::label(filter) +
           QStringLiteral(". Open Organization.");
}

// Input with a count of 1 is highlighted, Input with 0 is not, and Running with 5 is not either.
bool TeamStatusIndicator::highlighted(TeamOverviewFilter filter, int count) {
    return filter == TeamOverviewFilter::Input && count > 0;
}

// Gives null for a filter that has no button, such as All.
QToolButton *TeamStatusIndicator::countButton(TeamOverviewFilter filter) const {
    return m_buttons.value(filter);
}

// One button a filter, which shows the label or the symbol as the room allows: a second set of buttons
// kept for the other form would be offered to a screen reader too whenever both were shown.
QWidget *TeamStatusIndicator::makeCounts() {
    auto *counts = new QWidget(this);
    auto *layout = new QHBoxLayout(counts);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kTeamStatusSpacing);
    for (TeamOverviewFilter filter : shownFilters()) {
        QToolButton *button = borderlessOfTeamStatus(counts);
        button->setObjectName(QStringLiteral("teamStatus.") + teamoverviewfilter::rawValue(filter));
        button->setFont(ui::font(ui::TextStyle::Caption, button->font()));
        connect(button, &QToolButton::clicked, this, [this, filter] { open(filter); });
        layout->addWidget(button);
        m_buttons.insert(filter, button);
    }
    return counts;
}

// For a count of 3 the compact text is "3"; the full one is the label, two spaces and "3".
QString TeamStatusIndicator::buttonText(TeamOverviewFilter filter, int count, bool compact) {
    const QString number = QString::number(count);
    return compact ? number : teamoverviewfilter::label(filter) + QStringLiteral("  ") + number;
}

// The width the counts take in one form, as the buttons' own size hints would give it in that form.
int TeamStatusIndicator::countsWidth(bool compact) const {
    // Starts with the gaps between the buttons: three buttons have two gaps of 10, so 20.
    int width = kTeamStatusSpacing * int(m_buttons.size() - 1);
    const QList<TeamOverviewMember> none;
    const QList<TeamOverviewMember> &members = m_team ? m_team->overviewMembers() : none;
    for (TeamOverviewFilter filter : shownFilters()) {
        const QToolButton *button = m_buttons.value(filter);
        const QFontMetrics metrics = button->fontMetrics();
        // The text is measured from the wanted form rather than asked of the button, whose
        // sizeHint() knows only the form it has now. Setting the other form just to measure it
        // would disturb the layout.
        QSize text = metrics.size(Qt::TextShowMnemonic, buttonText(filter, count(members, filter), compact));
        text.rwidth() += 2 * metrics.horizontalAdvance(QLatin1Char(' '));
        QSize content = text;
        // With an icon 16 wide and a text of 20, padding included, the content is 16 + 4 + 20 = 40
        // wide and as high as the taller of the two.
        if (compact) {
            const QSize icon = button->iconSize();
            content = QSize(icon.width() + 4 + text.width(), qMax(icon.height(), text.height()));
        }
        QStyleOptionToolButton option;
        option.initFrom(button);
        option.toolButtonStyle = compact ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonTextOnly;
        option.iconSize = button->iconSize();
        option.text = buttonText(filter, count(members, filter), compact);
        option.features = QStyleOptionToolButton::None;
        option.subControls = QStyle::SC_ToolButton;
        option.rect.setSize(content);
        // The style adds its own margins to the content, so the result follows the style and font
        // in use.
        width += button->style()->sizeFromContents(QStyle::CT_ToolButton, &option, content, button).width();
    }
    return width;
}

// Changes only what differs, since this runs on each resize and a new text or style makes the
// button ask for a new layout.
void TeamStatusIndicator::present(bool compact) {
    const QList<TeamOverviewMember> none;
    const QList<TeamOverviewMember> &members = m_team ? m_team->overviewMembers() : none;
    for (TeamOverviewFilter filter : shownFilters()) {
        QToolButton *button = m_buttons.value(filter);
        const QString text = buttonText(filter, count(members, filter), compact);
        if (button->text() != text)
            button->setText(text);
        const Qt::ToolButtonStyle style = compact ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonTextOnly;
        // Icon and style change together. A new QToolButton shows icons only, which is neither of
        // the two forms, so the first call sets both.
        if (button->toolButtonStyle() != style) {
            button->setIcon(compact ? Icons::icon(symbol(filter)) : QIcon());
            button->setToolButtonStyle(style);
        }
    }
}

void TeamStatusIndicator::refresh() {
    if (!m_team)
        return;
    const bool unavailable = m_team->overviewError().has_value();
    m_unavailable->setVisible(unavailable);
    const QList<TeamOverviewMember> &members = m_team->overviewMembers();
    for (TeamOverviewFilter filter : shownFilters()) {
        const int n = count(members, filter);
        QToolButton *button = m_buttons.value(filter);
        button->setToolTip(helpText(filter, n));
        button->setAccessibleName(accessibleText(filter, n));
        // Starts from the indicator's own palette each time, so the attention colour goes away
        // once the count is back to 0.
        QPalette palette = this->palette();
        if (highlighted(filter, n)) {
            palette.setColor(QPalette::ButtonText, ui::attentionColor());
            palette.setColor(QPalette::WindowText, ui::attentionColor());
        }
        button->setPalette(palette);
        button->setProperty("highlighted", highlighted(filter, n));
    }
    // The texts are renewed first; then the parent layout learns that the hints may have changed,
    // as when 9 becomes 10. That need not lead to a resize, so the form is also chosen again for
    // the present width.
    present(m_compact);
    updateGeometry();
    chooseForm();
}

// Gives the width of the labelled form even while the compact one is shown; otherwise the
// indicator would never ask for the room to change back.
QSize TeamStatusIndicator::sizeHint() const {
    const QSize organization = m_organization->sizeHint();
    return QSize(organization.width() + kTeamStatusSpacing + countsWidth(false),
                 qMax(organization.height(), m_counts->sizeHint().height()));
}

// The compact width is the least, so a layout can squeeze the indicator past the point where the
// labels give way to symbols.
QSize TeamStatusIndicator::minimumSizeHint() const {
    const QSize organization = m_organization->sizeHint();
    return QSize(organization.width() + kTeamStatusSpacing + countsWidth(true),
                 qMax(organization.height(), m_counts->sizeHint().height()));
}

void TeamStatusIndicator::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    chooseForm();
}

// If the Organization button takes 30 and the labelled counts 260, sizeHint() gives 30 + 10 + 260
// = 300: a width of 300 shows labels, 299 symbols. The switch leaves both hints as they were, so
// it cannot set off a change back.
void TeamStatusIndicator::chooseForm() {
    const bool unavailable = m_team && m_team->overviewError().has_value();
    // The labelled counts when the room given holds them, else the symbols; again on each resize.
    m_compact = width() < sizeHint().width();
    present(m_compact);
    // While the overview has an error the counts are hidden, and refresh() shows the unavailable
    // text instead; the Organization button stays usable.
    m_counts->setVisible(!unavailable);
}

void TeamStatusIndicator::open(TeamOverviewFilter filter) {
    if (!m_model)
        return;
    // Drafts are committed before showOrganization() changes the view; keep this order.
    m_model->commitInlineDrafts();
    m_model->showOrganization(filter);
}

} // namespace kelm
