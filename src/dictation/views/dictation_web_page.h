// The dictation page as the application runs it: an off-the-record web page on a synthetic ".invalid"
// origin whose script captures the microphone (getUserMedia) and makes the transcription connection.
// Its messages arrive through a web channel behind a `window.webkit.messageHandlers.dictation` shim;
// calls that must be awaited post their outcome back the same way, since runJavaScript cannot await.
#pragma once

#include "dictation/dictation_page.h"

#include <QHash>
#include <QPointer>

#include <memory>

class QTimer;
class QWebEnginePage;
class QWebEngineProfile;
class QWebEngineView;

namespace kelm {

class DictationWebPage : public DictationPage {
    Q_OBJECT
public:
    explicit DictationWebPage(QObject *parent = nullptr);
    ~DictationWebPage() override;

    void load(const QString &script) override;
    void start() override;
    QCoro::Task<QVariant> answer(const QString &sdp) override;
    QCoro::Task<QVariant> mute() override;
    QCoro::Task<QVariant> whenConnected() override;
    QCoro::Task<QVariant> finish() override;
    void stop() override;

    // The view that must sit in a shown window for the page to run as a visible one; owned by this page.
    QWebEngineView *view() const;
    QWebEnginePage *webPage() const;
    qint64 renderProcessPid() const;

    // The channel's ends; public for the channel object only.
    void receive(const QVariant &body);
    void settle(const QString &callId, bool ok, const QVariant &value, const QString &error);

    // Navigation and capture rules, kept apart from the engine so they can be checked as a table.
    static bool allowsNavigation(const QUrl &url, bool ownLoadExpected, bool mainFrame);
    static bool allowsCapture(const QUrl &origin, int feature, bool recorderAllows);

private:
    QCoro::Task<QVariant> call(const QString &body);
    void failPending(const QString &message);
    void closed();

    QWebEngineProfile *m_profile;
    QPointer<QWebEnginePage> m_page;
    QPointer<QWebEngineView> m_view;
    QHash<QString, std::shared_ptr<DictationPageCall>> m_pending;
    quint64 m_nextCall = 0;
    bool m_stopped = false;
    bool m_terminated = false;
    bool m_closed = false;
};

} // namespace kelm
