// The detached tasks a test started, told apart from those running before it.
#pragma once

#include <QString>
#include <QStringList>

namespace kelm::test {

// The names in `after` beyond those in `before`, one for one.
inline QStringList addedTasks(const QStringList &before, QStringList after) {
    for (const QString &name : before)
        after.removeOne(name);
    return after;
}

} // namespace kelm::test
