#include "platform/time_zone.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>

namespace kelm {

namespace {

const QString kUtc = QStringLiteral("UTC");

// The folders QTimeZone reads zones from, in its order.
QStringList zoneFolders() {
    QStringList folders;
    const QString tzdir = qEnvironmentVariable("TZDIR");
    if (!tzdir.isEmpty())
        folders << tzdir;
    folders << QStringLiteral("/usr/share/zoneinfo") << QStringLiteral("/usr/lib/zoneinfo")
            << QStringLiteral("/usr/share/lib/zoneinfo");
    return folders;
}

// The part of a path after its zoneinfo folder.
QString nameInZoneFolder(const QString &path) {
    const QLatin1String folder("zoneinfo/");
    const qsizetype at = path.lastIndexOf(folder);
    return at < 0 ? QString() : path.mid(at + folder.size());
}

// Letters, digits and "_+-" in parts joined by "/", as every IANA name is; POSIX rules with their ","
// and ":" and anything that could leave the zoneinfo folder fail here.
bool looksLikeZoneName(const QString &name) {
    if (name.isEmpty())
        return false;
    for (const QString &part : name.split(QLatin1Char('/'))) {
        if (part.isEmpty() || !part.at(0).isLetter())
            return false;
        for (const QChar c : part) {
            const bool allowed = (c.unicode() < 0x80 && c.isLetterOrNumber()) || c == QLatin1Char('_') ||
                                 c == QLatin1Char('+') || c == QLatin1Char('-');
            if (!allowed)
                return false;
        }
    }
    return true;
}

// Qt lists the zones of zone.tab only; links such as "Etc/UTC", "US/Eastern" or "CET" are IANA names too
// and are found as compiled zone files. A POSIX rule like "UTC0" is valid to QTimeZone but has no file.
bool isZoneFile(const QString &name) {
    for (const QString &folder : zoneFolders()) {
        QFile file(folder + QLatin1Char('/') + name);
        if (file.open(QIODevice::ReadOnly))
            return file.read(4) == "TZif";
    }
    return false;
}

} // namespace

QString ianaTimeZoneName(const QByteArray &systemId) {
    QString id = QString::fromUtf8(systemId.trimmed());
    if (id.startsWith(QLatin1Char(':')))
        id.remove(0, 1);
    if (id.startsWith(QLatin1Char('/'))) {
        // A path: into the zoneinfo folder, or a link to a file there such as /etc/localtime.
        QString name = nameInZoneFolder(id);
        if (name.isEmpty())
            name = nameInZoneFolder(QFileInfo(id).canonicalFilePath());
        id = name;
    }
    // The posix/ and right/ copies of a zone differ in leap seconds only; the core knows the plain name.
    for (const QLatin1String variant : {QLatin1String("posix/"), QLatin1String("right/")}) {
        if (id.startsWith(variant))
            id.remove(0, variant.size());
    }
    // Files in the zoneinfo folder that are not zones.
    static const QStringList notZones{QStringLiteral("localtime"), QStringLiteral("posixrules"),
                                      QStringLiteral("Factory")};
    if (!looksLikeZoneName(id) || notZones.contains(id))
        return kUtc;
    if (QTimeZone::isTimeZoneIdAvailable(id.toUtf8()) || isZoneFile(id))
        return id;
    return kUtc;
}

QString systemIanaTimeZoneName() {
    return ianaTimeZoneName(QTimeZone::systemTimeZoneId());
}

} // namespace kelm
