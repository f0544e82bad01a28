// The collapsible section of one project bucket on a named surface ("work", "team"): a header with the
// group's name and number of projects, and the content below it unless the owner collapsed it. The flag
// is kept per surface and bucket in the user defaults.
#pragma once

#include "model/project_bucket.h"

#include <QFont>
#include <QPalette>
#include <QRect>
#include <QString>

class QPainter;

namespace kelm {

class Defaults;

class ProjectGroupSurface {
public:
    ProjectGroupSurface(ProjectBucket bucket, QString surface, Defaults &defaults);

    // "projectGroup.<surface>.<bucket id>.collapsed"
    static QString collapsedKey(const QString &surface, const QString &bucketID);

    const ProjectBucket &bucket() const { return m_bucket; }
    // The unnamed bucket "all" has no header and is never collapsed.
    bool hasHeader() const { return !m_bucket.name.isEmpty(); }
    bool collapsed() const; // the stored flag; false when absent
    void toggle();
    bool showsContent() const { return !hasHeader() || !collapsed(); }

    // "<n> projects", the same wording for one.
    QString countText() const { return countText(m_bucket.projects.size()); }
    static QString countText(qsizetype projects);
    // "<name>, expand" while collapsed, "<name>, collapse" while expanded.
    QString accessibilityLabel() const { return accessibilityLabel(m_bucket.name, collapsed()); }
    static QString accessibilityLabel(const QString &name, bool collapsed);

    // The header with its divider below, drawn into `rect`.
    static int headerHeight(const QFont &font);
    static void paintHeader(QPainter *painter, const QRect &rect, const QPalette &palette, const QFont &font,
                            const QString &name, const QString &countText, bool collapsed, bool hovered);

private:
    ProjectBucket m_bucket;
    QString m_surface;
    Defaults *m_defaults;
};

} // namespace kelm
