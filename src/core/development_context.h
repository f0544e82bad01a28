#pragma once

#include <QJsonObject>
#include <QMap>
#include <QString>

#include <optional>

namespace kelm {

using Environment = QMap<QString, QString>;

// Tells a development workspace apart from a normal installation, and which
// data folder the core gets. Several copies can run side by side, each with
// its own data and its own user-default keys.
struct DevelopmentContext {
    std::optional<QString> label;         // present exactly in a development workspace
    std::optional<QString> dataDirectory; // handed to the core as KELM_DATA_DIR

    // Reads nothing but its arguments. `bundleInfo` is the bundle's Info.json.
    static DevelopmentContext resolve(const Environment &environment, const QJsonObject &bundleInfo,
                                      const QString &homeDirectory);
    // `resolve` over this process's environment, bundle and home folder.
    static DevelopmentContext current();
    static Environment processEnvironment();

    // The folder a core started over `environment` keeps its data in, as the core itself picks it: the
    // data directory when there is a non-blank one, made absolute from this process's folder (the core's
    // too), else "corvanta-kelm" in the data home, or in ~/.local/share while only that one holds a
    // workspace. Looks on the disk for that last choice.
    QString coreDataDirectory(const Environment &environment, const QString &homeDirectory) const;
    // The data folder a copied agent configuration names: absent where the adapter finds the core's folder
    // from the home folder alone, which is all an agent's client may pass it (an ordinary installation).
    static std::optional<QString> agentDataDirectory(const Environment &environment,
                                                     const QJsonObject &bundleInfo,
                                                     const QString &homeDirectory);
    static std::optional<QString> currentAgentDataDirectory();
    // The socket folder the core was given ("KELM_SOCKET_DIR", absolute), which a copied configuration must
    // name too: the adapter started by an agent's client would otherwise look in the login's own folder.
    static std::optional<QString> agentSocketDirectory(const Environment &environment);
    static std::optional<QString> currentAgentSocketDirectory();

    // Keeps user-default keys of different copies apart: the data folder, or
    // `fallback` ("normal" or "default", by store) when there is none.
    QString workspaceSuffix(const QString &fallback) const;

    bool operator==(const DevelopmentContext &) const = default;
};

} // namespace kelm
