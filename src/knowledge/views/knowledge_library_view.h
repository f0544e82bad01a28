// The knowledge library screen. Not built yet: a placeholder that says so.
#pragma once

#include "ui/placeholder_view.h"

#include <QString>

#include <optional>

namespace kelm {

class KnowledgeModel;

class KnowledgeLibraryView : public PlaceholderView {
    Q_OBJECT
public:
    KnowledgeLibraryView(KnowledgeModel &model, std::optional<QString> initialMemberID, bool sheet,
                         QWidget *parent = nullptr);
};

} // namespace kelm
