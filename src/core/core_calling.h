#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>

namespace kelm {

// The one way features reach the core. The result is the JSON text of the
// reply's `result`; failures throw CoreError. Call from the main thread: the
// task resumes on the caller's thread.
class CoreCalling {
public:
    virtual ~CoreCalling() = default;
    virtual QCoro::Task<QByteArray> call(QString method, QJsonObject params = {}) = 0;
};

// The client as held by the one owner of its life. Callbacks run on the
// client's own thread: receivers hop to the main thread themselves.
class DesktopCoreCalling : public CoreCalling {
public:
    using Callback = std::function<void()>;
    using ExitCallback = std::function<void(const QString &message)>;

    virtual void setOnChange(Callback callback) = 0;
    virtual void setOnTeamChange(Callback callback) = 0;
    virtual void setOnExit(ExitCallback callback) = 0;
    // Returns at once; the child is closed and ended on the client's thread.
    virtual void stop() = 0;
    // The quit's phase for the core: asks it to end as stop() does and waits for it, killing it once `bound`
    // has passed since it was first asked, and returns once it has ended. Whether it ended by itself.
    virtual bool end(std::chrono::milliseconds bound) {
        Q_UNUSED(bound);
        stop();
        return true;
    }
};

} // namespace kelm
