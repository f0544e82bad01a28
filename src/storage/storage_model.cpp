/*
 * Keeps the last worktree list together with the filters, selection and edited policy applied to
 * it, and sends the core the requests that change them. Readers derive the listed rows afresh from
 * snapshot, filters and clock, while setters store a value and emit rowsChanged before changed
 * when the rows may differ. Operations are coroutines that go from begin through their requests
 * and a reload by refresh, which swaps in a new snapshot, to finish. The model can be destroyed
 * during an await, so they hold a QPointer to it and their own reference to the client, and test
 * the pointer before using members again.
 */
#include "storage/storage_model.h"

#include "core/core_calling.h"
#include "core/failure_text.h"
#include "core/reply_object.h"
#include "platform/background_pool.h"
#include "platform/detached_task.h"
#include "platform/later_turn.h"
#include "team/model/team_model.h"
#include "team/model/team_replies.h"

#include <QFuture>
#include <QHash>
#include <QJsonArray>
#include <QLocale>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace kelm {

namespace {

// What the decoding step hands back to refresh. A null snapshot is what marks failure; the text is
// only read in that case.
struct StorageListDecoded {
    std::shared_ptr<const WorktreeStorageSnapshot> snapshot;
    QString failure;
};

// Runs on a pool thread, so it touches no model state and turns a decoding exception into text
// instead of letting it pass through the future.
StorageListDecoded storageDecodeList(const QByteArray &bytes) {
    StorageListDecoded decoded;
    try {
        decoded.snapshot =
            std::make_shared<const WorktreeStorageSnapshot>(decodeRecord<WorktreeStorageSnapshot>(bytes));
    } catch (const std::exception &error) {
        decoded.failure = failureText(error);
    }
    return decoded;
}

QJsonObject storageWorktreeParams(const StoredWorktree &row) {
    return conversationParams(TeamConversationKey{row.memberId, row.id});
}

QJsonObject storageKeepParams(const StoredWorktree &row, bool kept) {
    QJsonObject params = storageWorktreeParams(row);
    params.insert(QStringLiteral("kept"), kept);
    return params;
}

// One request carries many ids, so a clean sends a single array per chunk rather than a call per
// worktree.
QJsonObject storageCleanParams(const QList<StoredWorktree> &chunk) {
    QJsonArray ids;
    for (const StoredWorktree &row : chunk)
        ids.append(row.id);
    QJsonObject params;
    params.insert(QStringLiteral("conversationIds"), ids);
    return params;
}

// The summary, then one line for each worktree the core did not clean and said why: its title and the
// core's words.
QString storageCleanResult(const QList<QJsonObject> &results, const QList<StoredWorktree> &targets) {
    QString text = storageCleanSummary(results, targets.size());
    // Replies name worktrees by id only, so titles are looked up from the targets that were sent.
    QHash<QString, QString> titles;
    for (const StoredWorktree &row : targets)
        titles.insert(row.id, row.title);
    for (const QJsonObject &result : results) {
        const QString detail = result.value(QLatin1String("detail")).toString();
        // A worktree left uncleaned without a detail gets no line of its own, since there would be
        // nothing to print after its title.
        if (result.value(QLatin1String("status")).toString() == QLatin1String("cleaned") || detail.isEmpty())
            continue;
        // An id that matches no target is printed as it stands, because the lookup falls back to
        // the id itself.
        const QString id = result.value(QLatin1String("conversationId")).toString();
        text += QLatin1Char('\n') + titles.value(id, id) + QStringLiteral(": ") + detail;
    }
    return text;
}

// Pulls a count to the nearest limit instead of refusing it: 0 becomes 1 and 5000 becomes 3650.
qint64 storageClampDays(qint64 days) {
    return std::clamp(days, WorktreeStoragePolicy::minimumDays, WorktreeStoragePolicy::maximumDays);
}

} // namespace

