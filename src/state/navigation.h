// The navigation value: a section name, optionally followed by ":" and a detail. Every reader splits it
// at each ":" and drops empty pieces; a value without pieces (absent, empty, only colons) is the
// section "collections".
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace kelm::navigation {

using Value = std::optional<QString>;

QStringList pieces(const Value &value);
QString section(const Value &value);
// The second piece, when there is one.
std::optional<QString> detail(const Value &value);
// The collection the value names: the detail of "collections", "roadmap" and "work" values other than
// "work:all" and "work:project".
std::optional<QString> collectionID(const Value &value);

// The values the window writes.
QString collections(const QString &collectionID);
QString roadmap(const QString &collectionID);
QString work(const QString &detail);
QString team(const QString &memberID);

} // namespace kelm::navigation
