/*
 * Switches one pane between three screens: an invitation to add a member, a waiting or failure
 * screen, and a member's chat. The choice is made in update(), which looks for the chosen ID in
 * the model's member list and runs at construction, on a new ID and on the model's member and
 * error signals. The first two screens are built once and then shown or hidden, while a chat view
 * belongs to one member and is replaced with it. Creating a chat view also starts opening its
 * conversation in a detached coroutine, unless that is already under way elsewhere.
 */
#include "team/conversation/team_area.h"

#include "platform/detached_task.h"
#include "state/app_model.h"
#include "team/conversation/team_chat_view.h"
#include "team/model/team_model.h"
#include "ui/text/ui_style.h"
#include "ui/widgets/empty_state.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace kelm {

namespace {

// The member was missing from the list when Retry was offered, so the list is fetched again before
// the opening. The model can be destroyed during that wait, hence the second check of the guarded
// pointer.
QCoro::Task<void> retryOpen(QPointer<TeamModel> team, QString memberID, bool agentAccess) {
    if (!team)
        co_return;
    co_await team->refreshMembers();
    if (team) {
        QCoro::Task<void> opening = team->openConversation(memberID, std::nullopt, agentAccess);
        co_await std::move(opening);
    }
}

QCoro::Task<void> open(QPointer<TeamModel> team, QString memberID, bool agentAccess) {
    if (team) {
        QCoro::Task<void> opening = team->openConversation(memberID, std::nullopt, agentAccess);
        co_await std::move(opening);
    }
}

} // namespace

TeamArea::TeamArea(AppModel &model, TeamModel &team, std::optional<QString> memberID, QWidget *parent)
    : QWidget(parent)
    , m_model(&model)
    , m_team(&team)
    , m_memberID(std::move(memberID)) {
    setObjectName(QStringLiteral("teamArea"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);

    auto *add = new QPushButton(QStringLiteral("Add team member"));
    add->setObjectName(QStringLiteral("addTeamMember"));
    add->setDefault(true);
    connect(add, &QPushButton::clicked, this, [this] {
        if (m_model)
            m_model->sheets().setMemberSheet(TeamMemberSheetRequest{});
    });
    m_empty = new EmptyState(
        QStringLiteral("person.2"), QStringLiteral("A team for your project"),
        QStringLiteral("Work with a Product Engineer here in Kelm. Give your teammate a working "
                       "folder and instructions, then start a conversation."),
        add, this);
    m_layout->addWidget(m_empty);

    m_missing = new QWidget(this);
    auto *missing = new QVBoxLayout(m_missing);
    missing->setSpacing(12);
    missing->addStretch(1);
    m_progress = new QProgressBar(m_missing);
    // An equal minimum and maximum of 0 turns the bar into a busy indicator with no percentage.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedSize(160, 6);
    missing->addWidget(m_progress, 0, Qt::AlignHCenter);
    m_missingText = new QLabel(m_missing);
    m_missingText->setObjectName(QStringLiteral("missingText"));
    m_missingText->setTextFormat(Qt::PlainText);
    m_missingText->setWordWrap(true);
    m_missingText->setAlignment(Qt::AlignHCenter);
    ui::makeSecondary(m_missingText);
    // The whole width, centred by the label itself: a label aligned in the layout keeps the width of its
    // size hint and the height of one line, and a longer message loses its end.
    missing->addWidget(m_missingText);
    m_retry = new QPushButton(QStringLiteral("Retry"), m_missing);
    missing->addWidget(m_retry, 0, Qt::AlignHCenter);
    missing->addStretch(1);
    m_layout->addWidget(m_missing);
    // Member and agent access are read at the click, so Retry follows a member chosen after this
    // button was built.
    connect(m_retry, &QPushButton::clicked, this, [this] {
        if (m_model && m_memberID)
            detach(retryOpen(m_team, *m_memberID, m_model->snapshot().agentAccess),
                   "retrying a conversation");
    });

    connect(&team, &TeamModel::membersChanged, this, &TeamArea::update);
    connect(&team, &TeamModel::errorChanged, this, &TeamArea::update);
    update();
}

void TeamArea::setMemberID(std::optional<QString> memberID) {
    if (memberID == m_memberID)
        return;
    m_memberID = std::move(memberID);
    update();
}

// The button is visible only with an error, which tells a failure from the waiting text in the
// same label. isVisibleTo() gives the right answer even while the area itself is not on screen.
QString TeamArea::missingText() const {
    return m_content == Content::Missing && m_retry->isVisibleTo(this) ? m_missingText->text() : QString();
}

// Hides QWidget::update(): a call here chooses the screen again rather than scheduling a repaint.
void TeamArea::update() {
    if (!m_team)
        return;
    const QList<TeamMember> &members = m_team->members();
    const auto member =
        m_memberID ? std::find_if(members.cbegin(), members.cend(),
                                  [&](const TeamMember &candidate) { return candidate.id == *m_memberID; })
                   : members.cend();
    // With members b and c listed, ID a gives Missing and ID b gives Conversation; without an ID
    // the result is NoMember, whatever the list holds.
    const Content content = !m_memberID                ? Content::NoMember
                            : member != members.cend() ? Content::Conversation
                                                       : Content::Missing;

    // Another member, or a member no longer listed, gets a fresh screen.
    if (m_chat && (content != Content::Conversation || m_chat->memberID() != *m_memberID)) {
        m_chat->hide();
        // Deletion waits for the event loop, so the view is hidden first. Clearing the pointer
        // lets a switch from a to b build b's view further down in this same pass.
        m_chat->deleteLater();
        m_chat = nullptr;
    }
    m_content = content;
    m_empty->setVisible(content == Content::NoMember);
    m_missing->setVisible(content == Content::Missing);
    if (content == Content::Missing) {
        const std::optional<QString> error = m_team->error();
        m_progress->setVisible(!error);
        m_retry->setVisible(error.has_value());
        m_missingText->setText(error.value_or(QString::fromUtf8("Opening conversation…")));
    }
    // An existing view for the same member is kept, so repeated model signals neither rebuild it
    // nor open its conversation again.
    if (content == Content::Conversation && !m_chat && m_model) {
        m_chat = new TeamChatView(*m_model, *m_team, *member, this);
        m_layout->addWidget(m_chat, 1);
        m_chat->show();
        openShownMember();
        // What the member showed last is the model's again by now: shown before the first frame, not after
        // a frame of a screen with no conversation in it.
        m_chat->refreshNow();
    }
}

void TeamArea::openShownMember() {
    if (!m_model || !m_memberID)
        return;
    // The link handler is already opening a particular conversation of this member.
    if (m_model->openingTeamMemberID() == m_memberID)
        return;
    // Counts only openings started here: those left to the link handler and those made by Retry
    // are not included.
    ++m_openings;
    detach(open(m_team, *m_memberID, m_model->snapshot().agentAccess), "opening a conversation");
}

} // namespace kelm
