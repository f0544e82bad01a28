/*
 * Keeps a map from workspace, project and section to the item ids hidden there, and answers
 * visibility from it. The constructor fills the map from one JSON object in the defaults; a change
 * edits the map and then writes it back whole. Sections outside the managed list bypass the map,
 * so their items count as visible.
 */
#include "state/sidebar_visibility.h"

#include "platform/defaults.h"

#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>

namespace kelm {

const QString SidebarVisibility::defaultsKey = QStringLiteral("sidebar.hiddenCollections");
const QStringList SidebarVisibility::managedSections{QStringLiteral("roadmap"), QStringLiteral("work"),
                                                     QStringLiteral("releases")};

namespace {

// Ascending by Unicode code point; QString's own order compares UTF-16 units, which puts characters
// beyond the Basic Multilingual Plane before U+E000..U+FFFF.
bool codePointLess(const QString &a, const QString &b) {
    const QList<uint> left = a.toUcs4();
    const QList<uint> right = b.toUcs4();
    return std::lexicographical_compare(left.begin(), left.end(), right.begin(), right.end());
}

void sortUnique(QStringList &items) {
    // std::unique drops only neighbouring duplicates, so the sort has to come first.
    std::sort(items.begin(), items.end(), codePointLess);
    items.erase(std::unique(items.begin(), items.end()), items.end());
}

} // namespace

SidebarVisibility::SidebarVisibility(Defaults &defaults, QString workspace)
    : m_defaults(&defaults)
    , m_workspace(std::move(workspace)) {
    const std::optional<QJsonObject> stored = defaults.object(defaultsKey);
    if (!stored)
        return;
    // Keys of other workspaces are loaded too: save() replaces the whole object and would
    // otherwise erase them.
    for (auto it = stored->constBegin(); it != stored->constEnd(); ++it) {
        if (!it.value().isArray())
            continue; // a malformed value costs its own key, not every workspace's hidden items
        QStringList items;
        bool valid = true;
        for (const QJsonValue &item : it.value().toArray()) {
            if (!item.isString()) {
                valid = false;
                break;
            }
            items.append(item.toString());
        }
        if (valid)
            m_hidden.insert(it.key(), items);
    }
}

QString SidebarVisibility::storeKey(const QString &project, const QString &section) const {
    // Workspace "w", project "p" and section "work" give "w|p|work".
    return m_workspace + QLatin1Char('|') + project + QLatin1Char('|') + section;
}

bool SidebarVisibility::isVisible(const QString &item, const QString &project, const QString &section) const {
    if (!managedSections.contains(section))
        return true;
    // An absent key yields an empty list, which hides nothing, and the lookup adds no key.
    return !m_hidden.value(storeKey(project, section)).contains(item);
}

void SidebarVisibility::setVisible(bool visible, const QString &item, const QString &project,
                                   const QString &section) {
    if (!managedSections.contains(section))
        return;
    // Creates the list on first use. Showing its last item leaves an empty list, which is saved
    // and hides nothing.
    QStringList &items = m_hidden[storeKey(project, section)];
    if (visible)
        items.removeAll(item);
    else
        items.append(item);
    // Hiding an item twice appends it twice; this leaves one.
    sortUnique(items);
    save();
}

void SidebarVisibility::showAll(const QString &project, const QString &section) {
    m_hidden.remove(storeKey(project, section));
    save();
}

void SidebarVisibility::save() {
    QJsonObject stored;
    for (auto it = m_hidden.constBegin(); it != m_hidden.constEnd(); ++it)
        stored.insert(it.key(), QJsonArray::fromStringList(it.value()));
    m_defaults->setValue(defaultsKey, stored);
}

} // namespace kelm
