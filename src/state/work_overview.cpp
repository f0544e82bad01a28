/*
 * Ties each overview shortcut to its strings: a raw value that fromRawValue() reads back, and
 * prefixed forms of it for shortcut ids and navigation.
 */
#include "state/work_overview.h"

namespace kelm::workoverview {

const QList<WorkOverview> &allCases() {
    static const QList<WorkOverview> cases{WorkOverview::All, WorkOverview::Project};
    return cases;
}

QString rawValue(WorkOverview overview) {
    // Whatever is not All takes the project branch, here and below, so a new case needs its own
    // branch in each function and an entry in allCases().
    return overview == WorkOverview::All ? QStringLiteral("all") : QStringLiteral("project");
}

std::optional<WorkOverview> fromRawValue(const QString &raw) {
    // Matching is exact and case-sensitive: "all" gives All, while "All" or "work:all" gives
    // nullopt.
    if (raw == QLatin1String("all"))
        return WorkOverview::All;
    if (raw == QLatin1String("project"))
        return WorkOverview::Project;
    return std::nullopt;
}

QString shortcutID(WorkOverview overview) {
    return QStringLiteral("overview:") + rawValue(overview);
}

QString navigationValue(WorkOverview overview) {
    return QStringLiteral("work:") + rawValue(overview);
}

QString title(WorkOverview overview) {
    return overview == WorkOverview::All ? QStringLiteral("All projects") : QStringLiteral("This project");
}

QString symbol(WorkOverview overview) {
    return overview == WorkOverview::All ? QStringLiteral("rectangle.3.group")
                                         : QStringLiteral("square.stack.3d.up");
}

} // namespace kelm::workoverview
