/*
 * Publishes the outcome of the newest preview only. Both refresh and reset raise m_generation, and
 * a refresh compares the number it took with the current one after its wait.
 */
#include "work/task_batch_review.h"

#include "core/failure_text.h"

#include <QPointer>

namespace kelm {

TaskBatchReview::TaskBatchReview(QObject *parent)
    : QObject(parent) {}

bool TaskBatchReview::ready(const QString &key) const {
    return m_key == key && m_selections && !m_error && !m_checking;
}

void TaskBatchReview::reset() {
    ++m_generation;
    m_key.reset();
    m_selections.reset();
    m_error.reset();
    m_checking = false;
    emit changed();
}

QCoro::Task<void> TaskBatchReview::refresh(QString key, Load load, Cancelled cancelled) {
    const QPointer<TaskBatchReview> self(this);
    const int generation = ++m_generation;
    m_key = std::move(key);
    m_selections.reset();
    m_error.reset();
    m_checking = true;
    emit changed();
    std::optional<QList<BatchPreviewItem>> loaded;
    std::optional<QString> failure;
    try {
        // Called inside the try, so a load that throws before returning its task is reported too.
        QCoro::Task<QList<BatchPreviewItem>> loading = load();
        QList<BatchPreviewItem> items = co_await std::move(loading);
        loaded = std::move(items);
    } catch (const std::exception &error) {
        failure = failureText(error);
    }
    // With refreshes 1 and 2 under way, the reply to 1 finds m_generation at 2 and is dropped.
    if (!self || m_generation != generation || (cancelled && cancelled()))
        co_return; // the newer call alone ends the checking state
    if (loaded)
        m_selections = std::move(loaded);
    else
        m_error = failure;
    m_checking = false;
    emit changed();
}

} // namespace kelm
