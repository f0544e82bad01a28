/*
 * Draws the usage dashboard and loads its figures from the core. A change of period or a refresh
 * goes through reload(), which starts a coroutine numbered by m_generation; the reply lands in
 * m_dashboard, a failure in m_error, and render() then rebuilds the scrolled content. Switching
 * between main and child sessions only redraws, since one reply carries both. render() ends in
 * showState(), which derives page, error row, busy button and dimming from m_dashboard, m_error
 * and m_loading, so those are set first. Open projects are remembered by id in m_expanded, because
 * row widgets do not survive a rebuild.
 */
#include "dashboards/usage_dashboard_view.h"

#include "core/core_calling.h"
#include "core/core_error.h"
#include "dashboards/usage_charts.h"
#include "model/decode_core_response.h"
#include "model/text_parts.h"
#include "platform/detached_task.h"
#include "platform/icons.h"
#include "platform/time_zone.h"
#include "state/app_model.h"
#include "ui/sheets/busy_area.h"
#include "ui/sheets/stacked_page.h"
#include "ui/text/elided_label.h"
#include "ui/text/inline_error.h"
#include "ui/text/ui_style.h"

#include <QButtonGroup>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace kelm {

namespace {

// Stands in for a token figure without observations, so that "not measured" does not read as zero.
const QString kDash = QStringLiteral("\u2014");

// Built afresh for each load. The zone shown on the page comes from the reply, not from here.
QJsonObject dashboardParams(qint64 days) {
    return QJsonObject{{QStringLiteral("days"), days},
                       {QStringLiteral("timezone"), systemIanaTimeZoneName()}};
}

// Two or three exclusive buttons side by side.
QWidget *segmented(const QList<std::pair<QString, int>> &choices, int current, int width,
                   QButtonGroup *&group, QWidget *parent) {
    // Each value doubles as its button's id in the group, so callers read the choice from
    // idClicked and look a button up by value. A value of -1 would make Qt assign an id of its
    // own, so choices must avoid it.
    auto *box = new QWidget(parent);
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The group belongs to the box and dies with it; the pointer handed back through the parameter
    // is good only as long as the box lives.
    group = new QButtonGroup(box);
    group->setExclusive(true);
    for (const auto &[label, value] : choices) {
        auto *button = new QPushButton(label, box);
        button->setCheckable(true);
        // A current value that matches no choice leaves the whole row unchecked.
        button->setChecked(value == current);
        // Inside a dialog, an auto-default push button would take the Enter key.
        button->setAutoDefault(false);
        group->addButton(button, value);
        // Equal stretch shares out the fixed width: 225 over three periods gives 75 each, unless a
        // label needs more.
        layout->addWidget(button, 1);
    }
    box->setFixedWidth(width);
    return box;
}

// Returns a reference into the summary, so the summary must outlive its use.
const UsageCounters &stream(const UsageSummary &summary, bool child) {
    return child ? summary.child : summary.root;
}

// Counters at 0 with no observations mean nothing was measured and become nullopt, shown as a
// dash; 0 after at least one observation stays a real 0.
std::optional<qint64> observed(const UsageCounters &counters, qint64 value) {
    return counters.observations >= 1 ? std::optional<qint64>(value) : std::nullopt;
}

} // namespace

// The client is held by reference and must outlive the view. Construction already starts the first
// load through setUp(), so the caller needs no refresh().
UsageDashboardView::UsageDashboardView(AppModel &model, QWidget *parent)
    : QWidget(parent)
    , m_client(model.client()) {
    setUp();
}

UsageDashboardView::UsageDashboardView(CoreCalling &client, QWidget *parent)
    : QWidget(parent)
    , m_client(client) {
    setUp();
}

