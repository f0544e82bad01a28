/*
 * Supplies the parts of an embedded web page: a profile, scripts, and a page that asks its rule
 * about each navigation. The owner calls expectOwnLoad() right before setting the HTML; the next
 * navigation request reads that flag and clears it, so a later one is judged without it.
 */
#include "ui/markdown/own_document_page.h"

#include <QFile>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

namespace kelm {

OwnDocumentPage::OwnDocumentPage(QWebEngineProfile *profile, QObject *parent, NavigationRule allows)
    : QWebEnginePage(profile, parent)
    , m_allows(std::move(allows)) {}

bool OwnDocumentPage::isOwnDocument(const QUrl &url, bool ownLoadExpected, bool mainFrame) {
    return ownLoadExpected && mainFrame && url.scheme() == QLatin1String("data");
}

bool OwnDocumentPage::acceptNavigationRequest(const QUrl &url, NavigationType, bool isMainFrame) {
    const bool allowed = m_allows(url, m_ownLoadExpected, isMainFrame);
    // Cleared after a refused or subframe request too, so one expectOwnLoad() vouches for one
    // request at most.
    m_ownLoadExpected = false;
    return allowed;
}

QWebEngineProfile *offTheRecordProfile(QObject *parent) {
    auto *profile = new QWebEngineProfile(parent);
    profile->settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    profile->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    return profile;
}

QString withWebChannel(const QString &shim) {
    QFile file(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    const QString library = QString::fromUtf8(file.readAll());
    return library.isEmpty() ? QString() : library + shim;
}

QWebEngineScript mainFrameScript(const QString &name, const QString &source,
                                 QWebEngineScript::InjectionPoint injectionPoint) {
    QWebEngineScript script;
    script.setName(name);
    script.setSourceCode(source);
    script.setInjectionPoint(injectionPoint);
    script.setRunsOnSubFrames(false);
    // In the main world, what the source defines is visible to the page's own scripts, and theirs
    // to it.
    script.setWorldId(QWebEngineScript::MainWorld);
    return script;
}

} // namespace kelm
