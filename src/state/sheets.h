// Which sheets the window shows: one flag a sheet, and the collection the removal sheet asks about.
#pragma once

#include "model/project.h"
#include "model/task_closure.h"
#include "model/team_records.h"
#include "model/work_detail.h"

#include <QList>
#include <QObject>

#include <optional>

namespace kelm {

enum class Sheet {
    Feedback,
    Integrations,
    Connections,
    Companion,
    CodexSetup,
    Storage,
    NewProject,
    Projects,
    NewCollection,
    Trash,
    TaskBatch,
};

// The member sheet: a member to edit, or none to add one (the Chief of Staff when `chief`).
struct TeamMemberSheetRequest {
    std::optional<TeamMember> member;
    bool chief = false;
};

// A member action whose sheet is open.
struct TeamMemberAction {
    enum class Kind { Rename, Remove, Move };
    TeamMember member;
    Kind kind = Kind::Rename;

    // "rename:", "remove:" or "move:" and the member's id.
    QString id() const;
};

class Sheets final : public QObject {
    Q_OBJECT
public:
    static const QList<Sheet> &all(); // in declaration order

    explicit Sheets(QObject *parent = nullptr);

    bool showing(Sheet sheet) const;
    // Announces the sheet only when its flag changes.
    void setShowing(Sheet sheet, bool on);

    std::optional<Collection> collectionForRemoval() const { return m_collectionForRemoval; }
    // Collections have no equality of their own: every assignment is announced.
    void setCollectionForRemoval(std::optional<Collection> collection);

    // The collection whose steps editor is open, by id: the editor follows the collection's current record.
    std::optional<QString> stepsCollectionID() const { return m_stepsCollectionID; }
    void setStepsCollectionID(std::optional<QString> id);

    // The run whose detail sheet is open, and the closing sheet of a run; any screen asks for them here.
    const std::optional<WorkDetailSelection> &workDetail() const { return m_workDetail; }
    void setWorkDetail(std::optional<WorkDetailSelection> selection);
    const std::optional<TaskClosureRequest> &taskClosure() const { return m_taskClosure; }
    void setTaskClosure(std::optional<TaskClosureRequest> request);

    // The Team member sheets; every assignment is announced.
    const std::optional<TeamMemberSheetRequest> &memberSheet() const { return m_memberSheet; }
    void setMemberSheet(std::optional<TeamMemberSheetRequest> request);
    const std::optional<TeamMemberAction> &memberAction() const { return m_memberAction; }
    void setMemberAction(std::optional<TeamMemberAction> action);
    // The Chief of Staff's delivered messages of a member; every assignment is announced.
    const std::optional<TeamMember> &deliveries() const { return m_deliveries; }
    void setDeliveries(std::optional<TeamMember> member);
    // The Codex accounts sheet of the open conversation, which the conversation screen asks for.
    bool codexAccounts() const { return m_codexAccounts; }
    void setCodexAccounts(bool on);
    // A member's loops, asked for by the conversation screen; every assignment is announced.
    const std::optional<TeamMember> &memberLoops() const { return m_memberLoops; }
    void setMemberLoops(std::optional<TeamMember> member);
    // The collection whose intake sheet is open, by id, asked for by the collection screen.
    const std::optional<QString> &intakeCollectionID() const { return m_intakeCollectionID; }
    void setIntakeCollectionID(std::optional<QString> id);
    // A member's integrations and knowledge, asked for by the conversation screen; every assignment is
    // announced.
    const std::optional<TeamMember> &memberIntegrations() const { return m_memberIntegrations; }
    void setMemberIntegrations(std::optional<TeamMember> member);
    const std::optional<TeamMember> &memberKnowledge() const { return m_memberKnowledge; }
    void setMemberKnowledge(std::optional<TeamMember> member);
    // The agent notification settings, asked for by the activity dock.
    bool notificationSettings() const { return m_notificationSettings; }
    void setNotificationSettings(bool on);

signals:
    void sheetChanged(kelm::Sheet sheet);
    void collectionForRemovalChanged();
    void stepsCollectionIDChanged();
    void workDetailChanged();
    void taskClosureChanged();
    void memberSheetChanged();
    void memberActionChanged();
    void deliveriesChanged();
    void codexAccountsChanged();
    void memberLoopsChanged();
    void intakeCollectionIDChanged();
    void memberIntegrationsChanged();
    void memberKnowledgeChanged();
    void notificationSettingsChanged();

private:
    quint32 m_showing = 0; // one bit a sheet
    std::optional<Collection> m_collectionForRemoval;
    std::optional<QString> m_stepsCollectionID;
    std::optional<WorkDetailSelection> m_workDetail;
    std::optional<TaskClosureRequest> m_taskClosure;
    std::optional<TeamMemberSheetRequest> m_memberSheet;
    std::optional<TeamMemberAction> m_memberAction;
    std::optional<TeamMember> m_deliveries;
    bool m_codexAccounts = false;
    std::optional<TeamMember> m_memberLoops;
    std::optional<QString> m_intakeCollectionID;
    std::optional<TeamMember> m_memberIntegrations;
    std::optional<TeamMember> m_memberKnowledge;
    bool m_notificationSettings = false;
};

} // namespace kelm
