// An outline pane against the stand-in core through the real client: what the owner does in the view is
// what the core keeps.
#include "core/core_client.h"
#include "model/json_decoder.h"
#include "model/snapshot.h"
#include "outline/outline_tree.h"
#include "outline/views/entry_title_field.h"
#include "outline/views/keyboard_outline.h"
#include "outline/views/native_outline.h"
#include "outline/views/outline_tree_model.h"
#include "platform/defaults.h"
#include "state/app_model.h"
#include "test_support.h"

#include <QApplication>
#include <QClipboard>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "real_core_fixture.h"

#include <gtest/gtest.h>

using namespace kelm;
using namespace kelm::test;
using namespace std::chrono_literals;

namespace {

// "title(child title ...)" for the rows under `parent`, as the pane's model holds them.
QString shownTree(const QAbstractItemModel *model, const QModelIndex &parent = {}) {
    QStringList parts;
    for (int row = 0; row < model->rowCount(parent); ++row) {
        const QModelIndex index = model->index(row, 0, parent);
        QString text = index.data().toString();
        if (model->rowCount(index) > 0)
            text += QLatin1Char('(') + shownTree(model, index) + QLatin1Char(')');
        parts.append(text);
    }
    return parts.join(QLatin1Char(' '));
}

QString storedTree(const OutlineTree &tree, const QStringList &ids) {
    QStringList parts;
    for (const QString &id : ids) {
        QString text = tree.item(id)->entry->title;
        const QStringList children = tree.childIDs(id);
        if (!children.isEmpty())
            text += QLatin1Char('(') + storedTree(tree, children) + QLatin1Char(')');
        parts.append(text);
    }
    return parts.join(QLatin1Char(' '));
}

// A project "Launch" made over the real stand-in core, with its first collection's backlog in an outline
// pane that is shown and active.
struct LaunchOutline {
    RealCore real;
    AppModelSettings settings;
    AppModel app;
    QString projectID;
    QString collectionID;
    std::unique_ptr<NativeOutline> pane;

    explicit LaunchOutline(const QString &node)
        : real(node)
        , settings(real.appSettings())
        , app(real.client, nullptr, settings) {}
    // The pane goes first, and the core is stopped whether the test passed or not.
    ~LaunchOutline() {
        pane.reset();
        app.stop();
    }

    void open() {
        await(app.start());
        const QByteArray created =
            await(real.client->call("project.create", QJsonObject{{"name", "Launch"}, {"timezone", "UTC"}}));
        projectID = QJsonDocument::fromJson(created).object().value("id").toString();
        ASSERT_TRUE(spinUntil([&] { return app.snapshot().projectId == projectID; }, 10s))
            << "the new project never became the shown one";
        ASSERT_FALSE(app.snapshot().collections.isEmpty());
        collectionID = app.snapshot().collections.first().id;
        pane = std::make_unique<NativeOutline>(app, collectionID, QStringLiteral("backlog"));
        pane->resize(760, 420);
        pane->show();
        pane->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(pane.get()));
    }
};

} // namespace

TEST(NativeOutlineCoreTest, WhatTheViewShowsIsWhatAFreshSnapshotHolds) {
    KELM_NODE_OR_SKIP(node);
    LaunchOutline launch(node);
    ASSERT_NO_FATAL_FAILURE(launch.open());
    const std::shared_ptr<CoreClient> &client = launch.real.client;
    AppModel &app = launch.app;
    const QString &projectID = launch.projectID;
    const QString &collectionID = launch.collectionID;
    NativeOutline *pane = launch.pane.get();
    const auto flush = [] {
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    };
    const auto field = [&] {
        EntryTitleField *open = pane->editingField();
        EXPECT_TRUE(open);
        return open;
    };

    // Three entries typed with Return; Tab puts the last under the one before it.
    pane->perform("append");
    flush();
    QTest::keyClicks(field(), "One");
    QTest::keyClick(field(), Qt::Key_Return);
    flush();
    QTest::keyClicks(field(), "Two");
    QTest::keyClick(field(), Qt::Key_Return);
    flush();
    QTest::keyClicks(field(), "Three");
    const QString three = field()->entryID();
    QTest::keyClick(field(), Qt::Key_Tab);
    flush();
    EXPECT_EQ(shownTree(pane->treeModel()), "One Two(Three)");

    // The owner leaves the title; Three is dragged onto One; Two is trashed from the keyboard.
    pane->view()->setFocus();
    flush();
    ASSERT_FALSE(pane->editingField());
    const QString one = pane->treeModel()->index(0, 0).data(OutlineTreeModel::EntryIDRole).toString();
    const QString two = pane->treeModel()->index(1, 0).data(OutlineTreeModel::EntryIDRole).toString();
    std::unique_ptr<QMimeData> dragged(OutlineTreeModel::entryDragData({three}));
    const QModelIndex oneIndex = pane->treeModel()->index(0, 0);
    ASSERT_TRUE(pane->treeModel()->canDropMimeData(dragged.get(), Qt::MoveAction, -1, 0, oneIndex));
    ASSERT_TRUE(pane->treeModel()->dropMimeData(dragged.get(), Qt::MoveAction, -1, 0, oneIndex));
    EXPECT_EQ(shownTree(pane->treeModel()), "One(Three) Two");
    app.setSelectedEntryID(two);
    flush();
    pane->view()->setFocus();
    QTest::keyClick(pane->view(), Qt::Key_Delete);
    flush();
    EXPECT_EQ(shownTree(pane->treeModel()), "One(Three)");
    EXPECT_EQ(app.selectedEntryID(), one) << "the row above (One, collapsed over Three) takes the selection";

    ASSERT_TRUE(
        spinUntil([&] { return !app.outlineWriterRunning() && app.outlineChanges().isEmpty(); }, 20s));
    ASSERT_EQ(app.outlineWriteError(), std::nullopt) << app.outlineWriteError()->toStdString();

    // A snapshot fetched afresh from the core, not the model's.
    const QByteArray bytes = await(
        client->call("system.snapshot", QJsonObject{{"projectId", projectID}, {"includeRunDetails", false}}));
    const Snapshot stored = decodeRecord<Snapshot>(bytes);
    QList<Entry> live;
    for (const Entry &entry : stored.entries) {
        if (entry.collectionId == collectionID && !entry.deletedAt)
            live.append(entry);
    }
    const OutlineTree tree = buildOutlineTree(live, QStringLiteral("backlog"), false);
    EXPECT_EQ(storedTree(tree, tree.rootIDs()), "One(Three)");
    flush();
    EXPECT_EQ(shownTree(pane->treeModel()), storedTree(tree, tree.rootIDs()));
    const auto trashed = std::find_if(stored.entries.cbegin(), stored.entries.cend(),
                                      [&](const Entry &entry) { return entry.id == two; });
    ASSERT_NE(trashed, stored.entries.cend());
    EXPECT_TRUE(trashed->deletedAt);
    EXPECT_EQ(one, tree.rootIDs().value(0));
}

