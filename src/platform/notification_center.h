// The desktop's notification service as the application uses it: post, withdraw, and hear clicks. Tests
// pass a fake; the application passes the D-Bus one.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

namespace kelm {

struct DesktopNotification {
    QString id; // the application's own identifier; posting it again replaces it
    QString title;
    QString body;
    QString threadId; // groups a conversation's notifications where the desktop can
    QString session;  // the link a click opens
};

class NotificationCenter : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Whether a notification service answers now.
    virtual QCoro::Task<bool> available() = 0;
    // Delivered at once; failures are ignored.
    virtual void post(const DesktopNotification &notification) = 0;
    // Withdraws the notifications with these identifiers, shown or not.
    virtual void remove(const QStringList &ids) = 0;
    // Withdraws every notification of the application.
    virtual void removeAll() = 0;

signals:
    // The owner clicked a notification; `session` is the link it carries.
    void activated(const QString &session);
};

} // namespace kelm
