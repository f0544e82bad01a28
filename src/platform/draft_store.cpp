/*
 * Keeps drafts as JSON objects in one Defaults file under workspace/kind/id keys, which lets
 * several workspaces share that file. Storing, reading, dropping and listing all build their keys
 * the same way, so they agree on what belongs to this workspace. Write results come back through
 * an observer on the file, and failures are passed to the listener's thread as messages.
 */
#include "platform/draft_store.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

namespace kelm {

DraftStore::DraftStore(QString filePath, QString workspace)
    : m_workspace(std::move(workspace))
    , m_file(std::move(filePath), kWriteDelay, Defaults::Access::OwnerOnly) {}

DraftStore::~DraftStore() {
    // The observer goes first, while m_file still exists, so writes ending during its destruction
    // have no listener to call.
    m_file.observeWrites({});
}

QString DraftStore::unreadableMessage() {
    return QStringLiteral(
        "Text you typed earlier could not be read back: the drafts file was damaged. It "
        "was set aside as \u201cdrafts.json.unreadable\u201d, and what you type from now on "
        "is kept again.");
}

QString DraftStore::unwritableMessage() {
    return QStringLiteral("What you type cannot be kept for now: the drafts file could not be written (the "
                          "disk may be full). Your text stays in its field; save it, or free some space, "
                          "before you quit.");
}

void DraftStore::sayTrouble(QObject *context, std::function<void(const QString &message)> said) {
    if (!context || !said) {
        m_file.observeWrites({});
        return;
    }
    const QPointer<QObject> guarded(context);
    const auto say = [guarded, said](const QString &message) {
        QMetaObject::invokeMethod(
            guarded.data(),
            [guarded, said, message] {
                if (guarded)
                    said(message);
            },
            Qt::QueuedConnection);
    };
    if (m_file.startedUnreadable())
        say(unreadableMessage());
    // The flag is shared by pointer, so it outlives a change of listener and the observer needs no
    // access to the store. exchange returns the former value: of the results failed, failed,
    // written, failed, only the first and the last speak.
    m_file.observeWrites([failing = m_failing, say](bool written) {
        if (written)
            failing->store(false);
        else if (!failing->exchange(true))
            say(unwritableMessage());
    });
}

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
    // An empty id leaves the closing slash in the prefix, so "work/entry/" cannot match a kind
    // called "entry2".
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