// A snapshot passed in also seeds the edited policy. Without one, the rows are empty and the
// policy keeps its defaults until a refresh that resets the policy succeeds.
StorageModel::StorageModel(TeamModel &team, std::optional<WorktreeStorageSnapshot> snapshot,
                           bool onlyInactive, QObject *parent)
    : QObject(parent)
    , m_team(&team)
    , m_client(team.sharedClient())
    , m_snapshot(snapshot ? std::make_shared<const WorktreeStorageSnapshot>(std::move(*snapshot)) : nullptr)
    , m_onlyInactive(onlyInactive) {
    if (m_snapshot)
        m_policy = m_snapshot->policy;
}

TeamModel *StorageModel::team() const {
    return m_team.data();
}

std::shared_ptr<CoreCalling> StorageModel::client() const {
    return m_client;
}

QList<StoredWorktree> StorageModel::rows() const {
    QList<StoredWorktree> rows;
    for (qsizetype i : listed())
        rows.append(m_snapshot->worktrees.at(i));
    return rows;
}

// Filters by the edited day count, not the one stored in the snapshot, so unsaved edits already
// show in the list. The indexes belong to the current snapshot and must not be used after a
// refresh replaces it.
QList<qsizetype> StorageModel::listed() const {
    if (!m_snapshot)
        return {};
    return listedWorktreeIndexes(
        *m_snapshot, WorktreeStorageFilter{m_project, m_onlyInactive, m_showFreed, m_policy.days}, now());
}

// Counts through the indexes, which avoids copying every listed worktree as rows() does.
qsizetype StorageModel::eligibleCount() const {
    const QList<qsizetype> shown = listed();
    return std::count_if(shown.cbegin(), shown.cend(),
                         [this](qsizetype i) { return m_snapshot->worktrees.at(i).canClean; });
}

// Goes through the listed rows rather than the selected ids, so a worktree that is selected but
// hidden by a filter is not cleaned. Its id stays selected and counts again once the filter shows
// it.
QList<StoredWorktree> StorageModel::selectedTargets() const {
    QList<StoredWorktree> targets;
    for (qsizetype i : listed()) {
        const StoredWorktree &row = m_snapshot->worktrees.at(i);
        if (row.canClean && m_selected.contains(row.id))
            targets.append(row);
    }
    return targets;
}

QList<StoredWorktree> StorageModel::eligibleTargets() const {
    QList<StoredWorktree> targets;
    for (qsizetype i : listed()) {
        const StoredWorktree &row = m_snapshot->worktrees.at(i);
        if (row.canClean)
            targets.append(row);
    }
    return targets;
}

void StorageModel::setProject(const QString &project) {
    changeFilter(m_project, project);
}

void StorageModel::setOnlyInactive(bool on) {
    changeFilter(m_onlyInactive, on);
}

void StorageModel::setShowFreed(bool on) {
    changeFilter(m_showFreed, on);
}

// Takes the member by reference, so each setter only names its filter. An equal value emits
// nothing, and the selection is left alone.
template <class T> void StorageModel::changeFilter(T &filter, const T &value) {
    if (filter == value)
        return;
    filter = value;
    emit rowsChanged();
    emit changed();
}

void StorageModel::setSelected(const QString &id, bool on) {
    // Covers both cases that change nothing: selecting an id already in the set and deselecting
    // one that is not.
    if (on == m_selected.contains(id))
        return;
    if (on)
        m_selected.insert(id);
    else
        m_selected.remove(id);
    emit rowsChanged();
    emit changed();
}

void StorageModel::setPolicyEnabled(bool enabled) {
    if (enabled == m_policy.enabled)
        return;
    m_policy.enabled = enabled;
    policyEdited();
    emit changed();
}

void StorageModel::policyEdited() {
    // Edits stay until saved or the window loads afresh: a load asked for before them, still pending
    // because it failed or was superseded, no longer replaces the policy.
    m_policyResetFrom.reset();
}

void StorageModel::setPolicyDays(qint64 days) {
    // Clamped before comparing, so stepping past a limit, such as 3651 when the count is already
    // 3650, counts as no change and emits nothing.
    const qint64 clamped = storageClampDays(days);
    if (clamped == m_policy.days)
        return;
    m_policy.days = clamped;
    policyEdited();
    emit rowsChanged(); // the inactivity filter follows the edited count
    emit changed();
}

QString StorageModel::projectMode(const QString &projectID) const {
    const auto it = m_policy.projects.constFind(projectID);
    return it == m_policy.projects.cend() ? QStringLiteral("inherit") : it->mode;
}

