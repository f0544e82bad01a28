// The sidebar shortcuts the owner hid, per workspace, project and section, kept in the user defaults.
#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

namespace kelm {

class Defaults;

class SidebarVisibility {
public:
    // The user default holding every workspace's hidden items.
    static const QString defaultsKey; // "sidebar.hiddenCollections"
    // Only these sections can hide items.
    static const QStringList managedSections; // "roadmap", "work", "releases"

    // Loads the stored items. A stored value that is not a list of strings drops its key alone.
    SidebarVisibility(Defaults &defaults, QString workspace);

    QString workspace() const { return m_workspace; }
    // Store key to the hidden item ids of one project's section, sorted by code point, no duplicates.
    const QMap<QString, QStringList> &hidden() const { return m_hidden; }
    QString storeKey(const QString &project, const QString &section) const;

    bool isVisible(const QString &item, const QString &project, const QString &section) const;
    // Shows or hides one item and saves; ignored outside the managed sections.
    void setVisible(bool visible, const QString &item, const QString &project, const QString &section);
    // Shows every item of the project's section and saves.
    void showAll(const QString &project, const QString &section);

private:
    void save();

    Defaults *m_defaults;
    QString m_workspace;
    QMap<QString, QStringList> m_hidden;
};

} // namespace kelm
