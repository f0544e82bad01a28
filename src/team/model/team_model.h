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
#include <memory>
#include <optional>
#include <utility>

namespace kelm {

class CoreCalling;
class TeamDictation;
class TeamNotifications;

// One request to save a dictated note: the receiver of TeamModel::saveNote answers it with the task that
// saves. Only the first answer is taken.
class TeamNoteSave {
public:
    bool answered() const { return m_save.has_value(); }
    // False, and the task dropped, when the request was answered already.
    bool answer(QCoro::Task<bool> save);
    std::optional<QCoro::Task<bool>> take() { return std::exchange(m_save, std::nullopt); }

private:
    std::optional<QCoro::Task<bool>> m_save;
};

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

    // Saves the dictated note of `target` through whoever answers saveNote: true when nothing newer is left
    // to save. Throws CoreError, also when nobody answers.
    QCoro::Task<bool> requestNoteSave(TeamNoteTarget target);

signals:
    void membersChanged();
    void overviewMembersChanged();
    void stateChanged();
    void loadingChanged();
    void errorChanged();
    void selectionChanged();

    // For the application state, which records conversation tabs and note drafts from them. All come on
    // the main thread.
    void conversationOpened(const QString &memberID, const TeamState &state);
    void conversationUpdated(const QString &memberID, const TeamState &state);
    void draftEdited(const TeamConversationKey &key);
    void overviewUpdated();
    void receiveNote(const QString &text, const TeamNoteTarget &target, bool review);
    // Asks for the note of `target` to be saved. A receiver answers `reply` with its save before the
    // emission returns; requestNoteSave() awaits that answer.
    void saveNote(const TeamNoteTarget &target, const std::shared_ptr<TeamNoteSave> &reply);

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