// A project without an entry follows the general count; one with an entry keeps its own days
// whatever its mode.
qint64 StorageModel::projectDays(const QString &projectID) const {
    const auto it = m_policy.projects.constFind(projectID);
    return it == m_policy.projects.cend() ? m_policy.days : it->days;
}

// The entry takes over the days shown at that moment. With a general count of 30, giving a new
// project a mode stores 30 for it, and raising the general count to 60 later leaves that project
// at 30.
void StorageModel::setProjectMode(const QString &projectID, const QString &mode) {
    m_policy.projects.insert(projectID, WorktreeStoragePolicyException{mode, projectDays(projectID)});
    policyEdited();
    emit changed();
}

// Setting days also switches the project to "custom". No rowsChanged is needed, as the list filter
// reads only the general day count.
void StorageModel::setProjectDays(const QString &projectID, qint64 days) {
    m_policy.projects.insert(
        projectID, WorktreeStoragePolicyException{QStringLiteral("custom"), storageClampDays(days)});
    policyEdited();
    emit changed();
}

void StorageModel::clearResult() {
    if (!m_result)
        return;
    m_result.reset();
    emit changed();
}

void StorageModel::begin(const QString &progress) {
    m_busy = true;
    m_error.reset();
    m_result.reset();
    m_progress = progress;
    emit changed();
}

// Leaves the error and result in place, so the outcome stays visible after the progress text goes.
void StorageModel::finish() {
    m_busy = false;
    m_progress.clear();
    emit changed();
}

void StorageModel::setProgress(const QString &progress) {
    m_progress = progress;
    emit changed();
}

// Does not touch the busy state, and a successful load does not clear the error, so operations can
// call it midway and keep a failure they recorded earlier.
QCoro::Task<void> StorageModel::refresh(bool resetPolicy) {
    const QPointer<StorageModel> self(this);
    const std::shared_ptr<CoreCalling> core = client();
    const quint64 refreshing = m_refreshes.start();
    // Keeps the earliest pending reset. If refresh 4 asks for one and refresh 5, which does not,
    // overtakes it, 5 still replaces the policy because 5 >= 4, while a reply to refresh 3 would
    // not.
    if (resetPolicy && !m_policyResetFrom)
        m_policyResetFrom = refreshing;
    StorageListDecoded decoded;
    try {
        QCoro::Task<QByteArray> call = core->call(QStringLiteral("team.storage.list"), QJsonObject());
        const QByteArray bytes = co_await std::move(call);
        // Decoding goes to the background pool so that a long list does not hold up the thread the
        // model lives on.
        QFuture<StorageListDecoded> decoding =
            QtConcurrent::run(&backgroundPool(), &storageDecodeList, bytes);
        QCoro::Task<StorageListDecoded> decodingLater = inALaterTurn(std::move(decoding));
        decoded = co_await std::move(decodingLater);
    } catch (const std::exception &error) {
        decoded.failure = failureText(error);
    }
    // A reply that ends after a newer one has shown would bring back what a clean or restore changed; one
    // that ends first shows, so an action that awaits its reload shows its outcome. A later refresh reports
    // its own failure.
    if (!self || !self->m_refreshes.mayReport(refreshing, !decoded.snapshot))
        co_return;
    self->m_refreshes.show(refreshing);
    // A failed load keeps the previous list, policy and selection. A pending policy reset also
    // stays, for the next load that succeeds.
    if (!decoded.snapshot) {
        self->m_error = decoded.failure;
        emit self->changed();
        co_return;
    }
    // Replaces the pointer and never edits the old list, so holders of the earlier snapshot can go
    // on reading it.
    self->m_snapshot = std::move(decoded.snapshot);
    if (self->m_policyResetFrom && refreshing >= *self->m_policyResetFrom) {
        self->m_policy = self->m_snapshot->policy;
        self->m_policyResetFrom.reset();
    }
    // Drops selected ids that are gone from the new list or can no longer be cleaned. This checks
    // the whole list, not the filtered rows, so hidden selections survive.
    QSet<QString> kept;
    for (const StoredWorktree &worktree : self->m_snapshot->worktrees) {
        if (worktree.canClean && self->m_selected.contains(worktree.id))
            kept.insert(worktree.id);
    }
    self->m_selected = std::move(kept);
    emit self->rowsChanged();
    emit self->changed();
}

