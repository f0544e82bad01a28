// The conversation tabs: open conversations in display order, the most recently used first, at most one
// preview tab, saved per workspace in the user defaults.
#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace kelm {

class Defaults;

struct TeamTab {
    QString memberID;
    QString conversationID;
    QString memberName;
    QString title;
    std::optional<QString> projectID;
    QString projectName; // "Organization" for a member without a project

    QString id() const { return memberID + QLatin1Char('/') + conversationID; }
    bool operator==(const TeamTab &) const = default;
};

class TeamTabs : public QObject {
    Q_OBJECT
public:
    // Loads the tabs saved under "team.tabs." followed by the workspace suffix.
    TeamTabs(Defaults &defaults, const QString &workspace, QObject *parent = nullptr);

    const QList<TeamTab> &tabs() const { return m_tabs; }
    const QStringList &recent() const { return m_recent; }
    std::optional<QString> previewID() const { return m_previewID; }
    const QHash<QString, QString> &dismissedActivity() const { return m_dismissedActivity; }
    QString key() const { return m_key; }

    std::optional<TeamTab> active() const;
    // Adds or refreshes a tab and makes it active.
    void open(const TeamTab &tab, bool keepOpen);
    // Refreshes an open tab without activating it.
    void update(const TeamTab &tab);
    // Pins a tab so that it is no longer the preview; an id not open is kept for its next opening.
    void keep(const QString &id);
    // Puts the tab `id` directly before `targetID` in display order; nothing when either is not open.
    void move(const QString &id, const QString &targetID);
    // Removes the tab and returns the most recently opened remaining one, not the positional neighbour.
    std::optional<TeamTab> close(const QString &id);
    // Drops every tab of a member that no longer exists; nothing is saved when none was open.
    void closeMembers(const QSet<QString> &memberIDs);
    // The tab `offset` places from the active one in display order, wrapping; from the first tab when
    // none is active.
    std::optional<TeamTab> neighbor(int offset) const;
    // Remembers the activity the owner dismissed for that conversation; the memory holds at most 500.
    void dismissActivity(const QString &id, const QString &fingerprint);

signals:
    void changed();

private:
    void load();
    void save();
    const TeamTab *find(const QString &id) const;

    Defaults &m_defaults;
    QString m_key;
    QList<TeamTab> m_tabs;
    QStringList m_recent;
    std::optional<QString> m_previewID;
    QHash<QString, QString> m_dismissedActivity;
    QSet<QString> m_keepOnOpen;
};

} // namespace kelm
