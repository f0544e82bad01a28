/*
 * Keeps the open conversation tabs of one workspace, with their order of use, the single preview
 * tab and the dismissed activity, and stores them as one JSON object. The constructor loads that
 * object, taking nothing from it if its shape is wrong. Later changes to this state end in save(),
 * which writes the whole record and then emits changed(). Tabs are matched by id() throughout: the
 * recent list and the preview hold ids, not tabs, so whatever removes a tab must clear its id from
 * both.
 */
#include "team/model/team_tabs.h"

#include "core/uuid_text.h"
#include "platform/defaults.h"

#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>

namespace kelm {

namespace {

// Tells a missing or wrongly typed field (nullopt) from an empty string, which is accepted.
std::optional<QString> requiredString(const QJsonObject &object, const QString &key) {
    const QJsonValue value = object.value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

std::optional<TeamTab> tabFromJson(const QJsonValue &value) {
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const auto memberID = requiredString(object, QStringLiteral("memberID"));
    const auto conversationID = requiredString(object, QStringLiteral("conversationID"));
    const auto memberName = requiredString(object, QStringLiteral("memberName"));
    const auto title = requiredString(object, QStringLiteral("title"));
    const auto projectName = requiredString(object, QStringLiteral("projectName"));
    if (!memberID || !conversationID || !memberName || !title || !projectName)
        return std::nullopt;
    TeamTab tab{*memberID, *conversationID, *memberName, *title, std::nullopt, *projectName};
    const QJsonValue projectID = object.value(QStringLiteral("projectID"));
    // The project is optional: an absent or null projectID leaves it unset, while any other type
    // rejects the tab, and with it the whole saved record.
    if (projectID.isString())
        tab.projectID = projectID.toString();
    else if (!projectID.isUndefined() && !projectID.isNull())
        return std::nullopt;
    return tab;
}

QJsonObject tabToJson(const TeamTab &tab) {
    QJsonObject object{{QStringLiteral("memberID"), tab.memberID},
                       {QStringLiteral("conversationID"), tab.conversationID},
                       {QStringLiteral("memberName"), tab.memberName},
                       {QStringLiteral("title"), tab.title}};
    if (tab.projectID)
        object.insert(QStringLiteral("projectID"), *tab.projectID);
    object.insert(QStringLiteral("projectName"), tab.projectName);
    return object;
}

} // namespace

TeamTabs::TeamTabs(Defaults &defaults, const QString &workspace, QObject *parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_key(QStringLiteral("team.tabs.") + workspace) {
    load();
}

void TeamTabs::load() {
    const std::optional<QJsonObject> saved = m_defaults.object(m_key);
    if (!saved)
        return;
    const QJsonValue tabs = saved->value(QStringLiteral("tabs"));
    const QJsonValue recent = saved->value(QStringLiteral("recent"));
    const QJsonValue preview = saved->value(QStringLiteral("previewID"));
    const QJsonValue dismissed = saved->value(QStringLiteral("dismissedActivity"));
    if (!tabs.isArray() || !recent.isArray())
        return;
    if (!preview.isUndefined() && !preview.isNull() && !preview.isString())
        return;
    if (!dismissed.isUndefined() && !dismissed.isNull() && !dismissed.isObject())
        return;

    // Everything is parsed into locals first, so that a return halfway leaves the members empty
    // rather than partly filled.
    QList<TeamTab> loaded;
    for (const QJsonValue &value : tabs.toArray()) {
        const std::optional<TeamTab> tab = tabFromJson(value);
        if (!tab)
            return; // one bad tab object fails the saved record as a whole
        loaded.append(*tab);
    }
    QStringList recentIDs;
    for (const QJsonValue &value : recent.toArray()) {
        if (!value.isString())
            return;
        recentIDs.append(value.toString());
    }
    QHash<QString, QString> dismissedActivity;
    const QJsonObject dismissedObject = dismissed.toObject();
    for (auto it = dismissedObject.constBegin(); it != dismissedObject.constEnd(); ++it) {
        if (!it.value().isString())
            return;
        dismissedActivity.insert(it.key(), it.value().toString());
    }

    // Well-formed entries are now filtered one by one: a tab whose ids are not UUID text, or that
    // repeats an earlier id, is skipped without failing the rest. Recent ids and the preview
    // survive only if their tab did, so neither points at a tab that is not there.
    QSet<QString> kept;
    for (const TeamTab &tab : loaded) {
        if (!isUuidText(tab.memberID) || !isUuidText(tab.conversationID) || kept.contains(tab.id()))
            continue;
        kept.insert(tab.id());
        m_tabs.append(tab);
    }
    for (const QString &id : recentIDs) {
        if (kept.contains(id))
            m_recent.append(id);
    }
    if (preview.isString() && kept.contains(preview.toString()))
        m_previewID = preview.toString();
    m_dismissedActivity = dismissedActivity;
}

void TeamTabs::save() {
    QJsonArray tabs;
    for (const TeamTab &tab : m_tabs)
        tabs.append(tabToJson(tab));
    QJsonObject saved{{QStringLiteral("tabs"), tabs},
                      {QStringLiteral("recent"), QJsonArray::fromStringList(m_recent)}};
    if (m_previewID)
        saved.insert(QStringLiteral("previewID"), *m_previewID);
    QJsonObject dismissed;
    for (auto it = m_dismissedActivity.constBegin(); it != m_dismissedActivity.constEnd(); ++it)
        dismissed.insert(it.key(), it.value());
    saved.insert(QStringLiteral("dismissedActivity"), dismissed);
    m_defaults.setValue(m_key, saved);
    // Emitted after the defaults are written, so a directly connected listener finds both the
    // members and the saved record up to date.
    emit changed();
}

// The pointer leads into m_tabs and holds only until that list next changes; active() copies the
// tab for this reason.
const TeamTab *TeamTabs::find(const QString &id) const {
    for (const TeamTab &tab : m_tabs) {
        if (tab.id() == id)
            return &tab;
    }
    return nullptr;
}

// The active tab is simply the first recent id. There may be none although tabs are open, as when
// a loaded record has an empty recent list.
std::optional<TeamTab> TeamTabs::active() const {
    if (m_recent.isEmpty())
        return std::nullopt;
    if (const TeamTab *tab = find(m_recent.first()))
        return *tab;
    return std::nullopt;
}

void TeamTabs::open(const TeamTab &tab, bool keepOpen) {
    const QString id = tab.id();
    // When keepOpen is false, remove() both tests for and uses up a keep() asked for before the
    // tab was open.
    const bool keep = keepOpen || m_keepOnOpen.remove(id);
    m_dismissedActivity.remove(id);
    const auto existing = std::find_if(m_tabs.begin(), m_tabs.end(),
                                       [&](const TeamTab &candidate) { return candidate.id() == id; });
    if (existing != m_tabs.end()) {
        *existing = tab;
        // Opening an existing tab can end its preview state but never brings it back: a pinned tab
        // opened with keepOpen false stays pinned.
        if (keep && m_previewID == id)
            m_previewID.reset();
    } else {
        // A new preview takes the place of the old one, though at the end of the list: with tabs
        // A, B (preview) and C, opening D as a preview leaves A, C, D. A tab opened to be kept
        // leaves the current preview alone.
        if (!keep && m_previewID) {
            const QString preview = *m_previewID;
            m_tabs.removeIf([&](const TeamTab &candidate) { return candidate.id() == preview; });
            m_recent.removeAll(preview);
        }
        m_tabs.append(tab);
        if (!keep)
            m_previewID = id;
    }
    // Removed before being prepended, so the id appears once, at the front.
    m_recent.removeAll(id);
    m_recent.prepend(id);
    save();
}

void TeamTabs::update(const TeamTab &tab) {
    const QString id = tab.id();
    const auto existing = std::find_if(m_tabs.begin(), m_tabs.end(),
                                       [&](const TeamTab &candidate) { return candidate.id() == id; });
    // An unchanged tab causes neither a write nor a changed() signal.
    if (existing == m_tabs.end() || *existing == tab)
        return;
    *existing = tab;
    save();
}

void TeamTabs::keep(const QString &id) {
    if (!find(id)) {
        // Held in memory only: the request is not saved and is gone with this object.
        m_keepOnOpen.insert(id);
        return;
    }
    if (m_previewID == id) {
        m_previewID.reset();
        save();
    }
}

void TeamTabs::move(const QString &id, const QString &targetID) {
    if (id == targetID || !find(id) || !find(targetID))
        return;
    const auto from = std::find_if(m_tabs.cbegin(), m_tabs.cend(),
                                   [&](const TeamTab &candidate) { return candidate.id() == id; });
    const TeamTab moving = *from;
    m_tabs.erase(from);
    // The target is looked up again after the erase, because its index may have shifted. Moving A
    // before C in A, B, C leaves B, C with C at index 1, giving B, A, C.
    const auto target = std::find_if(m_tabs.cbegin(), m_tabs.cend(),
                                     [&](const TeamTab &candidate) { return candidate.id() == targetID; });
    m_tabs.insert(target - m_tabs.cbegin(), moving);
    save();
}

// Dismissed activity is left alone here; opening the conversation again is what clears it. The
// record is saved and changed() emitted even when the id was not open.
std::optional<TeamTab> TeamTabs::close(const QString &id) {
    m_tabs.removeIf([&](const TeamTab &candidate) { return candidate.id() == id; });
    m_recent.removeAll(id);
    m_keepOnOpen.remove(id);
    if (m_previewID == id)
        m_previewID.reset();
    save();
    return active();
}

void TeamTabs::closeMembers(const QSet<QString> &memberIDs) {
    // The ids are gathered before the tabs go, since the recent list, pending keeps and preview
    // know a tab only by its id.
    QStringList gone;
    for (const TeamTab &tab : std::as_const(m_tabs)) {
        if (memberIDs.contains(tab.memberID))
            gone.append(tab.id());
    }
    if (gone.isEmpty())
        return;
    m_tabs.removeIf([&](const TeamTab &candidate) { return memberIDs.contains(candidate.memberID); });
    for (const QString &id : std::as_const(gone)) {
        m_recent.removeAll(id);
        m_keepOnOpen.remove(id);
        if (m_previewID == id)
            m_previewID.reset();
    }
    save();
}

std::optional<TeamTab> TeamTabs::neighbor(int offset) const {
    if (m_tabs.isEmpty())
        return std::nullopt;
    // Stays 0, the first tab, when there is no recent id to look for.
    qsizetype index = 0;
    if (!m_recent.isEmpty()) {
        for (qsizetype i = 0; i < m_tabs.size(); ++i) {
            if (m_tabs.at(i).id() == m_recent.first()) {
                index = i;
                break;
            }
        }
    }
    const qsizetype count = m_tabs.size();
    // The remainder of a negative number is negative or zero in C++, hence the added count: with 3
    // tabs, index 0 and offset -1, -1 % 3 is -1, plus 3 is 2, the last tab.
    const qsizetype next = ((index + offset) % count + count) % count;
    return m_tabs.at(next);
}

void TeamTabs::dismissActivity(const QString &id, const QString &fingerprint) {
    // At 500 entries the memory is emptied before the insert, leaving just the new one; this
    // happens even if the id was already among them.
    if (m_dismissedActivity.size() > 499)
        m_dismissedActivity.clear();
    m_dismissedActivity.insert(id, fingerprint);
    save();
}

} // namespace kelm
