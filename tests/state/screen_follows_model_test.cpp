// A screen kept on screen because its record's identity did not change still shows the record's current
// values: it reads them from the model when the sidebar's lists change.
#include "app_model_fixture.h"

#include "collections/collection_view.h"
#include "shell/detail_view.h"

#include <gtest/gtest.h>

#include <QLabel>

using namespace kelm;
using namespace kelm::test;

namespace {

TEST(ScreenFollowsModelTest, OpenCollectionScreenShowsTheCollectionAsTheLatestSnapshotHasIt) {
    struct Case {
        const char *name;
        qsizetype renamed; // which collection the snapshot renames
        QString shown;
    };
    const Case cases[] = {
        {"the shown collection renamed", 0, "Launch plans"},
        {"another collection renamed", 1, "Alpha collection 0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AppModelFixture fixture;
        const ProjectJson alpha("Alpha");
        fixture.serve(alpha.snapshot());
        AppModel &app = fixture.make();
        await(app.refresh());
        CollectionView view(app, app.snapshot().collections.first(), false, collectionOutlines(app));
        const QLabel *name = view.findChild<QLabel *>(QStringLiteral("collectionName"));
        ASSERT_TRUE(name);
        ASSERT_EQ(name->text(), "Alpha collection 0");

        SnapshotJson renamed = alpha.snapshot();
        QJsonObject collection = renamed.collections.at(c.renamed).toObject();
        collection.insert("name", "Launch plans");
        collection.insert("revision", 2);
        renamed.collections.replace(c.renamed, collection);
        fixture.serve(renamed);
        await(app.refresh());

        EXPECT_EQ(name->text(), c.shown);
        EXPECT_EQ(view.collection().name, c.shown) << "the record it acts with, too";
        EXPECT_EQ(view.collection().id, alpha.collections.first());
    }
}

} // namespace