// A title longer than the core takes: pasted into the field, it stops at the limit and is written; a
// longer rename queued all the same is refused, and the owner's shortened title replaces it, so Retry
// writes that one and frees the queue.
TEST(NativeOutlineCoreTest, ATitleIsHeldToTheCoresLimitAndARefusedOneIsCorrectedInPlace) {
    KELM_NODE_OR_SKIP(node);
    LaunchOutline launch(node);
    ASSERT_NO_FATAL_FAILURE(launch.open());
    const std::shared_ptr<CoreClient> &client = launch.real.client;
    AppModel &app = launch.app;
    const QString &projectID = launch.projectID;
    NativeOutline *pane = launch.pane.get();
    const auto flush = [] {
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    };
    const auto settled = [&] {
        return spinUntil([&] { return !app.outlineWriterRunning() && app.outlineChanges().isEmpty(); }, 20s);
    };
    const auto storedTitle = [&](const QString &id) {
        const QByteArray bytes = await(client->call(
            "system.snapshot", QJsonObject{{"projectId", projectID}, {"includeRunDetails", false}}));
        for (const Entry &entry : decodeRecord<Snapshot>(bytes).entries) {
            if (entry.id == id)
                return entry.title;
        }
        return QStringLiteral("(no such entry)");
    };

    pane->perform("append");
    flush();
    ASSERT_TRUE(pane->editingField());
    const QString id = pane->editingField()->entryID();
    // 2,100 characters, the last hundred of them emoji of two UTF-16 units each.
    const QString pasted = QString(2000, QLatin1Char('x')) + QString::fromUtf8("\U0001F600").repeated(100);
    QGuiApplication::clipboard()->setText(pasted);
    pane->editingField()->selectAll();
    pane->editingField()->pasteFrom(QClipboard::Clipboard); // what Ctrl+V and the menu's Paste run
    EXPECT_EQ(pane->editingField()->text(), QString(2000, QLatin1Char('x')))
        << "the field took " << pane->editingField()->text().size() << " UTF-16 units";
    // Where the cursor stands, the limit leaves room for nothing more.
    QTest::keyClicks(pane->editingField(), "yz");
    EXPECT_EQ(pane->editingField()->text().size(), 2000);
    pane->view()->setFocus();
    flush();
    ASSERT_TRUE(settled());
    ASSERT_EQ(app.outlineWriteError(), std::nullopt) << app.outlineWriteError()->toStdString();
    EXPECT_EQ(storedTitle(id), QString(2000, QLatin1Char('x')));

    // A rename the field would not let through, queued as from elsewhere: the core refuses it.
    app.enqueueOutline(OutlineChange::Rename{id, QString(2000, QLatin1Char('x')), pasted});
    ASSERT_TRUE(spinUntil([&] { return !app.outlineWriterRunning() && app.outlineWriteError(); }, 20s));
    EXPECT_EQ(*app.outlineWriteError(), "A title can be at most 2,000 characters; this one has 2,100. "
                                        "Shorten it and try again.");
    pane->beginEditing(id, true);
    flush();
    ASSERT_TRUE(pane->editingField());
    QTest::keyClicks(pane->editingField(), "Launch checklist");
    pane->view()->setFocus();
    flush();
    app.retryOutlineChanges();
    ASSERT_TRUE(settled()) << "the queue still holds " << app.outlineChanges().size() << " changes";
    ASSERT_EQ(app.outlineWriteError(), std::nullopt) << app.outlineWriteError()->toStdString();
    EXPECT_EQ(storedTitle(id), "Launch checklist");
}
