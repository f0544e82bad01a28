// Desktop notifications of agent work: a conversation that needs the owner's input, or finished work with
// an unread reply, is notified while the application is in the background or shows no window; a click
// opens it, and an input notification is withdrawn once the question is answered. Fed with every
// organization overview.
#pragma once

#include "model/project.h"
#include "model/team_overview_member.h"

#include <QJsonArray>
#include <QList>
#include <QObject>
#include <QSet>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace kelm {

class Defaults;
class NotificationCenter;

// What the service needs of the process; the application's is made by TeamNotifications().
struct TeamNotificationsEnvironment {
    // Made when first needed, so a process outside the bundle never reaches the desktop's service.
    std::function<std::shared_ptr<NotificationCenter>()> makeCenter;
    Defaults *defaults = nullptr;
    // Running from the installed application bundle (a folder whose name ends in ".app").
    std::function<bool()> fromBundle;
    // The application has the focus and shows a window: notifications would only interrupt.
    std::function<bool()> applicationActive;

    static TeamNotificationsEnvironment application();
};

class TeamNotifications : public QObject {
    Q_OBJECT
public:
    // Receives the notification's conversation link as written.
    using OpenAction = std::function<void(const QString &)>;

    static constexpr qsizetype maxSeen = 2000;
    static inline const QString enabledKey = QStringLiteral("team.notifications.enabled");
    static inline const QString inputSwitchKey = QStringLiteral("team.notifications.input");
    static inline const QString finishedSwitchKey = QStringLiteral("team.notifications.finished");
    static inline const QString seenKey = QStringLiteral("team.notifications.seen");
    static inline const QString inputKey = QStringLiteral("team.notifications.inputIDs");

    explicit TeamNotifications(QObject *parent = nullptr);
    TeamNotifications(TeamNotificationsEnvironment environment, QObject *parent = nullptr);
    ~TeamNotifications() override;

    bool enabled() const { return m_enabled; }
    std::optional<QString> error() const { return m_error; }
    Defaults &defaults() const { return *m_environment.defaults; }

    // Never throws; a failure lands in error() and leaves enabled() as it was.
    QCoro::Task<void> setEnabled(bool on);

    // Takes the latest overview; the open action is what a click on a notification calls.
    void update(const QList<TeamOverviewMember> &members, const QList<Project> &projects, OpenAction open);

    // A click on a notification carrying `session`: opens it, or keeps it for the first overview.
    void activate(const QString &session);

    // "input:" or "reply:" identifiers of the events a conversation stands for now; none for no event.
    static std::optional<QString> eventID(const TeamOverviewConversation &conversation);

signals:
    void enabledChanged();
    void errorChanged();

private:
    NotificationCenter *center();
    void setError(std::optional<QString> error);
    bool switchOn(const QString &key) const;

    TeamNotificationsEnvironment m_environment;
    std::shared_ptr<NotificationCenter> m_center;
    bool m_enabled = false;
    std::optional<QString> m_error;
    bool m_initialized = false;
    OpenAction m_openSession;
    std::optional<QString> m_pendingURL;

    // The seen list as last read or written, so that an overview with nothing new costs no conversion.
    QJsonArray m_seenArray;
    QStringList m_seenList;
    QSet<QString> m_seenSet;
};

} // namespace kelm
