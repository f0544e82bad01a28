// The Work requests of one conversation, each with its task's title, its question and a button that opens
// the task's run detail.
#pragma once

#include "model/team_state_parts.h"
#include "model/work_detail.h"

#include <QHash>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace kelm {

class WorkFeedbackList : public QWidget {
    Q_OBJECT
public:
    WorkFeedbackList(QList<WorkFeedbackRequest> requests,
                     std::function<void(const WorkDetailSelection &)> open, QWidget *parent = nullptr);

    // Rows are kept by run and kind and changed in place, so a refresh leaves the focus and what is on
    // screen alone.
    void setRequests(const QList<WorkFeedbackRequest> &requests);
    const QList<WorkFeedbackRequest> &requests() const { return m_requests; }
    QWidget *row(const WorkFeedbackRequest &request) const;

private:
    QWidget *makeRow(const WorkFeedbackRequest &request);
    static void fillRow(QWidget &row, const WorkFeedbackRequest &request);

    QList<WorkFeedbackRequest> m_requests;
    std::function<void(const WorkDetailSelection &)> m_open;
    QVBoxLayout *m_layout;
    QHash<QString, QWidget *> m_rows;
};

} // namespace kelm
