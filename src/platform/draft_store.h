// The one home of what a person typed and has not yet saved or sent: composer messages and answers, an
// entry's title and notes, the fields of every sheet. Each draft is kept for one thing, named by a kind
// ("entry", "message", "sheet", ...) and the thing's id, in a file of its own beside the user defaults,
// readable by the user alone, written as the text changes (at most about a second behind, synced to the
// disk) so that no quit path, signal or crash outruns it: an ended process loses at most the last second.
#pragma once

#include "platform/defaults.h"

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace kelm {

class DraftStore {
public:
    // How long a change waits for those that follow it before it is written together with them.
    static constexpr std::chrono::milliseconds kWriteDelay{250};

    // The drafts of `workspace` in `filePath`; the file may hold other workspaces' drafts, which stay.
    DraftStore(QString filePath, QString workspace);
    ~DraftStore();
    DraftStore(const DraftStore &) = delete;
    DraftStore &operator=(const DraftStore &) = delete;

    // Says in plain words, once for each spell of trouble, that what a person typed is not being kept: the
    // file was found unreadable at the start (said at once), or a write failed (a full disk; said again
    // only after a write has succeeded since). `said` runs on `context`'s thread; a null context stops it.
    void sayTrouble(QObject *context, std::function<void(const QString &message)> said);
    static QString unreadableMessage();
    static QString unwritableMessage();

    // "drafts.json" in the folder of `defaults`.
    static QString pathBeside(const Defaults &defaults);

    QString filePath() const { return m_file.filePath(); }
    QString workspace() const { return m_workspace; }

    std::optional<QJsonObject> draft(const QString &kind, const QString &id) const;
    // The ids of `kind` that hold a draft, in no particular order.
    QStringList ids(const QString &kind) const;
    void keep(const QString &kind, const QString &id, const QJsonObject &draft);
    void drop(const QString &kind, const QString &id);

    // Waits until every change so far is on the disk; false when the write failed.
    bool flush();
    int writeCount() const { return m_file.writeCount(); }

private:
    QString key(const QString &kind, const QString &id) const;

    QString m_workspace;
    mutable Defaults m_file;
    std::shared_ptr<std::atomic<bool>> m_failing = std::make_shared<std::atomic<bool>>(false);
};

} // namespace kelm
