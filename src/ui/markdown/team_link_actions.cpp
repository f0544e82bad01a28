/*
 * Keeps two application-wide hooks, a link opener and a pair of diagram drawers, and builds the
 * set of actions a view uses from them and the desktop services. A setter replaces its hook whole,
 * and a hook whose owner is null counts as unset.
 */
#include "ui/markdown/team_link_actions.h"

#include "platform/file_manager.h"

#include <QDesktopServices>
#include <QPointer>

namespace kelm {

namespace {

struct ApplicationLinkOpener {
    // Turns null by itself when the owner is destroyed, so a callback that captured the owner is
    // not called afterwards.
    QPointer<QObject> owner;
    std::function<void(const QString &)> open;
};

ApplicationLinkOpener &applicationLinkOpener() {
    static ApplicationLinkOpener opener;
    return opener;
}

struct ApplicationDiagrams {
    QPointer<QObject> owner;
    std::function<QWidget *(const QString &, QWidget *)> draw;
    std::function<void(QWidget *, const QString &)> redraw;
};

ApplicationDiagrams &applicationDiagrams() {
    static ApplicationDiagrams diagrams;
    return diagrams;
}

} // namespace

void TeamLinkActions::setApplicationDiagrams(QObject *owner, const TeamLinkActions &actions) {
    applicationDiagrams() = ApplicationDiagrams{owner, actions.drawDiagram, actions.redrawDiagram};
}

void TeamLinkActions::setApplicationOpener(QObject *owner, std::function<void(const QString &)> open) {
    applicationLinkOpener() = ApplicationLinkOpener{owner, std::move(open)};
}

void TeamLinkActions::openInApplication(const QString &link) {
    const ApplicationLinkOpener &opener = applicationLinkOpener();
    if (opener.owner && opener.open)
        opener.open(link);
}

TeamLinkActions TeamLinkActions::application() {
    TeamLinkActions actions;
    // Looks the opener up at each call, so one set later also reaches views built before.
    actions.openSession = &TeamLinkActions::openInApplication;
    actions.openFile = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
    actions.revealFile = &revealInFileManager;
    actions.openExternal = [](const QUrl &url) { QDesktopServices::openUrl(url); };
    // Unlike the opener, the drawers are copied now: setting others later reaches only the actions
    // built after that.
    if (const ApplicationDiagrams &diagrams = applicationDiagrams(); diagrams.owner) {
        actions.drawDiagram = diagrams.draw;
        actions.redrawDiagram = diagrams.redraw;
    }
    return actions;
}

} // namespace kelm
