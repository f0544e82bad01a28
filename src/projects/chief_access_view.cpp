/*
 * Keeps two toolbar buttons in step with the team's members, the dictation phase and the model's
 * snapshot, and carries a click through to the opened conversation. Signals from all three end in
 * refresh(), which works out the whole look anew. A click goes through press(), which raises
 * m_opening, to the coroutine open(), which waits for outline edits, opens the conversation,
 * starts dictation if asked, navigates and lowers the flag again.
 */
#include "projects/chief_access_view.h"

#include "platform/detached_task.h"
#include "platform/icons.h"
#include "projects/organization_team_rows.h"
#include "state/app_model.h"
#include "state/navigation.h"
#include "team/model/team_model.h"
#include "ui/sheets/busy_area.h"
#include "ui/text/as_written.h"

#include <QHBoxLayout>
#include <QToolButton>

namespace kelm {

ChiefAccessView::ChiefAccessView(AppModel &model, TeamModel &team, bool compact, QWidget *parent)
    : QWidget(parent)
    , m_model(&model)
    , m_team(&team) {
    Q_UNUSED(compact); // the toolbar's card holds only the buttons either way
    setObjectName(QStringLiteral("chiefAccess"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    m_main = new QToolButton(this);
    m_main->setObjectName(QStringLiteral("chiefAccess.open"));
    m_main->setIcon(Icons::icon(QStringLiteral("person.crop.circle.badge.checkmark")));
    m_main->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_main->setAutoRaise(true);
    layout->addWidget(m_main);
    m_microphone = new QToolButton(this);
    m_microphone->setObjectName(QStringLiteral("chiefAccess.record"));
    m_microphone->setIcon(Icons::icon(QStringLiteral("mic.fill")));
    m_microphone->setAutoRaise(true);
    m_microphone->setToolTip(QStringLiteral("Record a voice note for Chief of Staff"));
    m_microphone->setAccessibleName(QStringLiteral("Record a voice note for Chief of Staff"));
    layout->addWidget(m_microphone);
    connect(m_main, &QToolButton::clicked, this, [this] { press(false); });
    connect(m_microphone, &QToolButton::clicked, this, [this] { press(true); });

    connect(&team, &TeamModel::membersChanged, this, &ChiefAccessView::refresh);
    connect(&team.dictation(), &TeamDictation::phaseChanged, this, &ChiefAccessView::refresh);
    connect(&model, &AppModel::snapshotChanged, this, &ChiefAccessView::refresh);
    refresh();
}

QString ChiefAccessView::conversationTitle(const TeamState &state) {
    for (const TeamConversation &conversation : state.conversations) {
        if (conversation.id == state.conversationId)
            return conversation.title;
    }
    // Reached when no listed conversation carries the current id, an empty list included.
    return QStringLiteral("Conversation");
}

void ChiefAccessView::refresh() {
    if (!m_model || !m_team)
        return;
    const TeamMember *chief = organizationteam::chiefOf(m_team->members());
    m_main->setText(chief ? ui::asWritten(chief->name) : QStringLiteral("Chief of Staff"));
    m_main->setToolTip(chief ? QStringLiteral("Open Chief of Staff chat")
                             : QStringLiteral("Set up Chief of Staff"));
    m_microphone->setVisible(chief != nullptr);
    const bool idle = m_team->dictation().phase() == TeamDictation::Phase::Idle;
    // Recording needs a chief who is not revoked, agent access, and dictation at rest. The test
    // for a chief comes first, so that chief->revoked is not read through a null pointer.
    m_microphone->setEnabled(chief && idle && m_model->snapshot().agentAccess && !chief->revoked);
    // The buttons wait for the conversation to open with the keyboard where it is.
    ui::setBusy(*this, m_opening, QStringLiteral("Opening the Chief of Staff\u2026"));
}

// Goes through refresh() so that the flag and the busy look change together.
void ChiefAccessView::setOpening(bool opening) {
    m_opening = opening;
    refresh();
}

void ChiefAccessView::press(bool record) {
    if (!m_model || !m_team || m_opening)
        return;
    const TeamMember *chief = organizationteam::chiefOf(m_team->members());
    if (!chief) {
        // Without a chief only the main button leads on, to the member sheet; a press to record
        // ends here.
        if (!record)
            m_model->sheets().setMemberSheet(TeamMemberSheetRequest{std::nullopt, true});
        return;
    }
    // Raised before the coroutine starts, since open() lowers it itself; until then press() turns
    // further clicks away. open() takes the member by value, so its copy does not depend on what
    // `chief` points to while it is suspended.
    setOpening(true);
    detach(open(*chief, record), "opening the Chief of Staff");
}

QCoro::Task<void> ChiefAccessView::open(TeamMember member, bool record) {
    // Held as locals because the view may be destroyed during a co_await; reading m_model or
    // m_team through it afterwards would then be invalid.
    QPointer<ChiefAccessView> self(this);
    QPointer<AppModel> model = m_model;
    QPointer<TeamModel> team = m_team;
    model->commitInlineDrafts();
    const bool settled = co_await model->outlineWritesSettled(
        QStringLiteral("Save or discard pending outline changes before switching views."));
    if (!self || !model || !team)
        co_return;
    // Unsettled edits call the switch off: the buttons come back, and neither conversation nor
    // navigation is touched.
    if (!settled) {
        setOpening(false);
        co_return;
    }
    // Read after the wait, so it is the present setting and not the one at the click.
    const bool agentAccess = model->snapshot().agentAccess;
    try {
        QCoro::Task<void> opening = team->openConversation(member.id, std::nullopt, agentAccess);
        co_await std::move(opening);
    } catch (...) {
        // The Team model reports its own failures; the Chief of Staff is still shown.
    }
    if (!self || !model || !team)
        co_return;
    // The opening may have failed, or another member's conversation may be the open one by now;
    // then no dictation starts, as the note would be addressed to the wrong conversation.
    if (record && team->memberId() == member.id && team->state()) {
        const TeamState &state = *team->state();
        TeamConversationTarget target;
        target.key = TeamConversationKey{member.id, state.conversationId};
        target.memberName = member.name;
        target.projectName = QStringLiteral("Organization");
        target.conversationTitle = conversationTitle(state);
        team->beginDictation(target, nullptr);
    }
    model->setNavigation(navigation::team(member.id));
    setOpening(false);
}

} // namespace kelm
