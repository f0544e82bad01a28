// The launch sheet's review of a batch: the core's preview for one review key, its error and whether a
// check runs, with the rule that drops late replies.
#pragma once

#include "model/task_batch_preview.h"

#include <QList>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace kelm {

class TaskBatchReview : public QObject {
    Q_OBJECT
public:
    using Load = std::function<QCoro::Task<QList<BatchPreviewItem>>()>;
    using Cancelled = std::function<bool()>;

    explicit TaskBatchReview(QObject *parent = nullptr);

    const std::optional<QList<BatchPreviewItem>> &selections() const { return m_selections; }
    const std::optional<QString> &error() const { return m_error; }
    bool checking() const { return m_checking; }
    const std::optional<QString> &key() const { return m_key; }
    int generation() const { return m_generation; }

    // True only when the preview for exactly this key arrived without error and no newer check runs.
    bool ready(const QString &key) const;

    // Runs one preview for the key and publishes its outcome unless a newer refresh or reset started
    // meanwhile or `cancelled` says the task that asked for it was superseded. Never throws.
    QCoro::Task<void> refresh(QString key, Load load, Cancelled cancelled = {});
    // A preview that will not run: any running one goes stale, and the review is empty and not checking.
    void reset();

signals:
    void changed();

private:
    std::optional<QList<BatchPreviewItem>> m_selections;
    std::optional<QString> m_error;
    bool m_checking = false;
    std::optional<QString> m_key;
    int m_generation = 0;
};

} // namespace kelm
