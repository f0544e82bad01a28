// What every embedded web page shares: it shows only the document its owner loads, keeps nothing on
// disk, opens no windows, and talks to its owner through the web channel.
#pragma once

#include <QWebEnginePage>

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

// The web channel's own script, which a page's message shim is appended to; empty where it is missing.
QString webChannelScript();

} // namespace kelm
