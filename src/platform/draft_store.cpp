#include "platform/draft_store.h"

#include <QDir>
#include <QFileInfo>

namespace kelm {

DraftStore::DraftStore(QString filePath, QString workspace)
    : m_workspace(std::move(workspace))
    , m_file(std::move(filePath), kWriteDelay, Defaults::Access::OwnerOnly) {}

QString DraftStore::pathBeside(const Defaults &defaults) {
    return QFileInfo(defaults.filePath()).absoluteDir().filePath(QStringLiteral("drafts.json"));
}

QString DraftStore::key(const QString &kind, const QString &id) const {
    return m_workspace + QLatin1Char('/') + kind + QLatin1Char('/') + id;
}

std::optional<QJsonObject> DraftStore::draft(const QString &kind, const QString &id) const {
    return m_file.object(key(kind, id));
}

QStringList DraftStore::ids(const QString &kind) const {
    const QString prefix = key(kind, QString());
    QStringList found;
    for (const QString &stored : m_file.keys()) {
        if (stored.startsWith(prefix))
            found.append(stored.mid(prefix.size()));
    }
    return found;
}

void DraftStore::keep(const QString &kind, const QString &id, const QJsonObject &draft) {
    m_file.setValue(key(kind, id), draft);
}

void DraftStore::drop(const QString &kind, const QString &id) {
    m_file.remove(key(kind, id));
}

bool DraftStore::flush() {
    return m_file.flush();
}

} // namespace kelm
