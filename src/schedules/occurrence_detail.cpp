/*
 * Shows one occurrence in a modal sheet and keeps its changing parts current. The constructor lays
 * out the widgets, leaving the state, detail and result labels empty, then connects the model's
 * snapshot signal to follow and calls it once to fill them. Each call of follow looks the
 * occurrence up again through current and passes the result to the labels and the run controls.
 * Title, instructions and due dates come from the copy taken at opening and stay fixed while the
 * sheet is open.
 */
#include "schedules/occurrence_detail.h"

#include "model/text_parts.h"
#include "model/timestamps.h"
#include "schedules/maintenance_run_controls.h"
#include "state/app_model.h"
#include "ui/focus/tab_order.h"
#include "ui/keys/return_key.h"
#include "ui/text/ui_style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kelm {

namespace {

QString underHeading(const QString &heading, const QString &text) {
    return joinedParts({heading, text}, QStringLiteral(": "));
}

} // namespace

OccurrenceDetail::OccurrenceDetail(AppModel &model, MaintenanceRunState &state, Occurrence occurrence,
                                   QWidget *parent)
    : QDialog(parent)
    , m_model(&model)
    , m_occurrence(std::move(occurrence)) {
    setWindowModality(Qt::WindowModal);
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(620, 470);
    setWindowTitle(m_occurrence.title);
    // The snapshot may have moved on since the caller took its copy, so the controls start from
    // the newest version rather than from the one passed in.
    const Occurrence live = current();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(26, 26, 26, 26);
    layout->setSpacing(18);
    QLabel *title = ui::styledLabel(m_occurrence.title, ui::TextStyle::Title2, this);
    ui::holdToLines(title);
    layout->addWidget(title);
    // The run's state changes under the person (a retry, the scheduler): said as it changes, not only when
    // the sheet is read again.
    m_state = ui::announcedStyledLabel(QString(), ui::TextStyle::Body, this, true);
    layout->addWidget(m_state);
    // The two times differ only when the occurrence stands for more than its own date. One due on
    // the 3rd and covering through the 5th gets this line; one whose times are equal does not.
    if (m_occurrence.coveredThrough != m_occurrence.dueAt) {
        layout->addWidget(ui::styledLabel(QStringLiteral("Covers missed work through ") +
                                              dateLabel(m_occurrence.coveredThrough) + QLatin1Char('.'),
                                          ui::TextStyle::Caption, this, true));
    }
    m_detail = ui::styledLabel(QString(), ui::TextStyle::Callout, this, true);
    layout->addWidget(m_detail);
    m_controls = new MaintenanceRunControls(
        model, state, live, [this] { close(); }, this);
    layout->addWidget(m_controls);

    auto *scroll = new QScrollArea(this);
    // Kept for follow, which places the controls ahead of this area in the tab order.
    m_details = scroll;

    scroll->setAccessibleName(QStringLiteral("Occurrence details"));
    // The body takes the width of the viewport, so long instructions and results wrap and scroll
    // downwards instead of running off to the side.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *body = new QWidget(scroll);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(18);
    column->addWidget(ui::styledLabel(QStringLiteral("Instructions"), ui::TextStyle::Headline, body));
    // A text under a heading is read as the heading and its words (the heading alone while empty): a
    // label's name is all a screen reader reads of it, and all its announcement says.
    QLabel *notes = ui::plainLabel(m_occurrence.notes, body, true);
    notes->setAccessibleName(underHeading(QStringLiteral("Instructions"), m_occurrence.notes));
    column->addWidget(notes);
    column->addWidget(ui::divider(body));
    column->addWidget(ui::styledLabel(QStringLiteral("Result"), ui::TextStyle::Headline, body));
    m_result = ui::announcedPlainLabel(QString(), body, true);
    column->addWidget(m_result);
    column->addStretch(1);
    scroll->setWidget(body);
    layout->addWidget(scroll, 1);

    auto *row = new QHBoxLayout;
    row->addStretch(1);
    auto *done = new QPushButton(QStringLiteral("Done"), this);
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    row->addWidget(done);
    layout->addLayout(row);
    ui::returnPresses(*this, *done);

    connect(&model, &AppModel::snapshotChanged, this, &OccurrenceDetail::follow);
    // No signal comes for the snapshot already in place, so the first fill is made by hand. It has
    // to be last, because follow uses each of the widgets stored above.
    follow();
}

// Matches by id and returns a copy, so callers hold nothing that a later snapshot could replace
// under them.
Occurrence OccurrenceDetail::current() const {
    if (m_model) {
        for (const Occurrence &candidate : m_model->snapshot().occurrences) {
            if (candidate.id == m_occurrence.id)
                return candidate;
        }
    }
    return m_occurrence;
}

void OccurrenceDetail::follow() {
    const Occurrence live = current();
    // The due date is from the opened copy and the label from the live one, as only the state is
    // expected to move here.
    m_state->setText(
        joinedParts({QStringLiteral("Due ") + dateLabel(m_occurrence.dueAt), live.dispatchLabel()}));
    const QString detail = live.dispatchDetail.value_or(QString());
    m_detail->setText(detail);
    // A hidden label takes no room in the layout, so an occurrence without detail leaves no gap
    // above the controls.
    m_detail->setVisible(!detail.isEmpty());
    const QString result =
        live.result.isEmpty() ? QStringLiteral("No result has been reported yet.") : live.result;
    m_result->setText(result);
    // The name is set with the same string as the text, placeholder included. Left alone, a screen
    // reader would go on reading the earlier result.
    m_result->setAccessibleName(underHeading(QStringLiteral("Result"), result));
    m_controls->setOccurrence(live);
    // The controls make their buttons as the run's state asks, after the details and Done below them.
    ui::tabBefore(*m_controls, *m_details);
}

} // namespace kelm
