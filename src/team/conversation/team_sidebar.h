// The project's Team members at the top of the sidebar list. Not built yet: lists the members by name so
// that each can be chosen; adding and member actions come with the conversation view.
#pragma once

#include <QWidget>

namespace kelm {

class TeamModel;

class TeamSidebar : public QWidget {
    Q_OBJECT
public:
    explicit TeamSidebar(TeamModel &team, QWidget *parent = nullptr);
};

} // namespace kelm