QCoro::Task<void> StorageModel::refreshWithTeam() {
    const QPointer<StorageModel> self(this);
    {
        QCoro::Task<void> reload = refresh(false);
        co_await std::move(reload);
    }
    if (!self)
        co_return;
    // The team is not owned here and may have gone during the first reload; the list is then up to
    // date and nothing more is done.
    if (const QPointer<TeamModel> team = self->m_team) {
        QCoro::Task<void> teamReload = team->refresh();
        co_await std::move(teamReload);
    }
}

QCoro::Task<void> StorageModel::measure() {
    const QPointer<StorageModel> self(this);
    const std::shared_ptr<CoreCalling> core = client();
    // Copied before the first await, because a refresh during the run can replace the snapshot the
    // rows come from.
    QList<StoredWorktree> targets;
    for (const StoredWorktree &row : rows()) {
        if (!row.removed && !row.busy)
            targets.append(row);
    }
    m_cancellationRequested = false;
    begin(QString::fromUtf8("Measuring…"));
    const QLocale locale;
    for (qsizetype index = 0; index < targets.size(); ++index) {
        // Tested before each request, so a cancel lets the current measurement end and skips the
        // rest.
        if (!self || self->m_cancellationRequested)
            break;
        const StoredWorktree &row = targets.at(index);
        self->setProgress(QStringLiteral("Measuring %1 of %2: %3")
                              .arg(locale.toString(index + 1), locale.toString(targets.size()), row.title));
        QCoro::Task<std::optional<QString>> call =
            callForFailure(core, QStringLiteral("team.storage.preview"), storageWorktreeParams(row));
        const std::optional<QString> failure = co_await std::move(call);
        // One failure does not stop the run; a later one overwrites its message. The next
        // setProgress emits the signal that shows it.
        if (failure && self)
            self->m_error = row.title + QStringLiteral(": ") + *failure;
    }
    if (!self)
        co_return;
    // Reached after a cancel too, since worktrees measured before it may have new sizes.
    self->setProgress(QString::fromUtf8("Reading sizes…"));
    {
        QCoro::Task<void> reload = self->refresh(false);
        co_await std::move(reload);
    }
    if (self)
        self->finish();
}

QCoro::Task<void> StorageModel::keep(StoredWorktree row, bool kept) {
    const QPointer<StorageModel> self(this);
    const std::shared_ptr<CoreCalling> core = client();
    begin(QString::fromUtf8("Saving…"));
    QCoro::Task<std::optional<QString>> call =
        callForFailure(core, QStringLiteral("team.storage.keep"), storageKeepParams(row, kept));
    const std::optional<QString> failure = co_await std::move(call);
    if (!self)
        co_return;
    // A failed request changes no list, so it skips the reload and goes straight to finish, whose
    // signal shows the error.
    if (failure) {
        self->m_error = failure;
    } else {
        {
            QCoro::Task<void> reload = self->refresh(false);
            co_await std::move(reload);
        }
        if (!self)
            co_return;
    }
    self->finish();
}

// The lambda holds a bare this, which is sound only because changeAndReload tests its QPointer
// right before calling it.
QCoro::Task<void> StorageModel::restore(StoredWorktree row) {
    return changeAndReload(
        QString::fromUtf8("Restoring ") + row.title + QString::fromUtf8("…"),
        QStringLiteral("team.workspace.restore"), storageWorktreeParams(row),
        [this] { return refreshWithTeam(); }, QStringLiteral("Worktree restored."));
}

