/*
 * Keeps which sheets are open, with the data they were opened for, and announces changes by
 * signal. Plain sheets share one bit field; the others have a flag or an optional of their own.
 * Setters store the value before they emit, so a slot that calls the getter sees the new state.
 */
#include "state/sheets.h"

namespace kelm {

namespace {

// The enum value is the shift: Feedback (0) gives 1 and TaskBatch (10) gives 1024. The values must
// stay below 32 to fit the type.
quint32 bit(Sheet sheet) {
    return quint32(1) << int(sheet);
}

} // namespace

// The list is written by hand, so a new Sheet value has to be added here too.
const QList<Sheet> &Sheets::all() {
    static const QList<Sheet> sheets{Sheet::Feedback,   Sheet::Integrations, Sheet::Connections,
                                     Sheet::Companion,  Sheet::CodexSetup,   Sheet::Storage,
                                     Sheet::NewProject, Sheet::Projects,     Sheet::NewCollection,
                                     Sheet::Trash,      Sheet::TaskBatch};
    return sheets;
}

Sheets::Sheets(QObject *parent)
    : QObject(parent) {}

bool Sheets::showing(Sheet sheet) const {
    return (m_showing & bit(sheet)) != 0;
}

void Sheets::setShowing(Sheet sheet, bool on) {
    if (showing(sheet) == on)
        return;
    // XOR flips the bit, which gives the wanted state only because the check above has ruled out
    // an unchanged flag.
    m_showing ^= bit(sheet);
    emit sheetChanged(sheet);
}

void Sheets::setCollectionForRemoval(std::optional<Collection> collection) {
    m_collectionForRemoval = std::move(collection);
    emit collectionForRemovalChanged();
}

void Sheets::setStepsCollectionID(std::optional<QString> id) {
    // Announced even when unchanged, so asking again for an editor that could not open tries again.
    m_stepsCollectionID = std::move(id);
    emit stepsCollectionIDChanged();
}

void Sheets::setWorkDetail(std::optional<WorkDetailSelection> selection) {
    // Two empty optionals are equal, so closing a detail that is already closed emits nothing.
    if (m_workDetail == selection)
        return;
    m_workDetail = std::move(selection);
    emit workDetailChanged();
}

void Sheets::setTaskClosure(std::optional<TaskClosureRequest> request) {
    // Every request is a new sheet, even for the same run and outcome.
    m_taskClosure = std::move(request);
    emit taskClosureChanged();
}

QString TeamMemberAction::id() const {
    // Indexed by the value of Kind, so the order must match Rename, Remove, Move. Removing a
    // member with id "m1" gives "remove:m1".
    static const char *const names[] = {"rename:", "remove:", "move:"};
    return QString::fromLatin1(names[int(kind)]) + member.id;
}

void Sheets::setMemberSheet(std::optional<TeamMemberSheetRequest> request) {
    m_memberSheet = std::move(request);
    emit memberSheetChanged();
}

void Sheets::setMemberAction(std::optional<TeamMemberAction> action) {
    m_memberAction = std::move(action);
    emit memberActionChanged();
}

void Sheets::setDeliveries(std::optional<TeamMember> member) {
    m_deliveries = std::move(member);
    emit deliveriesChanged();
}

void Sheets::setCodexAccounts(bool on) {
    if (on == m_codexAccounts)
        return;
    m_codexAccounts = on;
    emit codexAccountsChanged();
}

void Sheets::setMemberLoops(std::optional<TeamMember> member) {
    m_memberLoops = std::move(member);
    emit memberLoopsChanged();
}

void Sheets::setIntakeCollectionID(std::optional<QString> id) {
    m_intakeCollectionID = std::move(id);
    emit intakeCollectionIDChanged();
}

void Sheets::setMemberIntegrations(std::optional<TeamMember> member) {
    m_memberIntegrations = std::move(member);
    emit memberIntegrationsChanged();
}

void Sheets::setMemberKnowledge(std::optional<TeamMember> member) {
    m_memberKnowledge = std::move(member);
    emit memberKnowledgeChanged();
}

void Sheets::setNotificationSettings(bool on) {
    if (on == m_notificationSettings)
        return;
    m_notificationSettings = on;
    emit notificationSettingsChanged();
}

} // namespace kelm
