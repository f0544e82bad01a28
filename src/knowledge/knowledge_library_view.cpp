/*
 * Shows a single placeholder titled "Company Docs", laid out to the widget's edges; the
 * constructor takes the model, member and sheet arguments but reads none of them.
 */
#include "knowledge/knowledge_library_view.h"

#include "app/empty_state.h"

#include <QVBoxLayout>

namespace kelm {

KnowledgeLibraryView::KnowledgeLibraryView(KnowledgeModel &model, std::optional<QString> initialMemberID,
                                           bool sheet, QWidget *parent)
    : QWidget(parent) {
    Q_UNUSED(model);
    Q_UNUSED(initialMemberID);
    Q_UNUSED(sheet);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(makeNotYetBuilt(QStringLiteral("Company Docs"), this));
}

} // namespace kelm
