// The knowledge library screen. Not built yet: a placeholder that says so.
#pragma once

#include <QString>
#include <QWidget>

#include <optional>

namespace kelm {

class KnowledgeModel;

class KnowledgeLibraryView : public QWidget {
    Q_OBJECT
public:
    KnowledgeLibraryView(KnowledgeModel &model, std::optional<QString> initialMemberID, bool sheet,
                         QWidget *parent = nullptr);
};

} // namespace kelm
