/*
 * Shows task counts for one project or the whole workspace in a fixed-width panel: today's
 * figures, then totals over the baseline days and some notes. show() stores the snapshot, project
 * and scope, sets the scope buttons and calls rebuild(), which replaces the body from those stored
 * values. A click on a scope button changes no figures by itself; it emits scopeChosen(), and the
 * panel follows when show() is called with the new scope. Until the first show() the body is
 * empty.
 */
#include "dashboards/velocity_details.h"

#include "model/timestamps.h"
#include "model/usage_dashboard.h"
#include "ui/text/ui_style.h"

#include <QButtonGroup>
#include <QFontDatabase>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <limits>

namespace kelm {

namespace {

QLabel *semibold(const QString &value, QWidget *parent) {
    QLabel *label = ui::styledLabel(value, ui::TextStyle::Body, parent);
    QFont font = label->font();
    font.setWeight(QFont::DemiBold);
    label->setFont(font);
    return label;
}

// Lays the rows out in list order, label on the left and grouped number on the right.
QWidget *metrics(const QList<std::pair<QString, qint64>> &rows, QWidget *parent) {
    auto *grid = new QWidget(parent);
    auto *layout = new QGridLayout(grid);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setHorizontalSpacing(12);
    layout->setVerticalSpacing(4);
    int row = 0;
    for (const auto &[label, value] : rows) {
        layout->addWidget(ui::styledLabel(label, ui::TextStyle::Callout, grid), row, 0);
        QLabel *number = ui::styledLabel(usage_format::grouped(value), ui::TextStyle::Callout, grid);
        // The system's fixed-pitch font brings its own size, so it takes over the label's. Digits
        // of equal width then line up under right alignment.
        QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        mono.setPointSizeF(number->font().pointSizeF());
        number->setFont(mono);
        number->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        layout->addWidget(number, row, 1);
        ++row;
    }
    // The number column takes the spare width, which carries the figures to the right edge.
    layout->setColumnStretch(1, 1);
    return grid;
}

// Adds without wrapping: counts from the core are not trusted to stay small, and a sum past the limit
// reads best as the limit.
qint64 saturatingAdd(qint64 a, qint64 b) {
    // Only two values of the same sign can overflow, so the sign of b tells which limit was
    // passed: the maximum plus 1 gives the maximum, the minimum plus -1 the minimum.
    qint64 sum = 0;
    if (!__builtin_add_overflow(a, b, &sum))
        return sum;
    return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
}

} // namespace

// Members are initialised in the order the class declares them, not the order written here, so
// m_body has to be declared before m_bodyLayout.
VelocityDetails::VelocityDetails(QWidget *parent)
    : QWidget(parent)
    , m_segments(new QButtonGroup(this))
    , m_body(new QWidget(this))
    , m_bodyLayout(new QVBoxLayout(m_body)) {
    setObjectName(QStringLiteral("velocityDetails"));
    // 340 for the content plus the margins of 18 on either side, 376 in all.
    setFixedWidth(340 + 36);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 18, 18, 18);
    layout->setSpacing(14);
    auto *title = ui::styledLabel(QStringLiteral("Agent velocity"), ui::TextStyle::Headline, this);
    layout->addWidget(title);

    auto *segments = new QWidget(this);
    auto *segmentsLayout = new QHBoxLayout(segments);
    segmentsLayout->setContentsMargins(0, 0, 0, 0);
    segmentsLayout->setSpacing(0);
    segments->setAccessibleName(QStringLiteral("Scope"));
    const QList<std::pair<QString, QString>> choices{
        {QStringLiteral("This project"), QStringLiteral("project")},
        {QStringLiteral("All projects"), QStringLiteral("workspace")}};
    for (const auto &[label, value] : choices) {
        auto *button = new QPushButton(label, segments);
        button->setCheckable(true);
        // The scope is a string and group ids are integers, so it travels as a property, read back
        // by the click handler and by show().
        button->setProperty("scope", value);
        button->setObjectName(QStringLiteral("velocityScope_") + value);
        m_segments->addButton(button);
        segmentsLayout->addWidget(button, 1);
    }
    m_segments->setExclusive(true);
    // buttonClicked follows user clicks, not setChecked(), so show() cannot set off another
    // scopeChosen(). Comparing with m_scope keeps a click on the current scope silent.
    connect(m_segments, &QButtonGroup::buttonClicked, this, [this](QAbstractButton *button) {
        const QString value = button->property("scope").toString();
        if (value != m_scope)
            emit scopeChosen(value);
    });
    layout->addWidget(segments);

    m_bodyLayout->setContentsMargins(0, 0, 0, 0);
    m_bodyLayout->setSpacing(14);
    layout->addWidget(m_body);
}

