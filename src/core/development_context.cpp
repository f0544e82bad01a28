/*
 * Works out from the environment, the bundle's info and the home folder which data folder and
 * label this copy runs with. resolve() settles what was asked for; coreDataDirectory() turns that
 * into an actual path, looking on the disk when no folder was named; agentDataDirectory() runs
 * both and reports the path only if it differs from the plain default. current() and its siblings
 * feed them this process's own values.
 */
#include "core/development_context.h"

#include "platform/bundle_paths.h"

#include <QDir>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QRegularExpression>

namespace kelm {

namespace {

// The id becomes a folder name in resolve(), so slashes, dots and upper-case letters are refused.
bool isWorkspaceId(const QString &text) {
    static const QRegularExpression pattern(QStringLiteral("^[a-f0-9]{12}$"));
    return pattern.match(text).hasMatch();
}

// The user's data folder: XDG_DATA_HOME when set to an absolute path.
QString dataHome(const Environment &environment, const QString &homeDirectory) {
    const QString xdg = environment.value(QStringLiteral("XDG_DATA_HOME"));
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg))
        return xdg;
    return homeDirectory + QStringLiteral("/.local/share");
}

// The journal alone is enough: a folder counts as holding a workspace even without workspace.json.
bool holdsWorkspace(const QString &folder) {
    const QDir dir(folder);
    return QFileInfo::exists(dir.filePath(QStringLiteral("workspace.json"))) ||
           QFileInfo::exists(dir.filePath(QStringLiteral("workspace.journal")));
}

} // namespace

DevelopmentContext DevelopmentContext::resolve(const Environment &environment, const QJsonObject &bundleInfo,
                                               const QString &homeDirectory) {
    DevelopmentContext context;

    // Stays empty unless the bundle carries a valid workspace id.
    std::optional<QString> derived;
    const QJsonValue id = bundleInfo.value(QStringLiteral("KelmDevelopmentWorkspaceID"));
    if (id.isString() && isWorkspaceId(id.toString())) {
        const auto root = environment.constFind(QStringLiteral("KELM_DEV_ROOT"));
        const QString base = root != environment.constEnd() ? *root
                                                            : dataHome(environment, homeDirectory) +
                                                                  QStringLiteral("/Corvanta Kelm Dev");
        // With KELM_DEV_ROOT=/srv/dev and the id 0123456789ab this is
        // /srv/dev/worktrees/0123456789ab.
        derived = base + QStringLiteral("/worktrees/") + id.toString();
    }

    const auto dataDir = environment.constFind(QStringLiteral("KELM_DATA_DIR"));
    // A variable that is set wins even when empty; coreDataDirectory() then treats the blank value
    // as no folder.
    context.dataDirectory = dataDir != environment.constEnd() ? std::optional<QString>(*dataDir) : derived;

    const QJsonValue infoLabel = bundleInfo.value(QStringLiteral("KelmDevelopmentLabel"));
    // The bundle's label belongs to the derived folder: a KELM_DATA_DIR naming another one drops
    // it, one spelling the same path keeps it.
    if (derived && context.dataDirectory == derived && infoLabel.isString())
        context.label = infoLabel.toString();

    // The variable overrides the bundle's label whatever the data folder is.
    const auto envLabel = environment.constFind(QStringLiteral("KELM_DEV_LABEL"));
    if (envLabel != environment.constEnd())
        context.label = *envLabel;
    return context;
}

Environment DevelopmentContext::processEnvironment() {
    Environment environment;
    const QProcessEnvironment system = QProcessEnvironment::systemEnvironment();
    for (const QString &key : system.keys())
        environment.insert(key, system.value(key));
    return environment;
}

DevelopmentContext DevelopmentContext::current() {
    return resolve(processEnvironment(), BundlePaths::current().info(), QDir::homePath());
}

QString DevelopmentContext::coreDataDirectory(const Environment &environment,
                                              const QString &homeDirectory) const {
    if (dataDirectory && !dataDirectory->trimmed().isEmpty())
        return QDir::cleanPath(QDir::current().absoluteFilePath(*dataDirectory));
    const QString folderName = QStringLiteral("/corvanta-kelm");
    // Both paths are cleaned so that a trailing slash in XDG_DATA_HOME does not make equal folders
    // look different below.
    const QString standard = QDir::cleanPath(homeDirectory + QStringLiteral("/.local/share") + folderName);
    const QString chosen = QDir::cleanPath(dataHome(environment, homeDirectory) + folderName);
    // A workspace kept in ~/.local/share before XDG_DATA_HOME was set stays in use until moved.
    if (chosen != standard && !holdsWorkspace(chosen) && holdsWorkspace(standard))
        return standard;
    return chosen;
}

std::optional<QString> DevelopmentContext::agentDataDirectory(const Environment &environment,
                                                              const QJsonObject &bundleInfo,
                                                              const QString &homeDirectory) {
    const QString kept =
        resolve(environment, bundleInfo, homeDirectory).coreDataDirectory(environment, homeDirectory);
    // Without XDG_DATA_HOME and without a data folder the result is the default,
    // .local/share/corvanta-kelm under the home folder. With XDG_DATA_HOME=/data the kept folder
    // is normally /data/corvanta-kelm, which differs and is returned.
    const Environment homeAlone{{QStringLiteral("HOME"), homeDirectory}};
    if (DevelopmentContext().coreDataDirectory(homeAlone, homeDirectory) == kept)
        return std::nullopt;
    return kept;
}

std::optional<QString> DevelopmentContext::currentAgentDataDirectory() {
    return agentDataDirectory(processEnvironment(), BundlePaths::current().info(), QDir::homePath());
}

std::optional<QString> DevelopmentContext::agentSocketDirectory(const Environment &environment) {
    const auto chosen = environment.constFind(QStringLiteral("KELM_SOCKET_DIR"));
    // A relative path, or an empty one, counts as not set.
    if (chosen == environment.cend() || !QDir::isAbsolutePath(*chosen))
        return std::nullopt;
    return *chosen;
}

std::optional<QString> DevelopmentContext::currentAgentSocketDirectory() {
    return agentSocketDirectory(processEnvironment());
}

// Uses the folder as given, not cleaned or made absolute, so another spelling of the same path
// yields another suffix.
QString DevelopmentContext::workspaceSuffix(const QString &fallback) const {
    return dataDirectory.value_or(fallback);
}

} // namespace kelm
