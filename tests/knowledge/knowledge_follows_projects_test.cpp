// Company Docs follows the projects as they change while it is shown, over the real core: a deleted
// project's library leaves the space picker at once and a new document goes into the space then shown,
// and a renamed project's library is listed and shown under the new name.
#include "knowledge/knowledge_model.h"
#include "knowledge/views/knowledge_library_view.h"
#include "real_core_fixture.h"
#include "state/project_management.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QJsonObject>

namespace kelm {
namespace {

using namespace test;

QStringList pickerTexts(const KnowledgeLibraryView &view) {
    QStringList texts;
    for (int i = 0; i < view.spacePicker()->count(); ++i)
        texts.append(view.spacePicker()->itemText(i).trimmed());
    return texts;
}

std::optional<Project> projectNamed(const AppModel &app, const QString &name) {
    for (const Project &project : app.snapshot().projects)
        if (project.name == name)
            return project;
    return std::nullopt;
}

std::optional<QString> projectLibrary(const KnowledgeModel &model, const QString &projectID) {
    for (const KnowledgeSpace &space : model.spaces())
        if (space.scope == QLatin1String("project") && space.projectId == projectID)
            return space.id;
    return std::nullopt;
}

TEST(KnowledgeFollowsProjects, ADeletedProjectsLibraryGoesAtOnceAndARenamedOneTakesTheNewName) {
    const QString node = nodeProgram();
    ASSERT_FALSE(node.isEmpty()) << "the stand-in core needs node";
    RealCore core(node);
    AppModel app(core.client, nullptr, core.appSettings());
    await(app.start());
    ASSERT_EQ(app.errorMessage(), std::nullopt);
    createWebsiteProject(app, *core.client);
    await(core.client->call(QStringLiteral("project.create"),
                            QJsonObject{{"name", "Tablet App"}, {"timezone", "Europe/Berlin"}}));
    await(app.refresh());
    const std::optional<Project> website = projectNamed(app, QStringLiteral("Website"));
    const std::optional<Project> tablet = projectNamed(app, QStringLiteral("Tablet App"));
    ASSERT_TRUE(website && tablet);

    KnowledgeModel &model = app.knowledge();
    KnowledgeLibraryView view(model, std::nullopt, false);
    view.resize(1085, 700);
    view.show();
    ASSERT_TRUE(spinUntil([&] { return projectLibrary(model, website->id) && !model.loading(); }));
    model.setSpaceID(projectLibrary(model, website->id));
    ASSERT_TRUE(spinUntil([&] { return view.spacePicker()->currentText().trimmed() == "Website"; }));

    // Deleted as a person does from Organization, with Company Docs on screen.
    await(core.client->call(QStringLiteral("project.deletion"), QJsonObject{{"projectId", website->id}}));
    await(deleteProject(app, *website, QStringLiteral("Website")));
    ASSERT_TRUE(spinUntil([&] { return !pickerTexts(view).contains("Website") && model.space(); }))
        << "the picker still lists " << pickerTexts(view).join(", ").toStdString();
    EXPECT_NE(model.spaceID(), std::nullopt);
    EXPECT_NE(view.spacePicker()->currentText().trimmed(), "Website");
    await(model.save(KnowledgeDraft::newDocument(*model.spaceID(), QStringLiteral("After the delete"),
                                                 QStringLiteral("Filed where the picker shows."))));
    ASSERT_TRUE(model.selected());
    EXPECT_EQ(model.selected()->spaceId, *model.spaceID());

    // Renamed elsewhere while its library is shown: the section and the space both take the new name.
    model.setSpaceID(projectLibrary(model, tablet->id));
    ASSERT_TRUE(spinUntil([&] { return view.spacePicker()->currentText().trimmed() == "Tablet App"; }));
    await(core.client->call(QStringLiteral("project.rename"),
                            QJsonObject{{"id", tablet->id},
                                        {"expectedRevision", tablet->revision.value_or(1)},
                                        {"name", "Tablet"}}));
    ASSERT_TRUE(spinUntil([&] { return view.spacePicker()->currentText().trimmed() == "Tablet"; }))
        << "the picker shows " << view.spacePicker()->currentText().toStdString();
    EXPECT_FALSE(pickerTexts(view).contains("Tablet App")) << pickerTexts(view).join(", ").toStdString();
    ASSERT_TRUE(model.space());
    EXPECT_EQ(model.space()->name, "Tablet");
}

} // namespace
} // namespace kelm
