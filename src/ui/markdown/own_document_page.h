// What every embedded web page shares: it shows only the document its owner loads, keeps nothing on
// disk, opens no windows, and talks to its owner through the web channel.
#pragma once

#include <QWebEnginePage>
#include <QWebEngineScript>

#include <functional>

class QWebEngineProfile;

namespace kelm {

class OwnDocumentPage : public QWebEnginePage {
public:
    // Whether `url` may load; `ownLoadExpected` holds only for the load right after expectOwnLoad().
    using NavigationRule = std::function<bool(const QUrl &url, bool ownLoadExpected, bool mainFrame)>;

    OwnDocumentPage(QWebEngineProfile *profile, QObject *parent, NavigationRule allows = isOwnDocument);

    // Called just before the owner sets the page's HTML, so that one load passes the rule.
    void expectOwnLoad() { m_ownLoadExpected = true; }

    // The owner's HTML arrives in the main frame as a data: URL.
    static bool isOwnDocument(const QUrl &url, bool ownLoadExpected, bool mainFrame);

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage *createWindow(WebWindowType) override { return nullptr; }

private:
    NavigationRule m_allows;
    bool m_ownLoadExpected = false;
};

// A profile without a storage name: off the record, so nothing is written to disk.
QWebEngineProfile *offTheRecordProfile(QObject *parent);

// The web channel's own script followed by a page's message shim; empty where the channel's is missing.
QString withWebChannel(const QString &shim);

// A script of the main frame's own world, put in at `injectionPoint` of every load.
QWebEngineScript mainFrameScript(const QString &name, const QString &source,
                                 QWebEngineScript::InjectionPoint injectionPoint);

} // namespace kelm
