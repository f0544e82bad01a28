/*
 * Joins runs with their steps, groups, collection and project into items, and answers what the
 * Work views ask of them: state, labels, search and order. The constructor sorts the steps by
 * position, and the choice of the current step rests on that order. The state is fixed when the
 * item is made and must be set again for a later moment. Listing filters and searches first, then
 * sorts what is left by update time. Search text and order keys can be computed ahead by a caller,
 * as they do not depend on the clock.
 */
#include "model/work_item.h"

#include "model/text_parts.h"
#include "model/work_search.h"

#include <QHash>

#include <algorithm>

namespace kelm {

namespace {

const QLatin1String kCompleted("completed");
const QLatin1String kCancelled("cancelled");

// The sort is stable, so steps that share a position keep the order in which they arrived.
void sortByPosition(QList<RunStep> &steps) {
    std::stable_sort(steps.begin(), steps.end(),
                     [](const RunStep &a, const RunStep &b) { return a.position < b.position; });
}

// An active step wins even when an earlier one is still open. Otherwise it is the first step
// neither completed nor skipped, so a failed step can be the current one. The pointer leads into
// the given list and lasts only as long as that list is unchanged.
const RunStep *currentStepOfSorted(const QList<RunStep> &steps) {
    for (const RunStep &step : steps) {
        if (isStatus(step.status, QLatin1String("active")))
            return &step;
    }
    for (const RunStep &step : steps) {
        if (!isStatus(step.status, kCompleted) && !isStatus(step.status, QLatin1String("skipped")))
            return &step;
    }
    return nullptr;
}

bool pendingApproval(const RunStep &step) {
    return step.approval && isStatus(step.approval->status, QLatin1String("pending"));
}

// Writes exactly `count` digits from the right and moves `out` past them: 7 with a count of 3
// gives "007". A longer value would lose its leading digits, so callers keep values within the
// width.
void appendDigits(QChar *&out, int value, int count) {
    for (int i = count - 1; i >= 0; --i) {
        out[i] = QChar(u'0' + value % 10);
        value /= 10;
    }
    out += count;
}

} // namespace

// The state is computed from this->run because the parameter of the same name has already been
// moved from.
WorkItem::WorkItem(TaskRun run, QString projectName, QString collectionName, QList<RunStep> steps,
                   QList<RunGroup> groups, QString projectID, const QDateTime &now)
    : run(std::move(run))
    , projectName(std::move(projectName))
    , collectionName(std::move(collectionName))
    , projectID(std::move(projectID))
    , steps(std::move(steps))
    , groups(std::move(groups))
    , state(this->run, now) {
    sortByPosition(this->steps);
}

QList<WorkItem> WorkItem::make(const WorkSnapshot &work, const QList<Project> &projects,
                               const QDateTime &now) {
    // The maps avoid a search through every collection, project, step and group for each run. This
    // one holds pointers into `work`, which outlives it. Where an id occurs twice, the first
    // record wins.
    QHash<QString, const Collection *> collections;
    collections.reserve(work.collections.size());
    for (const Collection &collection : work.collections) {
        if (!collections.contains(collection.id))
            collections.insert(collection.id, &collection);
    }
    QHash<QString, QString> projectNames;
    projectNames.reserve(projects.size());
    for (const Project &project : projects) {
        if (!projectNames.contains(project.id))
            projectNames.insert(project.id, project.name);
    }
    QHash<QString, QList<RunStep>> steps;
    for (const RunStep &step : work.steps)
        steps[step.runId].append(step);
    QHash<QString, QList<RunGroup>> groups;
    for (const RunGroup &group : work.groups)
        groups[group.runId].append(group);

    QList<WorkItem> items;
    items.reserve(work.runs.size());
    for (const TaskRun &run : work.runs) {
        // An unknown collection gives a null pointer, and the run is still listed, with empty
        // names and an empty project id. A known collection with an unknown project keeps its
        // project id and lacks only the project's name.
        const Collection *collection = collections.value(run.collectionId);
        QString projectName, collectionName, projectID;
        if (collection) {
            collectionName = collection->name;
            projectID = collection->projectId;
            projectName = projectNames.value(projectID);
        }
        items.append(WorkItem(run, std::move(projectName), std::move(collectionName), steps.value(run.id),
                              groups.value(run.id), std::move(projectID), now));
    }
    return items;
}

// Takes a copy of the list because it sorts, and returns a copy of the step because that list ends
// with the call. The member version needs neither, since its steps are sorted already.
std::optional<RunStep> WorkItem::currentStep(QList<RunStep> steps) {
    sortByPosition(steps);
    const RunStep *step = currentStepOfSorted(steps);
    return step ? std::optional<RunStep>(*step) : std::nullopt;
}

const RunStep *WorkItem::currentStep() const {
    return currentStepOfSorted(steps);
}

bool WorkItem::finished() const {
    return isStatus(run.status, kCompleted) || isStatus(run.status, kCancelled);
}

bool WorkItem::hasPendingApproval() const {
    return std::any_of(steps.cbegin(), steps.cend(), pendingApproval);
}

bool WorkItem::hasFailedStep() const {
    return std::any_of(steps.cbegin(), steps.cend(),
                       [](const RunStep &step) { return isStatus(step.status, QLatin1String("failed")); });
}

QString WorkItem::statusLabel() const {
    // Pending approvals and failed steps no longer matter once a run has ended. Before that,
    // approval comes ahead of failure, the same order as in overviewState, so label and symbol
    // agree.
    if (!finished()) {
        if (hasPendingApproval())
            return QStringLiteral("Approval required");
        if (hasFailedStep())
            return QStringLiteral("Failed step");
    }
    // A closing time is what tells a run completed by hand from one whose completion was reported.
    if (isStatus(run.status, kCompleted))
        return run.closedAt ? QStringLiteral("Completed manually") : QStringLiteral("Reported complete");
    return state.runLabel();
}

QString WorkItem::currentTitle() const {
    if (isStatus(run.status, kCancelled))
        return QStringLiteral("Work stopped");
    if (!isStatus(run.status, kCompleted)) {
        if (const RunStep *step = currentStep())
            return step->title;
    }
    if (isStatus(run.status, kCompleted))
        return QStringLiteral("Finished");
    return QStringLiteral("No unfinished steps");
}

// Joins the group's title, the step's title and the state's label. A step without a group, or with
// a group id that this run does not have, starts at its own title.
QString WorkItem::stepDescription(const RunStep &step) const {
    QStringList parts;
    if (step.groupId) {
        const auto group = std::find_if(groups.cbegin(), groups.cend(),
                                        [&](const RunGroup &group) { return group.id == *step.groupId; });
        if (group != groups.cend())
            parts.append(group->title);
    }
    parts.append(step.title);
    parts.append(indicator(step).label());
    return joinedParts(parts);
}

QString WorkItem::context() const {
    return joinedParts({projectName, collectionName});
}

// The step's own final status goes first, so a completed step stays completed in a cancelled run.
// Then an ended run settles all open steps: cancelled in a cancelled run, pending in a completed
// one, even for a step still marked active.
WorkIndicatorState WorkItem::indicator(const RunStep &step) const {
    if (isStatus(step.status, kCompleted))
        return WorkIndicatorState::completed;
    if (isStatus(step.status, QLatin1String("skipped")))
        return WorkIndicatorState::skipped;
    if (isStatus(step.status, QLatin1String("failed")))
        return WorkIndicatorState::failed;
    if (isStatus(run.status, kCancelled))
        return WorkIndicatorState::cancelled;
    if (isStatus(run.status, kCompleted))
        return WorkIndicatorState::pending;
    // A submission waiting for the owner waits whatever the agent's connection: the header says
    // "Approval required", so no list may call the step running.
    if (pendingApproval(step))
        return WorkIndicatorState::needsInput;
    // Only the current step takes on the run's state. With a valid lease, a completed step, an
    // active one and an untouched one show as Completed, Running and Pending.
    const RunStep *current = currentStep();
    return current && current->id == step.id ? state : WorkIndicatorState(WorkIndicatorState::pending);
}

// The preferred id counts only if this run has such a step; a selection can name one that is gone.
// Next comes the current step of an unfinished run, then the first step by position, and nothing
// when there are no steps.
std::optional<QString> WorkItem::initialStepID(const std::optional<QString> &preferred) const {
    if (preferred &&
        std::any_of(steps.cbegin(), steps.cend(), [&](const RunStep &step) { return step.id == *preferred; }))
        return preferred;
    if (!finished()) {
        if (const RunStep *step = currentStep())
            return step->id;
    }
    if (!steps.isEmpty())
        return steps.first().id;
    return std::nullopt;
}

// Lets an approval or a failed step override the state taken from status and lease, which knows
// nothing of the steps. `state` itself stays as it was.
WorkIndicatorState WorkItem::overviewState() const {
    if (finished())
        return state;
    if (hasPendingApproval())
        return WorkIndicatorState::needsInput;
    if (hasFailedStep())
        return WorkIndicatorState::failed;
    return state;
}

bool WorkItem::needsAttention() const {
    if (finished())
        return false;
    // The run's own state is enough here: a live run without a lease is ready and so needs
    // attention even when all its steps are in order.
    if (state.needsAttention())
        return true;
    return std::any_of(steps.cbegin(), steps.cend(), [](const RunStep &step) {
        return isStatus(step.status, QLatin1String("failed")) || pendingApproval(step);
    });
}

QString WorkItem::foldedSearchText() const {
    QString text;
    // The space keeps the end of one part from running into the next: "Fix" and "Log" become "Fix
    // Log", so a search for "xl" finds nothing across them.
    const auto add = [&text](const QString &part) {
        if (!text.isEmpty())
            text += u' ';
        text += part;
    };
    add(run.title);
    add(projectName);
    add(collectionName);
    add(run.actorName);
    add(run.checkpoint);
    add(run.nextAction);
    add(run.closureNote.value_or(QString()));
    add(run.closedBy.value_or(QString()));
    for (const RunStep &step : steps)
        add(step.title);
    for (const RunGroup &group : groups)
        add(group.title);
    return foldForSearch(text);
}

bool WorkItem::matches(const QString &query) const {
    return matches(WorkSearch(query));
}

bool WorkItem::matches(const WorkSearch &search) const {
    if (search.isEmpty())
        return true;
    return matches(search, foldedSearchText());
}

// Every word must be found, but not all in the same place: "login approval" matches a run titled
// "fix login" whose status is "Approval required". `foldedText` has to come from foldedSearchText
// of this same item.
bool WorkItem::matches(const WorkSearch &search, QStringView foldedText) const {
    if (search.isEmpty())
        return true;
    // The status text follows the clock, so it is folded here, and only when a word needs it.
    std::optional<QString> status;
    for (const QString &word : search.words()) {
        if (foldedText.contains(word))
            continue;
        if (!status)
            status = foldForSearch(statusLabel());
        if (!status->contains(word))
            return false;
    }
    return true;
}

// Builds the text by which runs are sorted. A timestamp that does not parse is used as it stands,
// so it still has a fixed place in the order.
QString WorkItem::orderKey(const TaskRun &run) {
    const std::optional<QDateTime> instant = parseTimestamp(run.updatedAt);
    if (!instant)
        return run.updatedAt;
    // yyyy-MM-ddTHH:mm:ss.zzzZ in UTC: ordered as text, ordered in time.
    const QDate date = instant->date();
    const QTime time = instant->time();
    // Text order equals time order only with years of four digits, so other years fall back to the
    // written timestamp.
    if (date.year() < 1 || date.year() > 9999)
        return run.updatedAt;
    // The length is the sum of the pieces, 17 digits and 7 separators. The characters start
    // uninitialized, so every one of the 24 must be written below.
    QString key(24, Qt::Uninitialized);
    QChar *out = key.data();
    appendDigits(out, date.year(), 4);
    *out++ = u'-';
    appendDigits(out, date.month(), 2);
    *out++ = u'-';
    appendDigits(out, date.day(), 2);
    *out++ = u'T';
    appendDigits(out, time.hour(), 2);
    *out++ = u':';
    appendDigits(out, time.minute(), 2);
    *out++ = u':';
    appendDigits(out, time.second(), 2);
    *out++ = u'.';
    appendDigits(out, time.msec(), 3);
    *out++ = u'Z';
    return key;
}

// The larger key goes first, which puts the latest update on top; equal keys are ordered by
// ascending run id. Two runs equal in both give false either way, as a sort requires.
bool WorkItem::before(const QString &orderKeyA, const TaskRun &a, const QString &orderKeyB,
                      const TaskRun &b) {
    const int order = QString::compare(orderKeyA, orderKeyB);
    if (order != 0)
        return order > 0;
    return QString::compare(a.id, b.id) < 0;
}

QList<WorkItem> WorkItem::visible(const QList<WorkItem> &items, const std::optional<QString> &collectionID,
                                  const QString &query, bool needsAttention, bool includeCompleted,
                                  bool includeCancelled, const std::optional<QString> &projectID) {
    // The values are matched to the filter's fields by position, and their order differs from that
    // of the parameters: the project id comes second here and last there.
    const WorkFilter filter{collectionID,   projectID,        query,
                            needsAttention, includeCompleted, includeCancelled};
    const WorkSearch search(query);
    struct Kept {
        QString key;
        const WorkItem *item;
    };
    // Keeps a key and a pointer for each match, so sorting neither rebuilds keys nor moves items.
    // The pointers lead into `items`, which must not change until the copies are made.
    QList<Kept> kept;
    for (const WorkItem &item : items) {
        if (filter.keeps(item) && item.matches(search))
            kept.append({orderKey(item.run), &item});
    }
    std::stable_sort(kept.begin(), kept.end(), [](const Kept &a, const Kept &b) {
        return before(a.key, a.item->run, b.key, b.item->run);
    });
    QList<WorkItem> result;
    result.reserve(kept.size());
    for (const Kept &entry : kept)
        result.append(*entry.item);
    return result;
}

// Checks everything but the query, which callers match separately. With needsAttention set, ended
// runs drop out even if they are included, because they never need attention.
bool WorkFilter::keeps(const WorkItem &item) const {
    if (collectionID && item.run.collectionId != *collectionID)
        return false;
    if (projectID && item.projectID != *projectID)
        return false;
    if (!includeCompleted && isStatus(item.run.status, kCompleted))
        return false;
    if (!includeCancelled && isStatus(item.run.status, kCancelled))
        return false;
    return !needsAttention || item.needsAttention();
}

} // namespace kelm
