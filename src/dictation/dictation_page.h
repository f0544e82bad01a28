// The hidden page that captures the microphone and holds the transcription connection. The recorder
// drives it through this interface; the application's page is a web page, tests pass a scripted one.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace kelm {

// One asynchronous call into the page. Settles once: with the call's value or with an error message.
// Held by its awaiter and by the page, so a page that goes away first can still fail it.
class DictationPageCall : public QObject {
    Q_OBJECT
public:
    bool settled() const { return m_settled; }
    void succeed(const QVariant &value);
    void failWith(const QString &message);

    // Resumes when the call settles; throws CoreError with the page's message.
    static QCoro::Task<QVariant> result(std::shared_ptr<DictationPageCall> call);

signals:
    void finished();

private:
    bool m_settled = false;
    QVariant m_value;
    std::optional<QString> m_error;
};

class DictationPage : public QObject {
    Q_OBJECT
public:
    using CapturePolicy = std::function<bool()>;

    using QObject::QObject;

    // Builds the page document around `script` and loads it; loaded() follows.
    virtual void load(const QString &script) = 0;
    // "window.kelmDictation.start()", result ignored.
    virtual void start() = 0;
    virtual QCoro::Task<QVariant> answer(const QString &sdp) = 0;
    virtual QCoro::Task<QVariant> mute() = 0;
    virtual QCoro::Task<QVariant> whenConnected() = 0;
    // The page's final text: an object with an optional string "text" and Boolean "complete".
    virtual QCoro::Task<QVariant> finish() = 0;
    // Releases the capture and closes the page; no signal follows, calls still pending fail, and the page
    // deletes itself once closed.
    virtual void stop() = 0;
    // Asked on each capture request of the page's own origin: the recorder's say on whether it may run now.
    void setCapturePolicy(CapturePolicy policy) { m_capturePolicy = std::move(policy); }

signals:
    void loaded();
    // A message the page's main frame posted to its "dictation" handler, as posted.
    void message(const QVariant &body);
    // The page's content process ended.
    void terminated();

protected:
    bool captureAllowed() const { return m_capturePolicy && m_capturePolicy(); }

private:
    CapturePolicy m_capturePolicy;
};

using DictationPageFactory = std::function<DictationPage *()>;

} // namespace kelm
