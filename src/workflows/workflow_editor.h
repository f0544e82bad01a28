// The steps editor's state without its widgets: the draft, saving through the core and reloading what
// was stored, and the shared workflow library with the picker's choice.
//
// Every change goes one way: send the method, refresh, expect the collection's next revision in the
// refreshed snapshot, reload the library, then reload the draft from that snapshot (or, after unlinking,
// keep the edits and adopt the new revision). A reload that finds the snapshot behind leaves the editor
// waiting until the owner retries. The editor never follows snapshots on its own.
#pragma once

#include "core/core_calling.h"
#include "model/snapshot.h"
#include "model/workflow_template.h"
#include "platform/load_order.h"
#include "workflows/workflow_draft.h"

#include <QJsonObject>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace kelm {

// What the editor needs of the application: the core, a refresh and the snapshot it publishes.
class WorkflowHost {
public:
    virtual ~WorkflowHost() = default;
    virtual CoreCalling &client() = 0;
    // Returns once a snapshot fetched after the call has been applied, or its fetch failed; never throws.
    virtual QCoro::Task<void> refresh() = 0;
    virtual const Snapshot &snapshot() const = 0;
    virtual bool connected() const = 0;
};

class WorkflowEditor : public QObject {
    Q_OBJECT
public:
    enum class ReloadButton { None, ReloadSavedSteps, ReloadWorkflowDetails, ReloadWorkflows };

    WorkflowEditor(std::shared_ptr<WorkflowHost> host, Collection collection, QObject *parent = nullptr);

    const Collection &collection() const { return m_collection; }
    const WorkflowDraft &draft() const { return m_draft; }
    // Counts the times the draft was loaded, so views rebuild what shows it.
    int loadCount() const { return m_loadCount; }

    const std::optional<QString> &error() const { return m_error; }
    bool saving() const { return m_saving; }
    bool saved() const { return m_saved; }
    const std::optional<qint64> &pendingSavedRevision() const { return m_pendingSavedRevision; }
    bool preserveDraftOnReload() const { return m_preserveDraftOnReload; }

    const SharedWorkflowLibrary &library() const { return m_library; }
    bool libraryLoaded() const { return m_libraryLoaded; }
    const QString &selectedTemplate() const { return m_selectedTemplate; }
    void setSelectedTemplate(const QString &id);
    std::optional<SharedWorkflow> linked() const { return m_library.linked(); }

    // ----- What may be used ------------------------------------------------------------------------
    bool listsEnabled() const { return !m_saving && !m_pendingSavedRevision; }
    bool cardEnabled() const { return !m_saving && m_libraryLoaded && !m_pendingSavedRevision; }
    bool canSave() const { return cardEnabled() && m_draft.valid(); }
    bool canClose() const { return !m_saving; }
    bool reloadEnabled() const { return !m_saving; }
    ReloadButton reloadButton() const;
    static QString reloadTitle(ReloadButton button);
    // "Save shared workflow…" for a linked collection, else "Save steps".
    QString saveTitle() const;

    // ----- Opening ---------------------------------------------------------------------------------
    // Loads the draft from the current snapshot and starts loading the library.
    void open();
    void loadDraft();

    // ----- Editing (ignored while the lists are disabled) ------------------------------------------
    void select(const std::optional<QString> &id);
    void addStep();
    void addGroup();
    void assignGroup(const std::optional<QString> &groupId);
    void removeSelection();
    void reorder(int offset);
    // Edits the step or group with that id in place; nothing happens when there is none.
    void editStep(const QString &id, const std::function<void(StepDraft &)> &change);
    void editGroup(const QString &id, const std::function<void(GroupDraft &)> &change);
    // The person's edits since the draft was last loaded, as WorkflowDraft::keptObject() gives them; none
    // while the draft holds what was loaded. restoreEdits() takes them back over the loaded draft.
    std::optional<QJsonObject> edits() const;
    void restoreEdits(const QJsonObject &kept);

    // ----- Changes through the core ----------------------------------------------------------------
    // Each starts at once and returns a task the caller may await or drop; failures end up in error().
    // A change runs to its end after the editor is gone, touching nothing of it.
    // With a name: "workflow.template.create"; else "workflow.template.save" when linked, "workflow.save"
    // when not.
    QCoro::Task<void> save(std::optional<QString> createName = std::nullopt);
    QCoro::Task<void> unlink();
    // Links (`linked`) or copies the shared workflow chosen in the picker; nothing when it is not listed.
    QCoro::Task<void> applyTemplate(bool linked);
    QCoro::Task<void> retrySavedReload();
    QCoro::Task<void> reloadLibrary();

    // The steps of the common change path, which throw CoreError.
    QCoro::Task<void> loadLibrary();
    QCoro::Task<void> mutateWorkflow(QString method, QJsonObject params, bool preservingDraft);
    QCoro::Task<void> reloadSavedDraft();

Q_SIGNALS:
    void changed();
    // The draft was replaced from a snapshot.
    void draftLoaded();

private:
    void edit(const std::function<void(WorkflowDraft &)> &change);
    void setSaving(bool saving);
    // Runs one change with `saving` set; `clearError` for a save, which starts without the old message.
    QCoro::Task<void> runChange(QString method, QJsonObject params, bool preservingDraft, bool clearError);
    // Awaits a step of a save, shows its failure and ends saving while the editor still exists.
    QCoro::Task<void> finishSaving(QCoro::Task<void> step);
    QString reloadFailure() const;

    std::shared_ptr<WorkflowHost> m_host;
    Collection m_collection;
    WorkflowDraft m_draft;
    WorkflowDraft m_loaded; // the draft as last loaded, what edits are told from
    int m_loadCount = 0;

    std::optional<QString> m_error;
    bool m_saving = false;
    bool m_saved = false;
    std::optional<qint64> m_pendingSavedRevision;
    bool m_preserveDraftOnReload = false;

    SharedWorkflowLibrary m_library;
    bool m_libraryLoaded = false;
    // The library loads on opening and again after a save.
    LoadOrder m_libraryLoads;
    QString m_selectedTemplate;
};

} // namespace kelm
