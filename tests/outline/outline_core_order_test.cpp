// The same edits through the local projection and through the stand-in core must place entries alike:
// otherwise the outline would jump when the refreshed snapshot replaces what the projection showed.
#include "core/core_client.h"
#include "core/integration_token_store.h"
#include "outline_entries.h"
#include "platform/defaults.h"
#include "state/app_model.h"
#include "test_support.h"

#include <QJsonDocument>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kelm;
using namespace kelm::test;

namespace {

class NoTokens : public IntegrationTokenStore {
public:
    std::optional<QString> load(const QString &) override { return std::nullopt; }
};

// Parent, placement, trash state and position of every entry, by id: what an outline shows.
QMap<QString, QString> layout(const QList<Entry> &entries) {
    QMap<QString, QString> result;
    for (const Entry &entry : entries) {
        result.insert(entry.id, QStringLiteral("%1 %2 %3 %4")
                                    .arg(entry.parentId.value_or("-"), entry.placement,
                                         entry.deletedAt ? QStringLiteral("trashed") : QStringLiteral("live"))
                                    .arg(entry.deletedAt ? -1 : entry.position));
    }
    return result;
}

} // namespace

TEST(OutlineCoreOrder, ProjectionAndStandInCorePlaceAlike) {
    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    if (node.isEmpty())
        GTEST_SKIP() << "node is not installed";
    QTemporaryDir data;
    CoreClientOptions options;
    options.tokenStore = std::make_shared<NoTokens>();
    options.environment = Environment{{QStringLiteral("HOME"), data.path()}};
    auto client = std::make_shared<CoreClient>(node, localCorePath(QStringLiteral("core.cjs")),
                                               data.filePath(QStringLiteral("core")), options);

    Defaults defaults(data.filePath(QStringLiteral("defaults.json")));
    AppModelSettings settings;
    settings.defaults = &defaults;
    settings.workspace = QStringLiteral("test");
    settings.changeDebounce = std::chrono::hours(1);
    settings.workSummaryDelay = std::chrono::hours(1);
    settings.periodicRefresh = std::chrono::hours(1);
    settings.teamRefreshDelay = std::chrono::hours(1);
    AppModel model(client, nullptr, settings);

    const QJsonObject project{{"name", "Order"}, {"timezone", "UTC"}};
    await(client->call(QStringLiteral("project.create"), project));
    await(model.refresh());
    ASSERT_FALSE(model.errorMessage()) << model.errorMessage()->toStdString();
    ASSERT_FALSE(model.snapshot().collections.isEmpty());
    const QString collection = model.snapshot().collections.first().id;
    const auto entry = [&](const QString &id) { return *entryWithID(model.outlineEntries(), id); };

    // Everything is queued at once, so the projection alone decides what the outline shows meanwhile.
    const QString a = model.insertOutlineEntry(collection, "backlog", std::nullopt, false);
    const QString b = model.insertOutlineEntry(collection, "backlog", std::nullopt, false);
    const QString c = model.insertOutlineEntry(collection, "roadmap", std::nullopt, false);
    const QString a1 = model.insertOutlineEntry(collection, "backlog", entry(a), true);
    const QString a2 = model.insertOutlineEntry(collection, "backlog", entry(a), true);
    const QString a3 = model.insertOutlineEntry(collection, "backlog", entry(a1), false); // between a1 and a2
    const QString d = model.insertOutlineEntry(collection, "backlog", entry(a), false);   // between a and b
    model.enqueueOutline(OutlineChange::Move{c, std::nullopt, a, "roadmap"});
    model.nestOutlineEntry(entry(b), false);          // b under d, the previous backlog sibling
    model.moveBy(entry(a2), -1);                      // a2 before a3
    model.nestOutlineEntry(entry(a3), true);          // a3 out of a, after it
    model.batchOutline({entry(a1), entry(d)}, "move", // a1 and d (with b) into c's pane, before a
                       {{"parentId", QJsonValue::Null}, {"beforeId", a}, {"placement", "roadmap"}});
    model.insertOutlineEntry(collection, "backlog", entry(b), true);
    model.entryAction("entry.trash", entry(a2));
    model.enqueueOutline(OutlineChange::Rename{a, "Untitled entry", "Renamed"});
    const QList<Entry> projected = model.outlineEntries();
    ASSERT_EQ(projected.size(), 8);

    ASSERT_TRUE(spinUntil([&] { return !model.outlineWriterRunning(); }, std::chrono::seconds(30)));
    ASSERT_FALSE(model.outlineWriteError()) << model.outlineWriteError()->toStdString();
    await(model.refresh());
    ASSERT_TRUE(model.outlineChanges().isEmpty());

    QList<Entry> stored;
    for (const Entry &candidate : model.snapshot().entries) {
        if (candidate.collectionId == collection)
            stored.append(candidate);
    }
    EXPECT_EQ(layout(stored), layout(projected));
    EXPECT_EQ(group(stored, std::nullopt, collection), group(projected, std::nullopt, collection));
    EXPECT_EQ(entryWithID(stored, a)->title, "Renamed");
    model.stop();
}
