// A core that dies or cannot start, over the real stand-in core: the application says what is true once, in
// words a person reads, and loses nothing that was typed.
#include "core/core_messages.h"
#include "platform/detached_task.h"
#include "real_core_fixture.h"
#include "shell/app_delegate.h"
#include "shell/application.h"
#include "state/detail_route.h"
#include "state/outline_editor.h"
#include "team/model/team_model.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <csignal>

namespace kelm {
namespace {

using namespace std::chrono_literals;

// Codes a person cannot read: a status or signal number in brackets, the system's error names, the call
// that failed.
const QRegularExpression coreEndRawCode(QStringLiteral("\\(\\d+\\)|\\bE[A-Z]{3,}\\b|\\bopen '|\\bwrite '"));

// A core that cannot open the workspace: the window says why in place of the workspace, by cause, once, and
// never as if the workspace were empty.
TEST(CoreEnd, ACoreThatCannotStartSaysWhyInPlaceOfTheWorkspace) {
    const QString node = test::nodeProgram();
    ASSERT_FALSE(node.isEmpty()) << "node is not installed; the stand-in core needs it";
    QTemporaryDir scratch;
    const QString brokenRuntime = scratch.filePath(QStringLiteral("node"));
    {
        QFile script(brokenRuntime);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\necho 'node: broken runtime' >&2\nexit 127\n");
        script.close();
        ASSERT_TRUE(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    // A file stands where the data folder's parent should be: nobody, root included, can make the folder.
    const QString taken = scratch.filePath(QStringLiteral("taken"));
    {
        QFile file(taken);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const QString unwritable = taken + QStringLiteral("/kelm");

    const struct {
        const char *name;
        QString runtime;
        QString data;
        QRegularExpression says;
    } cases[] = {
        {"the runtime cannot start", brokenRuntime, scratch.filePath(QStringLiteral("data")),
         QRegularExpression(QStringLiteral("runtime \\(Helpers/node\\) could not start.*Reinstall Kelm"))},
        {"the data folder cannot be made", node, unwritable,
         QRegularExpression(QStringLiteral("data folder ") + QRegularExpression::escape(unwritable) +
                            QStringLiteral(" cannot be made.*Move that file away"))},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir config;
        Defaults defaults(config.filePath(QStringLiteral("defaults.json")));
        AppModelSettings settings;
        settings.defaults = &defaults;
        settings.workspace = QStringLiteral("normal");
        auto client =
            std::make_shared<CoreClient>(c.runtime, test::localCorePath(QStringLiteral("core.cjs")), c.data);
        AppModel app(client, nullptr, settings);
        EXPECT_TRUE(app.coreStarting());
        test::await(app.start());
        ASSERT_TRUE(test::spinUntil([&] { return app.coreFailure().has_value(); }));
        EXPECT_FALSE(app.coreStarting()) << "the sidebar would still read the core as starting";

        const DetailRoute route = routeDetail(DetailRouteInput::from(app, app.team().members().isEmpty()));
        EXPECT_EQ(int(route.screen), int(DetailScreen::WorkspaceUnavailable))
            << "the window shows another screen over a workspace nobody could read, such as the first-run "
               "screen; screen "
            << int(route.screen);
        EXPECT_TRUE(route.failure.contains(c.says)) << route.failure.toStdString();
        EXPECT_FALSE(route.failure.contains(coreEndRawCode)) << route.failure.toStdString();
        EXPECT_EQ(app.errorMessage(), std::nullopt) << "said a second time in an alert";
        app.stop();
    }
}

} // namespace
} // namespace kelm