QCoro::Task<void> StorageModel::clean(QList<StoredWorktree> targets) {
    // Returns before begin, so an empty request leaves the previous error and result as they are.
    if (targets.isEmpty())
        co_return;
    const QPointer<StorageModel> self(this);
    const std::shared_ptr<CoreCalling> core = client();
    m_cancellationRequested = false;
    begin(QString::fromUtf8("Cleaning…"));
    const QLocale locale;
    const qsizetype total = targets.size();
    QList<QJsonObject> results;
    // Sends at most 500 ids at a time, which gives a cancel a point to take effect. For 1200
    // targets the progress reads 1–500, 501–1000 and 1001–1200, as mid shortens the last chunk.
    for (qsizetype start = 0; start < total; start += cleanChunkSize) {
        if (!self || self->m_cancellationRequested)
            break;
        const QList<StoredWorktree> chunk = targets.mid(start, cleanChunkSize);
        self->setProgress(QString::fromUtf8("Cleaning %1–%2 of %3")
                              .arg(locale.toString(start + 1), locale.toString(start + chunk.size()),
                                   locale.toString(total)));
        std::optional<QString> failure;
        try {
            QCoro::Task<QByteArray> call =
                core->call(QStringLiteral("team.storage.clean"), storageCleanParams(chunk));
            const QByteArray bytes = co_await std::move(call);
            const QJsonObject reply = readReplyObject(bytes);
            for (const QJsonValue &result : reply.value(QLatin1String("results")).toArray()) {
                if (result.isObject())
                    results.append(result.toObject());
            }
        } catch (const std::exception &error) {
            failure = failureText(error);
        }
        if (!self)
            co_return;
        // A failed chunk ends the run: later chunks are not sent, and the selection stays.
        if (failure) {
            self->m_error = failure;
            self->finish();
            co_return;
        }
    }
    if (!self)
        co_return;
    // Set before the reload, so the summary shows while sizes are read. After a cancel, the
    // results cover only the chunks sent, but the summary still gets the full target count.
    self->m_result = storageCleanResult(results, targets);
    self->m_selected.clear();
    self->setProgress(QString::fromUtf8("Reading sizes…"));
    {
        QCoro::Task<void> reload = self->refreshWithTeam();
        co_await std::move(reload);
    }
    if (self)
        self->finish();
}

// The parameters are taken from the policy at the time of the call. Reloading with a reset then
// shows the policy as the core stored it.
QCoro::Task<void> StorageModel::save() {
    return changeAndReload(
        QString::fromUtf8("Saving settings…"), QStringLiteral("team.storage.configure"),
        m_policy.configureParams(), [this] { return refresh(true); },
        QStringLiteral("Storage settings saved."));
}

// Parameters are taken by value because they must live in the coroutine across its awaits, after
// the caller's own variables are gone.
QCoro::Task<void> StorageModel::changeAndReload(QString progress, QString method, QJsonObject params,
                                                std::function<QCoro::Task<void>()> reload, QString result) {
    const QPointer<StorageModel> self(this);
    const std::shared_ptr<CoreCalling> core = client();
    begin(progress);
    QCoro::Task<std::optional<QString>> call = callForFailure(core, std::move(method), std::move(params));
    const std::optional<QString> failure = co_await std::move(call);
    if (!self)
        co_return;
    if (failure) {
        self->m_error = failure;
        self->finish();
        co_return;
    }
    {
        QCoro::Task<void> reloading = reload();
        co_await std::move(reloading);
    }
    if (!self)
        co_return;
    // Set once the reload ends, even if that failed, because the change itself succeeded; the
    // reload's error then stands beside it.
    self->m_result = std::move(result);
    self->finish();
}

// Only raises the flag and sends the request. The model stays busy until the running measure or
// clean sees the flag and finishes; keep, restore and save do not read it.
void StorageModel::cancel() {
    m_cancellationRequested = true;
    emit changed();
    const std::shared_ptr<CoreCalling> core = client();
    // The client is passed as an argument, not captured: a coroutine copies its parameters into
    // its frame, but captures would live in the temporary lambda, which is destroyed while the
    // call is still pending.
    detach(
        [](std::shared_ptr<CoreCalling> core) -> QCoro::Task<void> {
            try {
                QCoro::Task<QByteArray> call =
                    core->call(QStringLiteral("team.storage.cancel"), QJsonObject());
                co_await std::move(call);
            } catch (const std::exception &) {
                // A cancel the core could not take changes nothing the owner needs to see.
            }
        }(core),
        "cancelling storage work");
}

} // namespace kelm
