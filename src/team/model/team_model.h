// The observable state of the Team area: members, the organization overview and the open conversation.
#pragma once

#include "model/team_note_target.h"
#include "model/team_overview_member.h"
#include "model/team_records.h"

#include <QList>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace kelm {

class CoreCalling;
class TeamDictation;
class TeamNotifications;

class TeamModel : public QObject {
    Q_OBJECT
public:
    // With no recorder the model builds its own.
    explicit TeamModel(std::shared_ptr<CoreCalling> client, TeamDictation *dictation = nullptr,
                       QObject *parent = nullptr);
    ~TeamModel() override;

    std::shared_ptr<CoreCalling> sharedClient() const { return m_client; }
    TeamDictation &dictation() const { return *m_dictation; }
    TeamNotifications &notifications() const { return *m_notifications; }

    // Set by the application state; called on the main thread when set.
    std::function<void(const QString &memberID, const TeamState &state)> conversationOpened;
    std::function<void(const QString &memberID, const TeamState &state)> conversationUpdated;
    std::function<void(const TeamConversationKey &key)> draftEdited;
    std::function<void()> overviewUpdated;
    std::function<void(const QString &text, const TeamNoteTarget &target, bool review)> receiveNote;
    std::function<QCoro::Task<bool>(TeamNoteTarget target)> saveNote;

    std::optional<QString> projectID() const { return m_projectID; }
    std::optional<QString> memberId() const { return m_memberID; }
    std::optional<QString> conversationId() const { return m_conversationID; }
    const std::optional<TeamState> &state() const { return m_state; }
    bool loading() const { return m_loading; }
    std::optional<QString> error() const { return m_error; }
    const QList<TeamMember> &members() const { return m_members; }
    const QList<TeamOverviewMember> &overviewMembers() const { return m_overviewMembers; }

    void setLoading(bool loading);
    void setError(std::optional<QString> error);

    // Whether the conversation has an unsent draft (text, images or a linked entry).
    bool hasUnsentDraft(const TeamConversationKey &key) const;

    // Coalesced reload: at once while dictation is connecting, else after the refresh delay.
    void scheduleRefresh();
    void setRefreshDelay(std::chrono::milliseconds delay) { m_refreshDelay = delay; }
    int refreshCount() const { return m_refreshCount; }

    void selectProject(const std::optional<QString> &projectID);
    QCoro::Task<void> refreshMembers();
    void prepareSelection(const QString &memberID, const std::optional<QString> &conversationID);
    QCoro::Task<void> load(QString memberID, std::optional<QString> conversationID);
    QCoro::Task<void> connectLoadedConversation(QString memberID, bool agentAccess);

signals:
    void membersChanged();
    void overviewMembersChanged();
    void stateChanged();
    void loadingChanged();
    void errorChanged();
    void selectionChanged();

private:
    QCoro::Task<void> runRefreshes();
    QCoro::Task<void> refreshOverview();

    std::shared_ptr<CoreCalling> m_client;
    TeamDictation *m_dictation = nullptr;
    TeamNotifications *m_notifications = nullptr;

    std::optional<QString> m_projectID;
    std::optional<QString> m_memberID;
    std::optional<QString> m_conversationID;
    std::optional<TeamState> m_state;
    bool m_loading = false;
    std::optional<QString> m_error;
    QList<TeamMember> m_members;
    QList<TeamOverviewMember> m_overviewMembers;

    // Member lists of recently left projects, newest last; a none key is the organization.
    QList<std::pair<std::optional<QString>, QList<TeamMember>>> m_rememberedMembers;
    quint64 m_readGeneration = 0; // invalidates reads still under way

    bool m_refreshScheduled = false;
    bool m_refreshPending = false;
    int m_refreshCount = 0;
    std::chrono::milliseconds m_refreshDelay{200};
};

} // namespace kelm
