// The Team area: the chosen member's conversation. Not built yet: a placeholder that says so.
#pragma once

#include "ui/placeholder_view.h"

#include <QString>

#include <optional>

namespace kelm {

class AppModel;
class TeamModel;

class TeamArea : public PlaceholderView {
    Q_OBJECT
public:
    TeamArea(AppModel &model, TeamModel &team, std::optional<QString> memberID, QWidget *parent = nullptr);

    std::optional<QString> memberID() const { return m_memberID; }
    void setMemberID(std::optional<QString> memberID);

private:
    std::optional<QString> m_memberID;
};

} // namespace kelm
