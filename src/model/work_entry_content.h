// What one compact work entry shows, for a task run or a queued session alike: texts, a symbol name, a
// flag and the conversation it opens.
#pragma once

#include "model/queued_work_item.h"
#include "model/timestamps.h"
#include "model/work_item.h"

#include <QDateTime>
#include <QString>
#include <QUrl>

#include <optional>

namespace kelm {

struct WorkEntryContent {
    QString title;
    QString status;
    QString symbol; // "checkmark", "play.fill", ...
    QString stage;
    QString stageHelp;
    QString agent;
    QString context;
    QString date; // a core timestamp, formatted where it is drawn
    QString help;
    bool showStatus = false;
    std::optional<QUrl> sessionURL;
    // The same address as written: the application judges its own links by their letter case, which
    // QUrl folds.
    QString sessionText;

    WorkEntryContent() = default;
    // `showContext` chooses whether the project and collection line is filled.
    WorkEntryContent(const WorkItem &item, bool showContext);
    explicit WorkEntryContent(const QueuedWorkItem &queued);

    // A session address the entry may open: a web or "codex" address as it is, or a conversation link
    // "kelm://team/<member UUID>/<conversation UUID>"; other application links give none.
    static std::optional<QUrl> sessionLink(const QString &value);

    // Up to two letters of the agent's name, upper case; "?" for no name.
    QString initials() const;
    // Title, status, stage, context, agent and age, the empty ones left out.
    QString accessibilitySummary(const QDateTime &now = currentTime()) const;
};

} // namespace kelm
