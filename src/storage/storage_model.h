// The state and operations of the storage window, without widgets: the last worktree list, the clean-up
// policy being edited, the filters and selection, and the measure, keep, restore, clean and save runs.
#pragma once

#include "model/worktree_storage.h"
#include "platform/load_order.h"

#include <QDateTime>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QSet>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace kelm {

class CoreCalling;
class TeamModel;

class StorageModel : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype cleanChunkSize = 500;

    StorageModel(TeamModel &team, std::optional<WorktreeStorageSnapshot> snapshot, bool onlyInactive,
                 QObject *parent = nullptr);

    TeamModel *team() const;
    // The last list; shared with the window's rows, never changed once here.
    const std::shared_ptr<const WorktreeStorageSnapshot> &snapshot() const { return m_snapshot; }
    const WorktreeStoragePolicy &policy() const { return m_policy; }
    const QString &project() const { return m_project; }
    bool onlyInactive() const { return m_onlyInactive; }
    bool showFreed() const { return m_showFreed; }
    const QSet<QString> &selected() const { return m_selected; }
    bool busy() const { return m_busy; }
    bool cancellationRequested() const { return m_cancellationRequested; }
    const std::optional<QString> &error() const { return m_error; }
    const std::optional<QString> &result() const { return m_result; }
    // What the running operation is doing, shown beside the progress indicator.
    const QString &progress() const { return m_progress; }

    // The listed worktrees, in the core's order, for the filters and the edited day count.
    QList<StoredWorktree> rows() const;
    // Where those worktrees sit in the snapshot's list.
    QList<qsizetype> listed() const;
    qsizetype eligibleCount() const;
    QDateTime now() const { return m_clock ? m_clock() : QDateTime::currentDateTimeUtc(); }
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

    void setProject(const QString &project);
    void setOnlyInactive(bool on);
    void setShowFreed(bool on);
    void setSelected(const QString &id, bool on);
    // The result line speaks of the last operation only: a reload or the next operation clears it.
    void clearResult();

    // Policy edits; nothing reaches the core before save(). Day counts stay within 1 to 3,650: a count of
    // 0 would let clean-up archive every worktree at once.
    void setPolicyEnabled(bool enabled);
    void setPolicyDays(qint64 days);
    // The mode shown for a project ("inherit" without an entry) and the interval its stepper shows.
    QString projectMode(const QString &projectID) const;
    qint64 projectDays(const QString &projectID) const;
    void setProjectMode(const QString &projectID, const QString &mode);
    void setProjectDays(const QString &projectID, qint64 days);

    // Operations. None throws; failures end in error(). Only the newest refresh started applies its reply.
    QCoro::Task<void> refresh(bool resetPolicy);
    QCoro::Task<void> measure();
    QCoro::Task<void> keep(StoredWorktree row, bool kept);
    QCoro::Task<void> restore(StoredWorktree row);
    QCoro::Task<void> clean(QList<StoredWorktree> targets);
    QList<StoredWorktree> selectedTargets() const;
    QList<StoredWorktree> eligibleTargets() const;
    QCoro::Task<void> save();
    // Stops a measure or clean before its next request and asks the core to stop what it runs.
    void cancel();

signals:
    // Anything shown changed: filters, selection, busy, messages, policy.
    void changed();
    // A new list arrived, or a filter changed: the rows may differ.
    void rowsChanged();

private:
    // Sets one of the list's filters; the listed rows change with it.
    template <class T> void changeFilter(T &filter, const T &value);
    void policyEdited();
    void begin(const QString &progress);
    void finish();
    void setProgress(const QString &progress);
    std::shared_ptr<CoreCalling> client() const;
    // After a change the team's folders also show: the worktree list first, then the team.
    QCoro::Task<void> refreshWithTeam();
    // Sends one change and reads the list again with `reload`; `result` shows once it has, a failure at once.
    QCoro::Task<void> changeAndReload(QString progress, QString method, QJsonObject params,
                                      std::function<QCoro::Task<void>()> reload, QString result);

    QPointer<TeamModel> m_team;
    std::shared_ptr<CoreCalling> m_client;
    std::shared_ptr<const WorktreeStorageSnapshot> m_snapshot;
    WorktreeStoragePolicy m_policy;
    QString m_project = QStringLiteral("all");
    bool m_onlyInactive = true;
    bool m_showFreed = false;
    QSet<QString> m_selected;
    bool m_busy = false;
    bool m_cancellationRequested = false;
    std::optional<QString> m_error;
    std::optional<QString> m_result;
    QString m_progress;
    std::function<QDateTime()> m_clock;
    LoadOrder m_refreshes;
    // The first refresh whose stored policy replaces the one shown: a superseded refresh's reset is carried
    // by the newer ones, never by one started before it.
    std::optional<quint64> m_policyResetFrom;
};

} // namespace kelm