// The three values are stored before rebuild(), which reads only the members.
void VelocityDetails::show(const VelocitySnapshot &snapshot, const std::optional<QString> &projectID,
                           const QString &scope) {
    m_snapshot = snapshot;
    m_projectID = projectID;
    m_scope = scope;
    for (QAbstractButton *button : m_segments->buttons()) {
        // A scope outside the two leaves both segments off; the figures are the workspace's.
        m_segments->setExclusive(false);
        // An exclusive group refuses to uncheck its checked button, so the rule is lifted around
        // this one call.
        button->setChecked(button->property("scope").toString() == scope);
        m_segments->setExclusive(true);
    }
    rebuild();
}

// Falls back to the first button when the scope matched neither, so the keyboard still lands on
// the picker.
void VelocityDetails::focusScope() {
    const QList<QAbstractButton *> buttons = m_segments->buttons();
    QAbstractButton *chosen = m_segments->checkedButton();
    if (!chosen && !buttons.isEmpty())
        chosen = buttons.first();
    if (chosen)
        chosen->setFocus(Qt::OtherFocusReason);
}

void VelocityDetails::rebuild() {
    // takeAt() hands over the item but not its widget's deletion, so both are deleted. Deleting at
    // once, rather than later, means texts() and the new size do not count old labels.
    while (QLayoutItem *item = m_bodyLayout->takeAt(0)) {
        if (QWidget *widget = item->widget())
            delete widget;
        delete item;
    }
    const VelocitySummary &summary = m_snapshot.summary(m_scope, m_projectID);
    m_bodyLayout->addWidget(semibold(summary.name, m_body));
    // The agents' share is derived: 9 completed with 2 of them manual gives 7.
    m_bodyLayout->addWidget(metrics(
        {{QStringLiteral("Completed today"), summary.today.completed},
         {QStringLiteral("Reported by agents"), summary.today.completed - summary.today.manuallyCompleted},
         {QStringLiteral("Completed manually"), summary.today.manuallyCompleted},
         {QStringLiteral("Started today"), summary.today.started}},
        m_body));
    auto *divider = new QFrame(m_body);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    m_bodyLayout->addWidget(divider);
    m_bodyLayout->addWidget(semibold(summary.averageLabel(), m_body));
    // Guards constFirst() and constLast(), which need a non-empty list. The range takes its ends
    // from those entries, so the days must be in date order.
    if (!summary.baseline.isEmpty()) {
        m_bodyLayout->addWidget(ui::styledLabel(dateLabel(summary.baseline.constFirst().date) +
                                                    QStringLiteral(" \u2013 ") +
                                                    dateLabel(summary.baseline.constLast().date),
                                                ui::TextStyle::Caption, m_body, true));
        // Totals over all baseline days, not averages: days with 3, 5 and 4 completed give 12.
        qint64 completed = 0;
        qint64 manual = 0;
        qint64 started = 0;
        for (const VelocityDay &day : summary.baseline) {
            completed = saturatingAdd(completed, day.completed);
            manual = saturatingAdd(manual, day.manuallyCompleted);
            started = saturatingAdd(started, day.started);
        }
        m_bodyLayout->addWidget(metrics({{QStringLiteral("Completed in baseline"), completed},
                                         {QStringLiteral("Completed manually"), manual},
                                         {QStringLiteral("Started in baseline"), started}},
                                        m_body));
        m_bodyLayout->addWidget(ui::styledLabel(velocity_text::baselineSentence(summary.baseline.size()),
                                                ui::TextStyle::Caption, m_body, true));
    } else {
        m_bodyLayout->addWidget(ui::styledLabel(
            QStringLiteral("The baseline will appear after the first full weekday of recorded history."),
            ui::TextStyle::Caption, m_body, true));
    }
    // An empty sentence adds no label, since even a blank one would leave a gap of 14 in the
    // layout.
    const QString since = velocity_text::recordedSinceSentence(summary);
    if (!since.isEmpty())
        m_bodyLayout->addWidget(ui::styledLabel(since, ui::TextStyle::Caption, m_body, true));
    const QString undated = velocity_text::undatedSentence(summary.undatedCompletions);
    if (!undated.isEmpty())
        m_bodyLayout->addWidget(ui::styledLabel(undated, ui::TextStyle::Caption, m_body, true));
    m_bodyLayout->addWidget(ui::styledLabel(velocity_text::timezoneSentence(m_snapshot.timezone),
                                            ui::TextStyle::Caption, m_body, true));
    // The width is fixed, so this fits the height to the new body.
    adjustSize();
}

// Collects label texts at any depth, the title included. The scope buttons are not labels and are
// left out, and the order need not be that on screen.
QStringList VelocityDetails::texts() const {
    QStringList result;
    for (const QLabel *label : findChildren<QLabel *>())
        result.append(label->text());
    return result;
}

} // namespace kelm
