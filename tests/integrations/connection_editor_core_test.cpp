// The connection editor's configure and reload paths over the real client and the stand-in core.
#include "integrations/connection_editor_sheet.h"

#include "real_core_fixture.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QPushButton>

namespace kelm {
namespace {

using namespace test;

// Drives the connection editor against a real client and core process, so revisions and refusals
// come from the core's replies. Each test builds an EditorCore, which starts the model, creates a
// project and one connection, and refreshes so that the snapshot lists it. Editors are opened on a
// copy taken from that snapshot, and changes from elsewhere are made by calling the client
// directly. Saves and reloads are asynchronous, so every check waits until saving() is false.
std::optional<Credential> listed(const AppModel &app, const QString &id) {
    for (const Credential &credential : app.snapshot().credentials) {
        if (credential.id == id)
            return credential;
    }
    return std::nullopt;
}

struct EditorCore {
    // The order matters: the model must be started before the project is made through it, and the
    // last refresh brings the new connection into the snapshot, where listed() looks for it.
    explicit EditorCore(const QString &node)
        : real(node)
        , app(real.client, nullptr, real.appSettings()) {
        await(app.start());
        createWebsiteProject(app, *real.client);
        id = call("credential.create", {{"name", "Laptop"},
                                        {"access", QJsonObject{{"mode", "all"}}},
                                        {"capabilities", QJsonArray{"project.read"}}})
                 .value("id")
                 .toString();
        await(app.refresh());
    }

    QJsonObject call(const QString &method, const QJsonObject &params) {
        return QJsonDocument::fromJson(await(real.client->call(method, params))).object();
    }

    // Declared before the model because the model is built from its client and settings, and
    // destroyed after it.
    RealCore real;
    AppModel app;
    QString id;
};

TEST(ConnectionEditorCore, ConfigureSavesTheChoicesAtTheRevisionShown) {
    KELM_NODE_OR_SKIP(node);
    EditorCore core(node);
    const std::optional<Credential> shown = listed(core.app, core.id);
    ASSERT_TRUE(shown);
    const QString projectID = core.app.snapshot().projectId.value_or(QString());
    ConnectionEditorSheet editor(core.app, shown, std::nullopt, core.app.snapshot().capabilityDefinitions);
    editor.show();
    editor.setAccess(ProjectAccessSelection{ProjectAccessMode::Selected, {projectID}});
    editor.setCapabilities(
        CapabilitySelection{{QStringLiteral("project.read"), QStringLiteral("work.execute")}});
    editor.save();
    ASSERT_TRUE(spinUntil([&] { return !editor.saving(); }));
    EXPECT_EQ(editor.error(), std::nullopt);
    EXPECT_EQ(editor.result(), QDialog::Accepted);
    // Nothing refreshes the model here, so the save itself has to leave the new revision in the
    // snapshot.
    const std::optional<Credential> saved = listed(core.app, core.id);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->revision, shown->revision + 1);
    EXPECT_EQ(saved->accessMode, ProjectAccessMode::Selected);
    EXPECT_EQ(saved->projectIds, QStringList{projectID});
    EXPECT_TRUE(saved->capabilities.contains(QStringLiteral("work.execute")));
    core.real.client->stop();
}

TEST(ConnectionEditorCore, AStaleSaveOffersReloadWhichTakesTheNewerConnection) {
    KELM_NODE_OR_SKIP(node);
    EditorCore core(node);
    const std::optional<Credential> shown = listed(core.app, core.id);
    ASSERT_TRUE(shown);
    ConnectionEditorSheet editor(core.app, shown, std::nullopt, core.app.snapshot().capabilityDefinitions);
    editor.show();
    // The button exists from the start and is only hidden, so it can be looked up before any save
    // has failed.
    auto *reload = editor.findChild<QPushButton *>(QStringLiteral("connectionReload"));
    ASSERT_TRUE(reload);
    EXPECT_FALSE(reload->isVisibleTo(&editor));

    // Changed elsewhere while the sheet was open: the save is refused and the choices stay.
    core.call("credential.configure", {{"id", core.id},
                                       {"expectedRevision", shown->revision},
                                       {"access", QJsonObject{{"mode", "all"}}},
                                       {"capabilities", QJsonArray{"project.read", "work.execute"}}});
    // The editor still holds the revision it was opened with. If that was 1, the call above moved
    // the core to 2, and this save is refused for expecting 1.
    editor.setCapabilities(CapabilitySelection{{QStringLiteral("project.read")}});
    editor.save();
    ASSERT_TRUE(spinUntil([&] { return !editor.saving(); }));
    ASSERT_TRUE(editor.error());
    EXPECT_TRUE(editor.error()->contains(QStringLiteral("changed elsewhere")))
        << editor.error()->toStdString();
    EXPECT_TRUE(editor.isVisible());
    EXPECT_TRUE(reload->isVisibleTo(&editor));

    reload->click();
    ASSERT_TRUE(spinUntil([&] { return !editor.saving(); }));
    EXPECT_EQ(editor.error(), std::nullopt);
    ASSERT_TRUE(editor.credential());
    // The refused save must not count: only the outside change raised the revision, by exactly
    // one.
    EXPECT_EQ(editor.credential()->revision, shown->revision + 1);
    // The editor's own choice was project.read alone, so work.execute can only have come from the
    // reloaded connection.
    EXPECT_TRUE(editor.capabilities().selected.contains(QStringLiteral("work.execute")));
    editor.save();
    ASSERT_TRUE(spinUntil([&] { return !editor.saving(); }));
    EXPECT_EQ(editor.error(), std::nullopt) << "a save after the reload goes through";

    // Revoked meanwhile: the reload says so.
    ConnectionEditorSheet later(core.app, listed(core.app, core.id), std::nullopt,
                                core.app.snapshot().capabilityDefinitions);
    // The second editor was built from the listing before this call, so it doesn't know of the
    // revocation when it saves.
    core.call("credential.revoke", {{"id", core.id}});
    later.save();
    ASSERT_TRUE(spinUntil([&] { return !later.saving(); }));
    ASSERT_TRUE(later.error());
    // The failed save already left an error, and the reload has to replace it with the message
    // about the revocation.
    later.reload();
    ASSERT_TRUE(spinUntil([&] { return !later.saving(); }));
    EXPECT_EQ(later.error(), QStringLiteral("This connection has been revoked. Create a new connection."));
    core.real.client->stop();
}

} // namespace
} // namespace kelm
