// The steps editor's reach into the application: AppModel's client, refresh and snapshot.
#pragma once

#include "workflows/workflow_editor.h"

#include <QPointer>

namespace kelm {

class AppModel;

class AppWorkflowHost : public WorkflowHost {
public:
    explicit AppWorkflowHost(AppModel &model);

    // Once the model is gone every call fails and the snapshot is empty.
    CoreCalling &client() override;
    QCoro::Task<void> refresh() override;
    const Snapshot &snapshot() const override;
    bool connected() const override;

private:
    QPointer<AppModel> m_model;
};

} // namespace kelm
