// The toolbar's Chief of Staff card: the organization's Chief of Staff by name, opening its conversation,
// a voice note to it, or setting one up when there is none.
#pragma once

#include "model/team_records.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

class QToolButton;

namespace kelm {

class AppModel;
class TeamModel;

class ChiefAccessView : public QWidget {
    Q_OBJECT
public:
    // `compact`: the row holds only the buttons.
    ChiefAccessView(AppModel &model, TeamModel &team, bool compact, QWidget *parent = nullptr);

    QToolButton *mainButton() const { return m_main; }
    QToolButton *microphoneButton() const { return m_microphone; }
    bool opening() const { return m_opening; }

    // The conversation title a voice note is addressed to: the open conversation's, else "Conversation".
    static QString conversationTitle(const TeamState &state);

private:
    void refresh();
    void press(bool record);
    QCoro::Task<void> open(TeamMember member, bool record);
    void setOpening(bool opening);

    QPointer<AppModel> m_model;
    QPointer<TeamModel> m_team;
    QToolButton *m_main;
    QToolButton *m_microphone;
    bool m_opening = false;
};

} // namespace kelm
