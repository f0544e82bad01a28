/*
 * Carries the steps editor's work between the draft and the core. Edits pass through edit(), which
 * signals only real differences. Saving, unlinking and applying a template hand their request to
 * runChange(), which sends it, refreshes the host and reloads through reloadSavedDraft(). The
 * pending revision stays set until the snapshot shows it and the library has loaded, so that
 * retrySavedReload() can resume. Coroutines that touch members after an await first check that the
 * editor still exists. open() comes first, as it fills the draft.
 */
#include "workflows/workflow_editor.h"

#include "core/core_error.h"
#include "core/failure_text.h"
#include "model/decode_core_response.h"
#include "workflows/shared_workflows.h"

#include <QPointer>

#include <algorithm>
#include <exception>

namespace kelm {

namespace {

// Request parameters are built here, outside the coroutines: GCC 12 mishandles temporaries of awaited
// expressions.

QJsonObject libraryParams(const QString &collectionID) {
    return {{QStringLiteral("collectionId"), collectionID}};
}

QJsonObject unlinkParams(const QString &collectionID, qint64 revision) {
    return {{QStringLiteral("collectionId"), collectionID}, {QStringLiteral("expectedRevision"), revision}};
}

QJsonObject applyParams(const QString &collectionID, qint64 revision, const SharedWorkflow &workflow,
                        bool linked) {
    return {{QStringLiteral("collectionId"), collectionID},
            {QStringLiteral("expectedRevision"), revision},
            {QStringLiteral("templateId"), workflow.id},
            {QStringLiteral("expectedTemplateRevision"), workflow.revision},
            {QStringLiteral("linked"), linked}};
}

struct Request {
    QString method;
    QJsonObject params;
};

// A name for a new shared workflow wins over an existing link, and a link over the plain save. The
// first two wrap the workflow object beside the template's data; the plain save sends it as the
// whole parameter object.
Request saveRequest(const WorkflowDraft &draft, const QString &collectionID,
                    const std::optional<SharedWorkflow> &linked, const std::optional<QString> &createName) {
    const QJsonObject workflow = draft.workflowObject(collectionID);
    if (createName) {
        return {QStringLiteral("workflow.template.create"),
                {{QStringLiteral("name"), *createName}, {QStringLiteral("workflow"), workflow}}};
    }
    if (linked) {
        return {QStringLiteral("workflow.template.save"),
                {{QStringLiteral("id"), linked->id},
                 {QStringLiteral("expectedTemplateRevision"), linked->revision},
                 {QStringLiteral("workflow"), workflow}}};
    }
    return {QStringLiteral("workflow.save"), workflow};
}

// The revision of the collection in the snapshot when it shows the change the editor waits for.
std::optional<qint64> savedRevision(const Snapshot &snapshot, const QString &collectionID,
                                    const std::optional<qint64> &pending, bool connected) {
    // With 8 pending, a snapshot at 7 gives nothing, while 8 or 9 is accepted and returned as it
    // stands, since another change may have followed. A disconnected host's snapshot does not
    // count.
    if (!pending || !connected)
        return std::nullopt;
    for (const Collection &collection : snapshot.collections) {
        if (collection.id == collectionID)
            return collection.revision >= *pending ? std::optional<qint64>(collection.revision)
                                                   : std::nullopt;
    }
    return std::nullopt;
}

bool holds(const WorkflowDraft &draft, const QString &id) {
    return draft.group(id) || std::any_of(draft.steps.begin(), draft.steps.end(),
                                          [&](const StepDraft &step) { return step.id == id; });
}

} // namespace

WorkflowEditor::WorkflowEditor(std::shared_ptr<WorkflowHost> host, Collection collection, QObject *parent)
    : QObject(parent)
    , m_host(std::move(host))
    , m_collection(std::move(collection)) {}

void WorkflowEditor::setSelectedTemplate(const QString &id) {
    if (m_selectedTemplate == id)
        return;
    m_selectedTemplate = id;
    Q_EMIT changed();
}

// The pending revision is tested first because a failed library load during a saved reload also
// meets the second condition. Reloading only the library would then leave the draft at its old
// revision.
WorkflowEditor::ReloadButton WorkflowEditor::reloadButton() const {
    if (m_pendingSavedRevision)
        return m_preserveDraftOnReload ? ReloadButton::ReloadWorkflowDetails : ReloadButton::ReloadSavedSteps;
    if (!m_libraryLoaded && m_error)
        return ReloadButton::ReloadWorkflows;
    return ReloadButton::None;
}

QString WorkflowEditor::reloadTitle(ReloadButton button) {
    switch (button) {
    case ReloadButton::ReloadSavedSteps:
        return QStringLiteral("Reload saved steps");
    case ReloadButton::ReloadWorkflowDetails:
        return QStringLiteral("Reload workflow details");
    case ReloadButton::ReloadWorkflows:
        return QStringLiteral("Reload workflows");
    case ReloadButton::None:
        break;
    }
    return {};
}

QString WorkflowEditor::saveTitle() const {
    return linked() ? QStringLiteral("Save shared workflow\u2026") : QStringLiteral("Save steps");
}

// The library task is not awaited and goes on after open() returns; reloadLibrary() puts a failure
// into m_error itself.
void WorkflowEditor::open() {
    loadDraft();
    reloadLibrary();
}

void WorkflowEditor::loadDraft() {
    m_draft.load(m_host->snapshot(), m_collection);
    m_loaded = m_draft;
    ++m_loadCount;
    Q_EMIT draftLoaded();
    Q_EMIT changed();
}

// Selection and revision do not count as edits. The comparison is by content, so typing a change
// back to the loaded text gives nothing again.
std::optional<QJsonObject> WorkflowEditor::edits() const {
    if (m_draft.steps == m_loaded.steps && m_draft.groups == m_loaded.groups)
        return std::nullopt;
    return m_draft.keptObject();
}

// m_loaded still holds the stored workflow, so restored differences count as edits. Nothing is
// restored while the lists are disabled.
void WorkflowEditor::restoreEdits(const QJsonObject &kept) {
    edit([&](WorkflowDraft &draft) { draft.restoreKept(kept); });
}

// The change runs directly on m_draft, and comparing before and after decides what follows: new
// content clears the saved mark and signals, a new selection only signals, and no difference does
// neither.
void WorkflowEditor::edit(const std::function<void(WorkflowDraft &)> &change) {
    if (!listsEnabled())
        return;
    // Shared copies: comparing them afterwards costs nothing when nothing changed.
    const QList<StepDraft> steps = m_draft.steps;
    const QList<GroupDraft> groups = m_draft.groups;
    const std::optional<QString> selected = m_draft.selectedID;
    change(m_draft);
    const bool edited = m_draft.steps != steps || m_draft.groups != groups;
    if (edited)
        m_saved = false;
    if (edited || m_draft.selectedID != selected)
        Q_EMIT changed();
}

void WorkflowEditor::select(const std::optional<QString> &id) {
    edit([&](WorkflowDraft &draft) { draft.selectedID = id; });
}

void WorkflowEditor::addStep() {
    edit([](WorkflowDraft &draft) {
        // The limit is enforced here; the draft's own addStep() does not look at maxSteps.
        if (draft.canAddStep())
            draft.addStep();
    });
}

void WorkflowEditor::addGroup() {
    edit([](WorkflowDraft &draft) {
        if (draft.canAddGroup())
            draft.addGroup();
    });
}

void WorkflowEditor::assignGroup(const std::optional<QString> &groupId) {
    edit([&](WorkflowDraft &draft) { draft.assignGroup(groupId); });
}

void WorkflowEditor::removeSelection() {
    edit([](WorkflowDraft &draft) {
        if (draft.canRemoveSelection())
            draft.removeSelection();
    });
}

void WorkflowEditor::reorder(int offset) {
    edit([&](WorkflowDraft &draft) { draft.reorder(offset); });
}

void WorkflowEditor::editStep(const QString &id, const std::function<void(StepDraft &)> &change) {
    edit([&](WorkflowDraft &draft) {
        for (StepDraft &step : draft.steps) {
            if (step.id == id) {
                change(step);
                return;
            }
        }
    });
}

void WorkflowEditor::editGroup(const QString &id, const std::function<void(GroupDraft &)> &change) {
    edit([&](WorkflowDraft &draft) {
        for (GroupDraft &group : draft.groups) {
            if (group.id == id) {
                change(group);
                return;
            }
        }
    });
}

void WorkflowEditor::setSaving(bool saving) {
    m_saving = saving;
    Q_EMIT changed();
}

QString WorkflowEditor::reloadFailure() const {
    return m_preserveDraftOnReload
               ? QStringLiteral(
                     "The workflow was unlinked, but its updated details could not be loaded. Reload "
                     "workflow details before continuing. Your edits are still in this editor.")
               : QStringLiteral(
                     "Your changes were saved, but the updated steps could not be loaded. Reload saved "
                     "steps before continuing.");
}

// A second call during a change ends at once, since runChange() sets m_saving before anything is
// awaited. The name is taken by value because a reference could dangle once the coroutine
// suspends.
QCoro::Task<void> WorkflowEditor::save(std::optional<QString> createName) {
    if (m_saving)
        co_return;
    Request request = saveRequest(m_draft, m_collection.id, linked(), createName);
    m_saved = false;
    QCoro::Task<void> change = runChange(std::move(request.method), std::move(request.params), false, true);
    co_await std::move(change);
}

// The draft is preserved, because unlinking changes the link and not the steps: unsaved edits stay
// and only the revision moves on.
QCoro::Task<void> WorkflowEditor::unlink() {
    if (m_saving)
        co_return;
    QCoro::Task<void> change = runChange(QStringLiteral("workflow.template.unlink"),
                                         unlinkParams(m_collection.id, m_draft.revision), true, false);
    co_await std::move(change);
}

QCoro::Task<void> WorkflowEditor::applyTemplate(bool linked) {
    if (m_saving)
        co_return;
    std::optional<SharedWorkflow> chosen;
    for (const SharedWorkflow &workflow : m_library.templates) {
        if (workflow.id == m_selectedTemplate) {
            chosen = workflow;
            break;
        }
    }
    if (!chosen)
        co_return;
    QCoro::Task<void> change =
        runChange(QStringLiteral("workflow.template.apply"),
                  applyParams(m_collection.id, m_draft.revision, *chosen, linked), false, false);
    co_await std::move(change);
}

QCoro::Task<void> WorkflowEditor::runChange(QString method, QJsonObject params, bool preservingDraft,
                                            bool clearError) {
    // Only save() clears the error up front. For the other changes an old error stays until the
    // reload succeeds or a new failure replaces it.
    if (clearError)
        m_error.reset();
    // A QCoro task starts when it is called, not when it is awaited, so the flag has to be set
    // before mutateWorkflow() is called. An exception thrown in there waits in the task until
    // finishSaving() awaits it.
    setSaving(true);
    QCoro::Task<void> mutation = mutateWorkflow(std::move(method), std::move(params), preservingDraft);
    QCoro::Task<void> finishing = finishSaving(std::move(mutation));
    co_await std::move(finishing);
}

QCoro::Task<void> WorkflowEditor::finishSaving(QCoro::Task<void> step) {
    const QPointer<WorkflowEditor> self(this);
    std::optional<QString> failure;
    try {
        co_await std::move(step);
    } catch (const std::exception &error) {
        failure = failureText(error);
    }
    if (!self)
        co_return;
    // The error is stored first, so that the signal from setSaving(false) finds both values up to
    // date.
    if (failure)
        m_error = failure;
    setSaving(false);
}

QCoro::Task<void> WorkflowEditor::mutateWorkflow(QString method, QJsonObject params, bool preservingDraft) {
    const QPointer<WorkflowEditor> self(this);
    // The host outlives the editor for as long as this change runs.
    const std::shared_ptr<WorkflowHost> host = m_host;
    const qint64 expected = m_draft.revision;
    m_saved = false;
    Q_EMIT changed();

    QCoro::Task<QByteArray> call = host->client().call(std::move(method), std::move(params));
    const QByteArray reply = co_await std::move(call);
    Q_UNUSED(reply)
    // Gone: the core's change event brings the application's refresh; nothing here is left to update.
    if (!self)
        co_return;
    QCoro::Task<void> refreshing = host->refresh();
    co_await std::move(refreshing);
    if (!self)
        co_return;
    // Reached only when the call did not throw, so a refused change leaves nothing pending. A
    // draft loaded at revision 7 waits for 8. The preserve flag goes with it, since
    // reloadSavedDraft() and reloadFailure() both read it.
    m_pendingSavedRevision = expected + 1;
    m_preserveDraftOnReload = preservingDraft;
    Q_EMIT changed();
    QCoro::Task<void> reloading = reloadSavedDraft();
    co_await std::move(reloading);
}

QCoro::Task<void> WorkflowEditor::reloadSavedDraft() {
    const QPointer<WorkflowEditor> self(this);
    const std::shared_ptr<WorkflowHost> host = m_host;
    // The snapshot of this moment; a later refresh while the library loads does not change what reloads.
    const Snapshot snapshot = host->snapshot();
    const std::optional<qint64> revision =
        savedRevision(snapshot, m_collection.id, m_pendingSavedRevision, host->connected());
    // The throw leaves m_pendingSavedRevision set, so reloadButton() goes on offering the reload.
    if (!revision)
        throw CoreError(reloadFailure());

    // A flag carries the failure out of the handler, because the editor's existence must be
    // checked before reloadFailure() reads its members. The user sees that message instead of the
    // library's own error.
    bool libraryFailed = false;
    try {
        QCoro::Task<void> loading = loadLibrary();
        co_await std::move(loading);
    } catch (const std::exception &) {
        libraryFailed = true;
    }
    if (!self)
        co_return;
    if (libraryFailed)
        throw CoreError(reloadFailure());

    // After an unlink the steps and m_loaded stay as they are, so unsaved edits still count as
    // edits. The draft takes over the new revision, which the next save sends as the expected one.
    if (m_preserveDraftOnReload) {
        m_draft.revision = *revision;
        m_pendingSavedRevision.reset();
        m_preserveDraftOnReload = false;
        m_error.reset();
        Q_EMIT changed();
        co_return;
    }
    // Both are read before load() replaces the steps. New steps were sent without an id, so their
    // draft id may be gone after the reload, and the step at the same index is selected: a new
    // third step, index 2, gives the stored third step. If neither fits, the first step chosen by
    // load() stays.
    const std::optional<QString> selected = m_draft.selectedID;
    const std::optional<qsizetype> selectedIndex = m_draft.selectedIndex();
    m_draft.load(snapshot, m_collection);
    m_loaded = m_draft;
    if (selected && holds(m_draft, *selected))
        m_draft.selectedID = selected;
    else if (selectedIndex && *selectedIndex < m_draft.steps.size())
        m_draft.selectedID = m_draft.steps.at(*selectedIndex).id;
    m_pendingSavedRevision.reset();
    m_saved = true;
    m_error.reset();
    ++m_loadCount;
    Q_EMIT draftLoaded();
    Q_EMIT changed();
}

QCoro::Task<void> WorkflowEditor::loadLibrary() {
    const QPointer<WorkflowEditor> self(this);
    const std::shared_ptr<WorkflowHost> host = m_host;
    // This number marks the load. If show() refuses it after the await, the result or failure is
    // dropped without a throw or a signal.
    const quint64 load = m_libraryLoads.start();
    m_libraryLoaded = false;
    Q_EMIT changed();
    std::optional<SharedWorkflowLibrary> library;
    // The exception is held back so that the checks after the await come first for success and
    // failure alike.
    std::exception_ptr failure;
    try {
        QCoro::Task<SharedWorkflowLibrary> loading = callAndDecode<SharedWorkflowLibrary>(
            host->client(), "workflow.library", libraryParams(m_collection.id));
        library = co_await std::move(loading);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !m_libraryLoads.show(load))
        co_return;
    if (failure)
        std::rethrow_exception(failure);
    m_library = std::move(*library);
    m_selectedTemplate = keptTemplateSelection(m_library, m_selectedTemplate);
    m_libraryLoaded = true;
    Q_EMIT changed();
}

// Loads the library outside a change, without the saving flag. Success clears m_error and failure
// replaces it.
QCoro::Task<void> WorkflowEditor::reloadLibrary() {
    const QPointer<WorkflowEditor> self(this);
    std::optional<QString> failure;
    try {
        QCoro::Task<void> loading = loadLibrary();
        co_await std::move(loading);
    } catch (const std::exception &error) {
        failure = failureText(error);
    }
    if (!self)
        co_return;
    m_error = failure;
    Q_EMIT changed();
}

// Repeats the refresh and the reload but not the change itself, which the core has already
// accepted. It relies on the revision left pending by the failed attempt; without one,
// reloadSavedDraft() throws.
QCoro::Task<void> WorkflowEditor::retrySavedReload() {
    if (m_saving)
        co_return;
    const QPointer<WorkflowEditor> self(this);
    const std::shared_ptr<WorkflowHost> host = m_host;
    setSaving(true);
    QCoro::Task<void> refreshing = host->refresh();
    co_await std::move(refreshing);
    if (!self)
        co_return;
    QCoro::Task<void> reloading = reloadSavedDraft();
    QCoro::Task<void> finishing = finishSaving(std::move(reloading));
    co_await std::move(finishing);
}

} // namespace kelm
