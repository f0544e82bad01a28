/*
 * Shows one row per request and builds all rows anew whenever the list changes. setRequests leaves
 * an equal list alone; otherwise it empties the layout and makes a title, a question and a button
 * for each request in order, and the button passes its run to the open callback.
 */
#include "ui/work_feedback_list.h"

#include "ui/as_written.h"
#include "ui/ui_style.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kelm {

WorkFeedbackList::WorkFeedbackList(QList<WorkFeedbackRequest> requests,
                                   std::function<void(const WorkDetailSelection &)> open, QWidget *parent)
    : QWidget(parent)
    , m_open(std::move(open))
    , m_layout(new QVBoxLayout(this)) {
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    setRequests(requests);
}

void WorkFeedbackList::setRequests(const QList<WorkFeedbackRequest> &requests) {
    // Each request, duplicates included, gets one row, so the counts agree after a full pass. An
    // empty first list returns here with nothing to build.
    if (requests == m_requests && m_layout->count() == requests.size())
        return;
    m_requests = requests;
    // A layout item does not own its widget, so both are deleted, the widget first because it is
    // reached through the item. The old rows go at once, along with any focus inside them.
    while (QLayoutItem *item = m_layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const WorkFeedbackRequest &request : m_requests) {
        auto *row = new QWidget(this);
        auto *column = new QVBoxLayout(row);
        column->setContentsMargins(0, 6, 0, 6);
        column->setSpacing(5);
        QLabel *title = ui::styledLabel(request.title, ui::TextStyle::Callout, row);
        QFont bold = title->font();
        bold.setWeight(QFont::DemiBold);
        title->setFont(bold);
        column->addWidget(title);
        column->addWidget(ui::styledLabel(request.question, ui::TextStyle::Callout, row, false, true));
        const bool approval = request.kind == QStringLiteral("approval");
        auto *button =
            new QPushButton(QStringLiteral("Open Work · ") + (approval ? QStringLiteral("Owner approval")
                                                                       : QStringLiteral("Work feedback")),
                            row);
        button->setAccessibleName(QStringLiteral("Open Work task ") + request.title);
        // Inside a dialog, Return would otherwise press this button when it has the focus or comes
        // first.
        button->setAutoDefault(false);
        // Copied into the handler, because request refers into m_requests, which the next change
        // of the list replaces.
        const WorkDetailSelection selection{request.runId, std::nullopt};
        connect(button, &QPushButton::clicked, this, [this, selection] {
            if (m_open)
                m_open(selection);
        });
        column->addWidget(button, 0, Qt::AlignLeft);
        m_layout->addWidget(row);
    }
}

} // namespace kelm
