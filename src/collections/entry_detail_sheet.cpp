#include "collections/entry_detail_sheet.h"

#include "collections/entry_inspector.h"
#include "state/app_model.h"
#include "state/entry_inspector_state.h"
#include "ui/return_key.h"

#include <QVBoxLayout>

namespace kelm {

EntryDetailSheet::EntryDetailSheet(AppModel &model, QString entryID, QWidget *parent)
    : QDialog(parent)
    , m_entryID(std::move(entryID))
    , m_inspector(new EntryInspector(model, this)) {
    ui::focusReturn(*this);
    setWindowTitle(QStringLiteral("Details"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_inspector);
    setFixedSize(560, 560);
    m_inspector->setEntryID(m_entryID);
    connect(m_inspector, &EntryInspector::dismissRequested, this, &QDialog::accept);
    // Once the entry is gone or trashed the sheet has nothing to show.
    const auto closeWhenGone = [this] {
        if (m_inspector->form() == EntryInspector::Form::Nothing && isVisible())
            QDialog::reject();
    };
    connect(&model, &AppModel::snapshotChanged, this, closeWhenGone);
    connect(&model, &AppModel::outlineChangesChanged, this, closeWhenGone);
}

void EntryDetailSheet::reject() {
    if (m_inspector->form() == EntryInspector::Form::Editor) {
        const EntryInspectorState *state = m_inspector->state();
        if (state && state->saving())
            return; // "Close" waits for the save
        m_inspector->closeEditor();
        return;
    }
    QDialog::reject();
}

} // namespace kelm