// Builds the fixed frame once: header, error row and page stack. Only the content inside m_scroll
// is rebuilt later.
void UsageDashboardView::setUp() {
    setObjectName(QStringLiteral("usageDashboard"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(24, 20, 24, 16);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(4);
    auto *title = new QLabel(QStringLiteral("Usage & delivery"), this);
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.8);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    titles->addWidget(title);
    titles->addWidget(
        ui::styledLabel(QStringLiteral("Token usage and completed work across your organization."),
                        ui::TextStyle::Callout, this, true));
    header->addLayout(titles, 1);
    // Fills m_periods, which setDays() uses to find its button; the default m_days of 30 starts
    // with "30 days" checked.
    QWidget *periods = segmented(
        {{QStringLiteral("7 days"), 7}, {QStringLiteral("30 days"), 30}, {QStringLiteral("90 days"), 90}},
        int(m_days), 225, m_periods, this);
    periods->setObjectName(QStringLiteral("usagePeriod"));
    periods->setAccessibleName(QStringLiteral("Period"));
    // idClicked follows the user's clicks, not setChecked(), so setDays() can check a button
    // without being called again from here.
    connect(m_periods, &QButtonGroup::idClicked, this, [this](int id) { setDays(id); });
    header->addWidget(periods, 0, Qt::AlignVCenter);
    m_refresh = new QToolButton(this);
    m_refresh->setObjectName(QStringLiteral("usageRefresh"));
    m_refresh->setIcon(Icons::icon(QStringLiteral("arrow.clockwise")));
    m_refresh->setToolTip(QStringLiteral("Refresh usage"));
    m_refresh->setAccessibleName(QStringLiteral("Refresh usage"));
    m_refresh->setAutoRaise(true);
    connect(m_refresh, &QToolButton::clicked, this, &UsageDashboardView::refresh);
    header->addWidget(m_refresh, 0, Qt::AlignVCenter);
    layout->addLayout(header);

    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    layout->addWidget(divider);

    // The error row sits above the page stack rather than in it, so a failed refresh can show its
    // message together with the older figures.
    m_errorRow = new QWidget(this);
    auto *errorLayout = new QHBoxLayout(m_errorRow);
    errorLayout->setContentsMargins(24, 10, 24, 10);
    m_errorView = new InlineError(m_errorRow);
    m_errorView->setObjectName(QStringLiteral("usageError"));
    errorLayout->addWidget(m_errorView, 1);
    auto *retry = new QPushButton(QStringLiteral("Retry"), m_errorRow);
    retry->setObjectName(QStringLiteral("usageRetry"));
    connect(retry, &QPushButton::clicked, this, &UsageDashboardView::refresh);
    errorLayout->addWidget(retry);
    layout->addWidget(m_errorRow);

    // Page order matters: showState() picks 0 for loading and 1 for the blank page by index, so
    // another page belongs after these two.
    m_body = new QStackedWidget(this);
    auto *loadingPage = new QWidget(m_body);
    auto *loadingLayout = new QVBoxLayout(loadingPage);
    loadingLayout->addStretch(1);
    auto *spinner = new QProgressBar(loadingPage);
    // A range of 0 to 0 turns the bar into a busy indicator without a percentage.
    spinner->setRange(0, 0);
    spinner->setFixedWidth(160);
    loadingLayout->addWidget(spinner, 0, Qt::AlignHCenter);
    auto *loadingLabel = new QLabel(QStringLiteral("Loading usage\u2026"), loadingPage);
    loadingLabel->setObjectName(QStringLiteral("usageLoading"));
    loadingLayout->addWidget(loadingLabel, 0, Qt::AlignHCenter);
    loadingLayout->addStretch(1);
    m_body->addWidget(loadingPage);
    // The blank page is for a failed load with no figures to fall back on; the error row above
    // carries the message.
    m_body->addWidget(new QWidget(m_body));
    m_scroll = new QScrollArea(m_body);
    m_scroll->setWidgetResizable(true);
    m_scroll->setAccessibleName(QStringLiteral("Usage & delivery"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    // A bar that is always present keeps the content's width steady when opening a project makes
    // the page taller.
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // With no sideways scrolling the content has to fit the width, which is why names are elided
    // and tiles may shrink.
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Made once and set on the scroll area rather than on the content, so the dimming survives
    // each rebuild; showState() changes only the opacity.
    m_dim = new QGraphicsOpacityEffect(m_scroll);
    m_dim->setOpacity(1.0);
    m_scroll->setGraphicsEffect(m_dim);
    m_body->addWidget(m_scroll);
    layout->addWidget(m_body, 1);
    // Must come last: showState(), called from reload(), uses the error row, refresh button, stack
    // and effect made above.
    reload();
}

// The button is checked before the early return, so a call from code keeps the picker in step. A
// period without a button, such as 14, leaves the check where it was but is still loaded.
void UsageDashboardView::setDays(qint64 days) {
    if (QAbstractButton *button = m_periods->button(int(days)))
        button->setChecked(true);
    if (days == m_days)
        return;
    m_days = days;
    reload();
}

// Needs no request, as both streams are in the stored reply. Called before the first reply, it
// only sets the flag, which buildContent() reads once figures arrive.
void UsageDashboardView::setChildSessions(bool child) {
    if (child == m_childSessions)
        return;
    m_childSessions = child;
    render();
}

// Serves both the refresh and the retry button. m_days is unchanged, so reload() leaves figures of
// that period in place.
void UsageDashboardView::refresh() {
    reload();
}

// Only records the choice for the next projectRow() call; it does not open or close a row already
// on screen. Ids are kept across loads and periods, so a project that returns in a later reply
// comes back open.
void UsageDashboardView::setExpanded(const QString &projectRowID, bool open) {
    if (open)
        m_expanded.insert(projectRowID);
    else
        m_expanded.remove(projectRowID);
}

void UsageDashboardView::reload() {
    // A new load owns the state: the one it replaces changes nothing when its reply comes.
    const quint64 generation = ++m_generation;
    // Both fields change before showState() runs, so an old error disappears as soon as a retry
    // starts.
    m_loading = true;
    m_error.reset();
    // Compares the period of the figures held with the one now wanted: 30-day figures go when
    // m_days becomes 7, and stay when 30 is loaded again.
    if (m_dashboard && m_dashboard->days != m_days) {
        m_dashboard.reset();
        render();
    }
    // Needed even though render() ends in the same call, because render() runs only when figures
    // were dropped.
    showState();
    detach(runLoad(generation), "Loading the usage dashboard");
}

// Fetches one reply and publishes it on the view. Members are read directly only before the wait;
// after it the view may be gone, so everything goes through self once that has been checked.
QCoro::Task<void> UsageDashboardView::runLoad(quint64 generation) {
    // Turns null if the view is destroyed while the call is waiting.
    QPointer<UsageDashboardView> self(this);
    const QJsonObject params = dashboardParams(m_days);
    std::optional<UsageDashboard> reply;
    QString failure;
    try {
        // The call is started inside the try as well, so an exception at the start and one from
        // the awaited reply both end up in failure.
        QCoro::Task<UsageDashboard> loading =
            callAndDecode<UsageDashboard>(m_client, "team.usage.dashboard", params);
        reply = co_await std::move(loading);
    } catch (const CoreError &error) {
        // A CoreError supplies its own message; other standard exceptions give their what() text,
        // read as UTF-8.
        failure = error.message();
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    // Drops a reply that is no longer wanted. If generation 5 asked for 30 days and a click on 7
    // started generation 6, reply 5 stops here whether it comes before or after reply 6. It leaves
    // m_loading alone too, since that now belongs to the newer load.
    if (!self || generation != self->m_generation)
        co_return;
    // A failure leaves m_dashboard as it was, so after a failed refresh the earlier figures stay
    // readable under the error row.
    if (reply)
        self->m_dashboard = std::move(reply);
    else
        self->m_error = failure;
    // Cleared before render(), whose closing showState() would otherwise leave the page dimmed and
    // the button busy.
    self->m_loading = false;
    self->render();
    // Sent last and after failures too, so a listener can read dashboard() or error() straight
    // away. A replaced load sends nothing.
    emit self->loadFinished();
}

// Works from the stored fields alone and builds no content, so it can be called again at any point
// after setUp().
void UsageDashboardView::showState() {
    m_errorView->setText(m_error);
    m_errorRow->setVisible(m_error.has_value());
    // Refresh waits for its load with the keyboard on it.
    ui::setBusy(*m_refresh, m_loading, QStringLiteral("Loading usage\u2026"));
    // Without figures: page 0 while loading, the blank page 1 after a failure. With figures: the
    // scroll area, even during a refresh or after one that failed.
    if (!m_dashboard)
        ui::showPage(*m_body, m_loading ? 0 : 1);
    else
        ui::showPage(*m_body, *m_scroll);
    // The scroll area is hidden while there are no figures, so the dimming is seen only when
    // figures are being reloaded.
    m_dim->setOpacity(m_loading ? 0.65 : 1.0);
}

// Replaces the whole content instead of updating labels, so whatever must survive, such as stream,
// open rows and scroll offset, has to be kept outside it.
void UsageDashboardView::render() {
    if (m_dashboard) {
        // Read before the swap, because a newly set widget starts at the top. With no earlier
        // content the offset is 0.
        const int scroll = m_scroll->widget() ? m_scroll->verticalScrollBar()->value() : 0;
        // takeWidget() gives ownership back, so setWidget() does not delete the old content on the
        // spot; deleteLater() leaves that to the event loop.
        if (QWidget *old = m_scroll->takeWidget())
            old->deleteLater();
        m_scroll->setWidget(buildContent());
        // The bar clamps the value to its range, so an offset beyond the end of a shorter page is
        // cut back.
        m_scroll->verticalScrollBar()->setValue(scroll);
    } else if (QWidget *old = m_scroll->takeWidget()) {
        old->deleteLater();
    }
    showState();
}

// Uses no view state. A nullopt value gives the dash and a "No usage recorded" tooltip; otherwise
// the tile shows the short form and the tooltip the grouped one.
QWidget *UsageDashboardView::metric(const QString &title, std::optional<qint64> value, const QString &detail,
                                    QWidget *parent) {
    auto *tile = new QFrame(parent);
    tile->setObjectName(QStringLiteral("usageTile"));
    // The selector is the object name, so the background and radius apply to the frame and not to
    // the labels in it.
    tile->setStyleSheet(
        QStringLiteral("#usageTile { background: rgba(127, 127, 127, 22); border-radius: 12px; }"));
    tile->setMinimumHeight(100);
    // An explicit minimum overrides the one Qt works out from the labels, so a wide figure cannot
    // push the four columns past the viewport.
    tile->setMinimumWidth(10);
    auto *layout = new QVBoxLayout(tile);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(8);
    layout->addWidget(ui::styledLabel(title, ui::TextStyle::Callout, tile, true));
    QLabel *number =
        ui::styledLabel(value ? usage_format::compact(*value) : kDash, ui::TextStyle::Body, tile);
    number->setObjectName(QStringLiteral("usageTileValue"));
    QFont big = number->font();
    big.setPointSizeF(big.pointSizeF() * 2.0);
    big.setWeight(QFont::DemiBold);
    number->setFont(big);
    number->setToolTip(value ? usage_format::grouped(*value) : QStringLiteral("No usage recorded"));
    layout->addWidget(number);
    QLabel *line = ui::styledLabel(detail, ui::TextStyle::Caption, tile, true);
    line->setObjectName(QStringLiteral("usageTileDetail"));
    // Room for two lines plus 2 pixels: a line spacing of 14 gives 30.
    line->setMaximumHeight(line->fontMetrics().lineSpacing() * 2 + 2);
    layout->addWidget(line);
    layout->addStretch(1);
    return tile;
}

// Requires m_dashboard to hold a value, which render() checks first. The widget is made without a
// parent; setWidget() takes ownership of it.
QWidget *UsageDashboardView::buildContent() {
    // Refers into m_dashboard, which the next reply replaces, so handlers that outlive this call
    // must copy what they need.
    const UsageDashboard &dashboard = *m_dashboard;
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("usageContent"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(24);

    auto *streamRow = new QHBoxLayout;
    QButtonGroup *streams = nullptr;
    QWidget *picker = segmented({{QStringLiteral("Main sessions"), 0}, {QStringLiteral("Child sessions"), 1}},
                                m_childSessions ? 1 : 0, 280, streams, content);
    picker->setObjectName(QStringLiteral("usageStream"));
    picker->setAccessibleName(QStringLiteral("Token stream"));
    // The view is the receiver of the queued call, so Qt drops it if the view is destroyed first.
    // A click on the stream already chosen ends in setChildSessions() without a redraw.
    connect(streams, &QButtonGroup::idClicked, this, [this](int id) {
        // Redrawn after the click has been handled: the picker itself is rebuilt.
        QMetaObject::invokeMethod(
            this, [this, id] { setChildSessions(id == 1); }, Qt::QueuedConnection);
    });
    streamRow->addWidget(picker);
    streamRow->addStretch(1);
    QLabel *zone = ui::styledLabel(joinedParts({QStringLiteral("Including today"), dashboard.timezone}),
                                   ui::TextStyle::Caption, content, true);
    zone->setWordWrap(false);
    streamRow->addWidget(zone);
    column->addLayout(streamRow);

    const UsageCounters &counters = stream(dashboard.summary, m_childSessions);
    auto *tiles = new QGridLayout;
    tiles->setHorizontalSpacing(12);
    tiles->setVerticalSpacing(12);
    tiles->addWidget(
        metric(QStringLiteral("Total tokens"), observed(counters, counters.totalTokens),
               m_childSessions ? QStringLiteral("Child sessions only") : QStringLiteral("Main sessions only"),
               content),
        0, 0);
    tiles->addWidget(
        metric(QStringLiteral("Input"), observed(counters, counters.inputTokens),
               usage_format::compact(counters.cachedInputTokens) + QStringLiteral(" cached \u00b7 included"),
               content),
        0, 1);
    tiles->addWidget(metric(QStringLiteral("Output"), observed(counters, counters.outputTokens),
                            usage_format::compact(counters.reasoningOutputTokens) +
                                QStringLiteral(" reasoning \u00b7 included"),
                            content),
                     0, 2);
    // Passed straight in, without observed(): no completed tasks is a real 0, not a dash. The
    // figure is the same for both streams.
    tiles->addWidget(metric(QStringLiteral("Completed tasks"), dashboard.summary.completed,
                            QStringLiteral("All collections \u00b7 same period"), content),
                     0, 3);
    for (int i = 0; i < 4; ++i)
        tiles->setColumnStretch(i, 1);
    column->addLayout(tiles);

    column->addWidget(usage_charts::tokensSection(dashboard, m_childSessions, content));
    column->addWidget(usage_charts::completedSection(dashboard, content));

    auto *projects = new QVBoxLayout;
    projects->setSpacing(8);
    auto *headingRow = new QHBoxLayout;
    auto *heading = new QLabel(QStringLiteral("By project"), content);
    heading->setFont(ui::font(ui::TextStyle::Headline, heading->font()));
    headingRow->addWidget(heading);
    headingRow->addStretch(1);
    QLabel *tokensHeading = ui::styledLabel(
        (m_childSessions ? QStringLiteral("Child") : QStringLiteral("Main")) + QStringLiteral(" tokens"),
        ui::TextStyle::Caption, content, true);
    tokensHeading->setObjectName(QStringLiteral("usageTokensHeading"));
    // The widths 110 and 90 repeat those in projectRow(); change them together or the headings no
    // longer stand over their figures.
    tokensHeading->setFixedWidth(110);
    tokensHeading->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    headingRow->addWidget(tokensHeading);
    QLabel *completedHeading =
        ui::styledLabel(QStringLiteral("Completed"), ui::TextStyle::Caption, content, true);
    completedHeading->setFixedWidth(90);
    completedHeading->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    headingRow->addWidget(completedHeading);
    // Matches the right margin of 12 inside each project row, which the heading has no frame to
    // provide.
    headingRow->addSpacing(12);
    projects->addLayout(headingRow);
    if (dashboard.projects.isEmpty()) {
        projects->addWidget(ui::styledLabel(QStringLiteral("Create a project to start tracking work."),
                                            ui::TextStyle::Body, content, true));
    } else {
        for (const UsageProject &project : dashboard.projects)
            projects->addWidget(projectRow(project, content));
    }
    column->addLayout(projects);

    auto *about = new QVBoxLayout;
    about->setSpacing(6);
    auto *aboutTitle = new QLabel(QStringLiteral("About these numbers"), content);
    QFont medium = ui::font(ui::TextStyle::Callout, aboutTitle->font());
    medium.setWeight(QFont::Medium);
    aboutTitle->setFont(medium);
    auto *aboutRow = new QHBoxLayout;
    auto *info = new QLabel(content);
    info->setPixmap(Icons::icon(QStringLiteral("info.circle")).pixmap(14, 14));
    aboutRow->addWidget(info);
    aboutRow->addWidget(aboutTitle);
    aboutRow->addStretch(1);
    about->addLayout(aboutRow);
    const QStringList lines{
        dashboard.firstObservedAt
            ? QStringLiteral("Usage recording began ") + usage_format::timestamp(*dashboard.firstObservedAt) +
                  QStringLiteral(". Earlier usage is unavailable.")
            : QStringLiteral("Usage recording starts when an agent reports its next token counts."),
        dashboard.coverage, dashboard.completionBasis};
    for (const QString &line : lines)
        about->addWidget(ui::styledLabel(line, ui::TextStyle::Caption, content, true));
    if (dashboard.undatedCompletions > 0) {
        about->addWidget(ui::styledLabel(
            QString::number(dashboard.undatedCompletions) +
                QStringLiteral(" historical completions have no recorded date and are excluded."),
            ui::TextStyle::Caption, content, true));
    }
    // Shows the end time from the reply, not the time of drawing, so a switch of stream leaves it
    // unchanged.
    QLabel *updated =
        ui::styledLabel(QStringLiteral("Updated ") + usage_format::timestamp(dashboard.until) +
                            QStringLiteral(". This is recorded activity, not a billing statement."),
                        ui::TextStyle::Caption, content, true);
    updated->setObjectName(QStringLiteral("usageUpdated"));
    about->addWidget(updated);
    column->addLayout(about);
    // Takes up spare height in a tall window, so the sections are not pulled apart.
    column->addStretch(1);
    return content;
}

// Builds the figure line and the detail block together, even for a closed row. Opening one then
// only shows a hidden widget, with no rebuild and no request.
QWidget *UsageDashboardView::projectRow(const UsageProject &project, QWidget *parent) {
    auto *row = new QFrame(parent);
    row->setObjectName(QStringLiteral("usageProjectRow"));
    row->setStyleSheet(
        QStringLiteral("#usageProjectRow { background: rgba(127, 127, 127, 18); border-radius: 9px; }"));
    auto *layout = new QVBoxLayout(row);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(0);
    const UsageCounters &counters = m_childSessions ? project.child : project.root;

    auto *labelRow = new QHBoxLayout;
    auto *toggle = new QToolButton(row);
    toggle->setObjectName(QStringLiteral("usageProjectToggle"));
    toggle->setCheckable(true);
    toggle->setAutoRaise(true);
    // Restored before toggled is connected, so the handler does not run here; the arrow and the
    // detail's visibility are set to match by hand.
    toggle->setChecked(m_expanded.contains(project.id));
    toggle->setArrowType(toggle->isChecked() ? Qt::DownArrow : Qt::RightArrow);
    // Read with the figures shown beside it, which a screen reader would otherwise never reach.
    toggle->setAccessibleName(
        joinedParts({project.name,
                     counters.observations >= 1
                         ? usage_format::compact(counters.totalTokens) + QStringLiteral(" observed tokens")
                         : QStringLiteral("No usage recorded"),
                     usage_format::grouped(project.completed) + QStringLiteral(" completed")},
                    QStringLiteral(", ")));
    labelRow->addWidget(toggle);
    // A long name ends in "…" beside its figures rather than widening the dashboard past its window.
    auto *name = new ui::ElidedLabel(project.name, row);
    // Left to itself, Qt guesses the format, and a name that looks like HTML would be shown
    // formatted instead of as typed.
    name->setTextFormat(Qt::PlainText);
    QFont medium = ui::font(ui::TextStyle::Callout, name->font());
    medium.setWeight(QFont::Medium);
    name->setFont(medium);
    labelRow->addWidget(name, 1);
    // The same rule as observed(): without observations the row shows a dash, never a 0 that looks
    // measured.
    QLabel *tokens =
        ui::styledLabel(counters.observations >= 1 ? usage_format::compact(counters.totalTokens) : kDash,
                        ui::TextStyle::Callout, row);
    tokens->setObjectName(QStringLiteral("usageProjectTokens"));
    tokens->setToolTip(counters.observations >= 1
                           ? usage_format::grouped(counters.totalTokens) + QStringLiteral(" observed tokens")
                           : QStringLiteral("No usage recorded"));
    tokens->setFixedWidth(110);
    tokens->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    labelRow->addWidget(tokens);
    QLabel *completed =
        ui::styledLabel(usage_format::grouped(project.completed), ui::TextStyle::Callout, row);
    completed->setFixedWidth(90);
    completed->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    labelRow->addWidget(completed);
    layout->addLayout(labelRow);

    auto *open = new QWidget(row);
    open->setObjectName(QStringLiteral("usageProjectDetail"));
    auto *openLayout = new QVBoxLayout(open);
    openLayout->setContentsMargins(8 + 24, 10, 0, 10);
    openLayout->setSpacing(9);
    auto *io = new QHBoxLayout;
    io->setSpacing(22);
    io->addWidget(ui::styledLabel(QStringLiteral("Input ") + usage_format::compact(counters.inputTokens),
                                  ui::TextStyle::Caption, open, true));
    io->addWidget(ui::styledLabel(QStringLiteral("Output ") + usage_format::compact(counters.outputTokens),
                                  ui::TextStyle::Caption, open, true));
    io->addStretch(1);
    openLayout->addLayout(io);
    for (const UsageCollection &collection : project.collections) {
        auto *line = new QHBoxLayout;
        auto *collectionName = new ui::ElidedLabel(
            joinedParts({collection.name, collection.removed ? QStringLiteral("Archived") : QString()}),
            open);
        collectionName->setTextFormat(Qt::PlainText);
        collectionName->setFont(ui::font(ui::TextStyle::Callout, collectionName->font()));
        line->addWidget(collectionName, 1);
        line->addWidget(ui::styledLabel(QString::number(collection.completed) + QStringLiteral(" completed"),
                                        ui::TextStyle::Callout, open));
        openLayout->addLayout(line);
    }
    if (project.collections.isEmpty()) {
        openLayout->addWidget(ui::styledLabel(QStringLiteral("No collection breakdown available."),
                                              ui::TextStyle::Caption, open, true));
    }
    openLayout->addWidget(ui::styledLabel(
        QStringLiteral("Collection rows count completed tasks. Usage is measured per session and project."),
        ui::TextStyle::Caption, open, true));
    // An explicit hide keeps the block closed when Qt later shows the row and its children.
    open->setVisible(toggle->isChecked());
    layout->addWidget(open);
    // A copy, because project lives in m_dashboard and may be replaced while the row is still
    // waiting to be deleted.
    const QString id = project.id;
    // The captured widgets are children of the same row as the sender, so they go together.
    // Recording the state in m_expanded lets the next rebuild restore it.
    connect(toggle, &QToolButton::toggled, this, [this, id, toggle, open](bool checked) {
        setExpanded(id, checked);
        toggle->setArrowType(checked ? Qt::DownArrow : Qt::RightArrow);
        open->setVisible(checked);
    });
    return row;
}

} // namespace kelm
