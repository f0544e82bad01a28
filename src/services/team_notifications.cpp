/*
 * Compares each overview with the stored list of seen events and posts a desktop notification for
 * the new ones. eventID() names what a conversation stands for, update() decides what to post and
 * withdraw, and activate() takes clicks back to the open action last given to update(). The seen
 * and input lists live in the defaults, so they outlast the process. The first overview only
 * records what is already there; posting can begin with the second.
 */
#include "services/team_notifications.h"

#include "model/text_parts.h"
#include "platform/bundle_paths.h"
#include "platform/dbus_notification_center.h"
#include "platform/defaults.h"
#include "platform/window_visibility.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>

namespace kelm {

namespace {

// A missing status reads as empty and so counts as not busy.
bool busyStatus(const std::optional<QString> &status) {
    const QString value = status.value_or(QString());
    return value == QLatin1String("working") || value == QLatin1String("waiting") ||
           value == QLatin1String("connecting");
}

QString projectName(const TeamOverviewMember &member, const QList<Project> &projects) {
    if (member.projectId) {
        for (const Project &project : projects) {
            if (project.id == *member.projectId)
                return project.name;
        }
    }
    // Reached for a member without a project and for a project id that is not in the list.
    return QStringLiteral("Organization");
}

} // namespace

TeamNotificationsEnvironment TeamNotificationsEnvironment::application() {
    TeamNotificationsEnvironment environment;
    environment.makeCenter = [] { return std::make_shared<DBusNotificationCenter>(); };
    environment.defaults = &Defaults::standard();
    environment.fromBundle = [] {
        // The bundle is the folder above Contents; only an installed ".app" folder counts. It cannot move
        // while the process runs, so it is looked up once.
        static const bool bundled =
            QFileInfo(QFileInfo(BundlePaths::current().contentsDirectory()).absolutePath()).suffix() ==
            QLatin1String("app");
        return bundled;
    };
    environment.applicationActive = [] {
        // A window closed to the background leaves the application active while it shows nothing.
        return QGuiApplication::instance() && QGuiApplication::applicationState() == Qt::ApplicationActive &&
               anyWindowShown();
    };
    return environment;
}

TeamNotifications::TeamNotifications(QObject *parent)
    : TeamNotifications(TeamNotificationsEnvironment::application(), parent) {}

TeamNotifications::TeamNotifications(TeamNotificationsEnvironment environment, QObject *parent)
    : QObject(parent)
    , m_environment(std::move(environment)) {
    // Notifications are off until someone turns them on, whereas the two switches for kinds count
    // as on until they are set.
    m_enabled = defaults().boolean(enabledKey).value_or(false);
    // Clicks are heard from the start, so one that comes before the first overview waits for it.
    if (m_environment.fromBundle())
        center();
}

TeamNotifications::~TeamNotifications() = default;

// May return null, when there is no factory or it gives nothing. Callers have to check; a failed
// attempt is tried again on the next call.
NotificationCenter *TeamNotifications::center() {
    if (!m_center && m_environment.makeCenter) {
        m_center = m_environment.makeCenter();
        if (m_center)
            connect(m_center.get(), &NotificationCenter::activated, this, &TeamNotifications::activate);
    }
    return m_center.get();
}

void TeamNotifications::setError(std::optional<QString> error) {
    // An unchanged error sends no signal.
    if (m_error == error)
        return;
    m_error = std::move(error);
    emit errorChanged();
}

bool TeamNotifications::switchOn(const QString &key) const {
    return defaults().boolean(key).value_or(true);
}

QCoro::Task<void> TeamNotifications::setEnabled(bool on) {
    // An earlier error is cleared first, so the one left afterwards belongs to this call.
    setError(std::nullopt);
    if (!m_environment.fromBundle()) {
        setError(QStringLiteral("Notifications require the installed Kelm app."));
        co_return;
    }
    NotificationCenter *service = center();
    // Turning off needs no answer from the desktop's service, so it works while that service is
    // missing.
    if (!on) {
        m_enabled = false;
        defaults().setValue(enabledKey, false);
        emit enabledChanged();
        if (service)
            service->removeAll();
        co_return;
    }
    // The object may be destroyed while the service is being asked; after the wait no member may
    // be touched before this pointer is checked.
    const QPointer<TeamNotifications> self(this);
    bool answered = false;
    if (service) {
        QCoro::Task<bool> asking = service->available();
        answered = co_await std::move(asking);
    }
    if (!self)
        co_return;
    if (!answered) {
        setError(QStringLiteral("Notifications are unavailable on this desktop. Start its notification "
                                "service, then try again."));
        emit enabledChanged(); // a switch that was flipped on goes back off
        co_return;
    }
    m_enabled = true;
    defaults().setValue(enabledKey, true);
    emit enabledChanged();
}

// The identifier changes with the question or reply, not with the overview: conversation "c1" with
// input key "k7" gives "input:c1:k7" each time, so it is notified once, and a later key "k8" makes
// a new event. Without an input key the joined reasons take its place. Needing input goes before
// an unread reply.
std::optional<QString> TeamNotifications::eventID(const TeamOverviewConversation &conversation) {
    if (conversation.needsInput) {
        return QStringLiteral("input:") + conversation.id + QLatin1Char(':') +
               conversation.inputKey.value_or(conversation.inputReasons.join(QString()));
    }
    // A reply counts only once the work has stopped; while the status is busy there is no event,
    // and the same reply can become one later.
    if (conversation.unreadCount > 0 && conversation.replyKey && !busyStatus(conversation.status))
        return QStringLiteral("reply:") + conversation.id + QLatin1Char(':') + *conversation.replyKey;
    return std::nullopt;
}

void TeamNotifications::update(const QList<TeamOverviewMember> &members, const QList<Project> &projects,
                               OpenAction open) {
    m_openSession = std::move(open);
    if (m_pendingURL) {
        // The link is copied and cleared before the action runs, so a call back into this object
        // does not find it again.
        const QString pending = *m_pendingURL;
        m_pendingURL.reset();
        if (m_openSession)
            m_openSession(pending);
    }

    Defaults &store = defaults();
    // Another copy of the application may have written the list: rebuild the set only when it differs.
    const QJsonArray stored = store.array(seenKey).value_or(QJsonArray());
    if (stored != m_seenArray) {
        m_seenArray = stored;
        m_seenList.clear();
        m_seenSet.clear();
        m_seenList.reserve(stored.size());
        for (const QJsonValue &value : stored) {
            const QString id = value.toString();
            m_seenList.append(id);
            m_seenSet.insert(id);
        }
    }
    // Read before the list is replaced below, since the difference between the two tells which
    // questions were answered.
    const QJsonArray previousInputs = store.array(inputKey).value_or(QJsonArray());
    const bool wasInitialized = m_initialized;
    m_initialized = true;

    const bool bundled = m_environment.fromBundle();
    // Decided once for the whole overview. Events met while this is false are still marked as
    // seen, so they are not posted later when the application goes to the background.
    const bool canPost = wasInitialized && m_enabled && bundled && !m_environment.applicationActive();
    const bool inputOn = canPost && switchOn(inputSwitchKey);
    const bool finishedOn = canPost && switchOn(finishedSwitchKey);
    QStringList currentInputs;
    bool seenChanged = false;
    for (const TeamOverviewMember &member : members) {
        for (const TeamOverviewConversation &conversation : member.conversations) {
            const std::optional<QString> id = eventID(conversation);
            if (!id)
                continue;
            const bool input = conversation.needsInput;
            // Collected before the seen check: a question already notified must still count as
            // open, or it would be withdrawn below.
            if (input)
                currentInputs.append(*id);
            if (m_seenSet.contains(*id))
                continue;
            // Marked as seen before posting, so an event that turns up twice in one overview is
            // posted once.
            m_seenSet.insert(*id);
            m_seenList.append(*id);
            seenChanged = true;
            if (!(input ? inputOn : finishedOn) || !center())
                continue;
            DesktopNotification notification;
            notification.id = *id;
            notification.title = joinedParts({member.name, projectName(member, projects)});
            notification.body =
                joinedParts({input ? QStringLiteral("Your input is needed") : QStringLiteral("Work finished"),
                             conversation.title});
            notification.threadId = conversation.id;
            notification.session =
                QStringLiteral("kelm://team/") + member.id + QLatin1Char('/') + conversation.id;
            center()->post(notification);
        }
    }

    if (seenChanged) {
        // New events go to the end, so the oldest are dropped: with 2003 entries the first 3 go.
        // The set is rebuilt to match the list.
        if (m_seenList.size() > maxSeen) {
            m_seenList.remove(0, m_seenList.size() - maxSeen);
            m_seenSet = QSet<QString>(m_seenList.cbegin(), m_seenList.cend());
        }
        m_seenArray = QJsonArray::fromStringList(m_seenList);
        store.setValue(seenKey, m_seenArray);
    }
    const QJsonArray inputs = QJsonArray::fromStringList(currentInputs);
    // Written only on a change, or once when the key does not exist yet, so that even an empty
    // list is stored.
    if (inputs != previousInputs || !store.contains(inputKey))
        store.setValue(inputKey, inputs);

    // Does not depend on canPost: answered questions are withdrawn while the application is active
    // and on the first overview too, which covers questions left from an earlier run.
    if (m_enabled && bundled && center()) {
        const QSet<QString> current(currentInputs.cbegin(), currentInputs.cend());
        QStringList answered;
        for (const QJsonValue &value : previousInputs) {
            if (!current.contains(value.toString()))
                answered.append(value.toString());
        }
        if (!answered.isEmpty())
            center()->remove(answered);
    }
}

void TeamNotifications::activate(const QString &session) {
    // Anything that names a conversation goes on as written; the application judges it, letter case
    // included.
    const QUrl url(session, QUrl::StrictMode);
    // A link of another kind is ignored without an error.
    if (!url.isValid() || url.scheme() != QLatin1String("kelm") || url.host() != QLatin1String("team"))
        return;
    if (m_openSession) {
        m_openSession(session);
        return;
    }
    // Only one link is kept: a second click before the first overview replaces the first.
    m_pendingURL = session;
}

} // namespace kelm
