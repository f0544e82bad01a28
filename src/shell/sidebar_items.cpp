/*
 * Turns the application's state into the flat, ordered list of items the sidebar shows.
 * SidebarSource::of() gathers what is needed from the model, and buildSidebarItems() lays out the
 * items from that source and a given time without asking the model again. It produces either the
 * organization's sections or those of one project, and both end with the Company Docs row unless a
 * project is loading. Rows take their key from their navigation tag, so repeated member, project
 * and collection ids are dropped before they become rows.
 */
#include "shell/sidebar_items.h"

#include "model/text_parts.h"
#include "platform/pasteboard_types.h"
#include "projects/organization_team_rows.h"
#include "state/app_model.h"
#include "state/navigation.h"
#include "state/sidebar_section_rules.h"
#include "state/sidebar_visibility.h"
#include "team/model/team_model.h"

#include <QSet>
#include <QStringBuilder>

namespace kelm {

// Headers have none here, even those with a shortcut menu, as that belongs to their button. The
// Releases row is recognised by its section, which singleRow() sets to the row's tag.
bool SidebarItem::hasMenu() const {
    return kind == Kind::Row &&
           (collectionID || overview || memberID || section == QLatin1String("releases"));
}

namespace {

// A bare number after a name says nothing to someone listening; this says what is counted.
QString sidebarAttentionPhrase(int count, const QString &one, const QString &many) {
    // Noun and verb change together, so both phrases are built whole: "run needs attention" and
    // "runs need attention".
    return countText(count, one + QStringLiteral(" needs attention"),
                     many + QStringLiteral(" need attention"));
}

} // namespace

QString SidebarItem::accessibleName() const {
    // Work rows count task runs; the organization's Team rows count members.
    if (workAttention)
        return name + QStringLiteral(", ") +
               sidebarAttentionPhrase(*workAttention, QStringLiteral("run"), QStringLiteral("runs"));
    // Must come before the next test, which would otherwise speak of an overview's runs as
    // members.
    if (attention > 0 && overview)
        return title + QStringLiteral(", ") +
               sidebarAttentionPhrase(attention, QStringLiteral("run"), QStringLiteral("runs"));
    if (attention > 0)
        return title + QStringLiteral(", ") +
               sidebarAttentionPhrase(attention, QStringLiteral("member"), QStringLiteral("members"));
    return title;
}

QString SidebarItem::toolTip() const {
    return collectionID ? sidebarDragToolTip(collectionPasteboardType) : QString();
}

// The source borrows the snapshot and the visibility through pointers and copies neither, so it
// may be used only while the model and those two objects live.
SidebarSource SidebarSource::of(const AppModel &model) {
    SidebarSource source;
    source.organizationMode = model.organizationMode();
    source.projectLoading = model.projectLoading();
    source.releasesVisible = model.releasesVisible();
    source.overviewAllVisible = model.workOverviewVisible(WorkOverview::All);
    source.overviewProjectVisible = model.workOverviewVisible(WorkOverview::Project);
    source.members = model.team().members();
    if (source.organizationMode)
        source.overview = model.team().overviewMembers();
    source.teamProjectSelected = model.team().projectID().has_value();
    source.snapshot = &model.snapshot();
    source.visibility = &model.sidebarVisibility();
    return source;
}

namespace {

// The prefix keeps a header's key apart from the rows' keys, which are their tags: "header:team"
// for the section "team".
SidebarItem header(const QString &section, const QString &title, bool shortcutMenu, bool sectionStart) {
    SidebarItem item;
    item.kind = SidebarItem::Kind::Header;
    item.key = QStringLiteral("header:") + section;
    item.section = section;
    item.title = title;
    item.shortcutMenu = shortcutMenu;
    item.sectionStart = sectionStart;
    return item;
}

// The kind is left at the struct's default, and the tag doubles as the key, so two rows with the
// same tag would share a key.
SidebarItem row(const QString &section, const QString &symbol, const QString &title, const QString &tag) {
    SidebarItem item;
    item.key = tag;
    item.section = section;
    item.title = title;
    item.symbol = symbol;
    item.tag = tag;
    return item;
}

// A section of one row, set apart like the collection sections.
SidebarItem singleRow(const QString &symbol, const QString &title, const QString &tag) {
    SidebarItem item = row(tag, symbol, title, tag);
    item.sectionStart = true;
    return item;
}

// The header is added even when no row follows, so a section whose collections are all hidden
// still offers its shortcut menu, if its style has one. `collections` must already be free of
// duplicates, and `attention` holds one count per collection id, worked out once for the three
// sections.
void appendCollectionSection(QList<SidebarItem> &items, const SidebarSource &source, const QString &section,
                             const QList<const Collection *> &collections,
                             const QHash<QString, int> &attention, const QDateTime &now) {
    const SidebarSectionStyle style = SidebarSectionStyle::of(section);
    items.append(header(section, style.title, style.shortcutMenu, true));
    const Snapshot &snapshot = *source.snapshot;
    if (style.overviewRows) {
        // The project's count is the sum of its collections': reading the runs again would parse every
        // claim's expiry a second time.
        int projectAttention = 0;
        // Visibility plays no part in this sum: with counts of 2 and 1 the project shows 3, even
        // if one of the collections is hidden.
        for (int count : attention)
            projectAttention += count;
        for (WorkOverview overview : workoverview::allCases()) {
            const bool all = overview == WorkOverview::All;
            if (!(all ? source.overviewAllVisible : source.overviewProjectVisible))
                continue;
            SidebarItem item = row(section, workoverview::symbol(overview), workoverview::title(overview),
                                   workoverview::navigationValue(overview));
            item.overview = overview;
            item.attention =
                all ? attentionCount(snapshot.work.runs, now, snapshot.work.steps) : projectAttention;
            items.append(std::move(item));
        }
    }
    for (const Collection *collection : collections) {
        // "work:all" and "work:project" are the overviews' whatever the collection is called.
        if (style.overviewRows && workoverview::fromRawValue(collection->id))
            continue;
        // Without visibility rules no collection is held back.
        if (source.visibility &&
            !source.visibility->isVisible(collection->id, collection->projectId, section))
            continue;
        // A collection missing from the hash counts as 0. The tag joins section and id, as in
        // "roadmap:c1", so a collection keeps a separate row in each section.
        SidebarItem item = row(section, style.rowSymbol,
                               collectionRowTitle(section, *collection, attention.value(collection->id)),
                               section % u':' % collection->id);
        item.collectionID = collection->id;
        // Set for each collection row of Work, 0 included, which makes accessibleName() speak the
        // plain name and the number instead of the title.
        if (section == QLatin1String("work")) {
            item.workAttention = attention.value(collection->id);
            item.name = collection->name;
        }
        items.append(std::move(item));
    }
}

// The organization views' sections: insights, the Team dashboards and the Work screens across projects.
void appendOrganizationSections(QList<SidebarItem> &items, const SidebarSource &source) {
    const QString insights = QStringLiteral("insights");
    items.append(header(insights, QStringLiteral("Insights"), false, false));
    items.append(row(insights, QStringLiteral("chart.bar.xaxis"), QStringLiteral("Usage & delivery"),
                     QStringLiteral("orgUsage:all")));

    const QString team = QStringLiteral("orgTeam");
    items.append(header(team, QStringLiteral("Team"), false, true));
    if (const TeamMember *chief = organizationteam::chiefOf(source.members))
        items.append(row(team, QStringLiteral("person.crop.circle.badge.checkmark"), chief->name,
                         navigation::team(chief->id)));
    items.append(
        row(team, QStringLiteral("person.2"), QStringLiteral("All projects"), QStringLiteral("orgTeam:all")));
    // A project listed twice, or one whose id reads as "all", would repeat a row's navigation value.
    QSet<QString> seen{QStringLiteral("all")};
    // Gathered once for both Team and Work, so the two sections list the same projects in the same
    // order. The pointers lead into the snapshot's list, which must stay unchanged until both
    // loops are done.
    QList<const Project *> projects;
    for (const Project &project : source.snapshot->projects) {
        if (project.id.isEmpty() || seen.contains(project.id))
            continue;
        seen.insert(project.id);
        projects.append(&project);
    }
    for (const Project *project : projects) {
        SidebarItem item = row(team, QString(), project->name, QStringLiteral("orgTeam:") + project->id);
        // Only the Team rows carry a count; the Work rows below are built without one.
        item.attention = organizationteam::projectAttention(source.overview, project->id);
        items.append(std::move(item));
    }

    const QString work = QStringLiteral("orgWork");
    items.append(header(work, QStringLiteral("Work"), false, true));
    items.append(row(work, QStringLiteral("rectangle.3.group"), QStringLiteral("All projects"),
                     QStringLiteral("orgWork:all")));
    for (const Project *project : projects)
        items.append(row(work, QString(), project->name, QStringLiteral("orgWork:") + project->id));
}

} // namespace

// `now` is the one time used for all the attention counts, so a list is consistent in itself and
// the same source and time give the same counts.
QList<SidebarItem> buildSidebarItems(const SidebarSource &source, const QDateTime &now) {
    static const Snapshot empty;
    // Copied only so that a missing snapshot can be replaced by the empty one; the code after this
    // may then follow the pointer without a test.
    SidebarSource from = source;
    if (!from.snapshot)
        from.snapshot = &empty;
    QList<SidebarItem> items;
    // An estimate that saves reallocations, with room for each collection in three sections; it is
    // no limit on the list.
    items.reserve(from.members.size() + 3 * from.snapshot->collections.size() + 12);

    if (from.organizationMode) {
        appendOrganizationSections(items, from);
    } else {
        // The section keeps its title with no members, over the row that adds one.
        items.append(header(QStringLiteral("team"), QStringLiteral("Team"), false, false));
        QSet<QString> seen;
        for (const TeamMember &member : from.members) {
            // The first member with an id wins; a second would repeat the key and the navigation
            // value.
            if (seen.contains(member.id))
                continue;
            seen.insert(member.id);
            SidebarItem item = row(QStringLiteral("team"), QStringLiteral("person.crop.circle"), member.name,
                                   navigation::team(member.id));
            item.memberID = member.id;
            item.emoji = member.emoji;
            item.memberStatus = member.status;
            items.append(std::move(item));
        }
        SidebarItem add = row(QStringLiteral("team"), QStringLiteral("plus"),
                              QString::fromUtf8("Add team member\u2026"), QString());
        add.key = QStringLiteral("addTeamMember");
        // row() stored an empty tag; removing it makes this a row without a place to navigate to,
        // so the key has to be given by hand above.
        add.tag.reset();
        add.addMember = true;
        add.disabled = !from.teamProjectSelected;
        items.append(std::move(add));
        // While a project loads, one row stands in for all three collection sections, and Company
        // Docs is left out further down; Releases and Loops stay.
        if (from.projectLoading) {
            SidebarItem loading;
            loading.kind = SidebarItem::Kind::Loading;
            loading.key = QStringLiteral("loading");
            loading.section = QStringLiteral("collections");
            loading.title = QStringLiteral("Loading collections\u2026");
            items.append(loading);
        } else {
            QList<const Collection *> collections;
            collections.reserve(from.snapshot->collections.size());
            // A set of its own, apart from the members' above, so a collection whose id equals a
            // member's is not dropped.
            QSet<QString> seen;
            seen.reserve(from.snapshot->collections.size());
            for (const Collection &collection : from.snapshot->collections) {
                if (seen.contains(collection.id))
                    continue;
                seen.insert(collection.id);
                collections.append(&collection);
            }
            // Counted over the runs once, here, and handed to each section, so that their numbers
            // agree.
            const QHash<QString, int> attention =
                attentionByCollection(from.snapshot->runs, now, from.snapshot->runSteps);
            for (const QString &section :
                 {QStringLiteral("collections"), QStringLiteral("roadmap"), QStringLiteral("work")})
                appendCollectionSection(items, from, section, collections, attention, now);
        }
        if (from.releasesVisible)
            items.append(singleRow(QStringLiteral("shippingbox"), QStringLiteral("Releases"),
                                   QStringLiteral("releases")));
        items.append(singleRow(QStringLiteral("calendar.badge.clock"), QStringLiteral("Loops"),
                               QStringLiteral("maintenance")));
    }
    // Applies to the organization's list as well, as it stands after both branches.
    if (!from.projectLoading)
        items.append(singleRow(QStringLiteral("books.vertical"), QStringLiteral("Company Docs"),
                               QStringLiteral("knowledge")));
    return items;
}

} // namespace kelm
