// The two overview shortcuts of the sidebar's Work section.
#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace kelm {

enum class WorkOverview { All, Project };

namespace workoverview {

const QList<WorkOverview> &allCases();   // in declaration order
QString rawValue(WorkOverview overview); // "all", "project"
std::optional<WorkOverview> fromRawValue(const QString &raw);
QString shortcutID(WorkOverview overview);      // "overview:" + raw value
QString navigationValue(WorkOverview overview); // "work:" + raw value
QString title(WorkOverview overview);           // "All projects", "This project"
QString symbol(WorkOverview overview);

} // namespace workoverview

} // namespace kelm
