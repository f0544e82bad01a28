// Texts laid out at the width they get: the Team overview's subtitle stays on one line beside its filter
// when there is room, and the delete sheet is as tall as its content at its own width, with no blank band
// under its title.
#include "app_model_fixture.h"
#include "projects/organization_team_view.h"
#include "projects/project_action_sheet.h"

#include <QJsonDocument>
#include <QLabel>
#include <QLayout>

#include <gtest/gtest.h>

using namespace kelm;
using namespace kelm::test;

namespace {

class HeaderAndSheetGeometryTest : public ::testing::Test, public AppModelFixture {
protected:
    // Starts the model on a single project, "Web" with id "a". The reply is registered before the
    // refresh that needs it, and it reads the snapshot member at each request, so a test that
    // changes snapshot and refreshes again gets the new state.
    AppModel &started() {
        snapshot.projectId = "a";
        snapshot.projects = {projectJson("a", "Web")};
        core->on("system.snapshot", [this](const QJsonObject &) {
            return FakeReply::ok(QJsonDocument(snapshot.object()).toJson(QJsonDocument::Compact));
        });
        AppModel &app = make();
        await(app.refresh());
        return app;
    }

    SnapshotJson snapshot;
};

// Matches the exact text, at any depth. A label counts as visible only once its window is shown,
// so call this after show(); it returns null when nothing fits.
QLabel *labelWithText(const QWidget &parent, const QString &text) {
    for (QLabel *label : parent.findChildren<QLabel *>())
        if (label->text() == text && label->isVisible())
            return label;
    return nullptr;
}

// Judges by the label's height, not its text: 20 px at a spacing of 17 rounds to 1 line, 34 px to
// 2.
int lineCount(const QLabel &label) {
    return qRound(double(label.height()) / label.fontMetrics().lineSpacing());
}

TEST_F(HeaderAndSheetGeometryTest, TheTeamSubtitleKeepsToOneLineWithRoomBesideIt) {
    AppModel &app = started();
    for (const std::optional<QString> &project : {std::optional<QString>(), std::optional<QString>("a")}) {
        SCOPED_TRACE(project.value_or("all projects").toStdString());
        OrganizationTeamView view(app, app.team(), project);
        view.resize(1000, 600);
        view.show();
        ASSERT_TRUE(spinUntil([&] { return view.isVisible(); }));
        // Lays the view out now instead of waiting for a posted layout request, so the sizes read
        // below are current.
        view.layout()->activate();
        QLabel *subtitle = labelWithText(view, "See who is working and who needs your input.");
        ASSERT_NE(subtitle, nullptr);
        EXPECT_EQ(lineCount(*subtitle), 1) << "the subtitle is " << subtitle->width() << " px wide";
        // A label one line high could still cut its text off, so the width must hold all of it
        // too.
        EXPECT_GE(subtitle->width(), subtitle->fontMetrics().horizontalAdvance(subtitle->text()));
    }
}

TEST_F(HeaderAndSheetGeometryTest, TheDeleteSheetIsAsTallAsItsContentAtItsWidth) {
    AppModel &app = started();
    // Set before the sheet is made, so the answer is there whenever the sheet asks; the spin below
    // waits for the preview.
    core->reply("project.deletion",
                FakeReply::ok(R"({"project":{"id":"a","name":"Web","timezone":"UTC","createdAt":"x",)"
                              R"("revision":1},"counts":{"collections":3,"entries":12,"tasks":2,)"
                              R"("conversations":4,"members":2,"schedules":1}})"));
    ProjectActionSheet sheet(app, ProjectAction{app.snapshot().projects[0], true});
    sheet.show();
    ASSERT_TRUE(spinUntil([&] { return sheet.preview().has_value(); }));
    sheet.layout()->activate();
    QLabel *title = labelWithText(sheet, "Delete Web?");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->height(), title->heightForWidth(title->width())) << "no blank band under the title";
    // Measured at the width the sheet really has, since wrapped text needs a different height at
    // another width.
    EXPECT_EQ(sheet.height(), sheet.layout()->totalHeightForWidth(sheet.width()))
        << "the sheet fits its content at its own width";
}

} // namespace
