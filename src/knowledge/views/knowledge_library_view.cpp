#include "knowledge/views/knowledge_library_view.h"

namespace kelm {

KnowledgeLibraryView::KnowledgeLibraryView(KnowledgeModel &model, std::optional<QString> initialMemberID,
                                           bool sheet, QWidget *parent)
    : PlaceholderView(QStringLiteral("Company Docs"), parent) {
    Q_UNUSED(model);
    Q_UNUSED(initialMemberID);
    Q_UNUSED(sheet);
}

} // namespace kelm
