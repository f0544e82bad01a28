/*
 * Checks how the environment, the bundle's info and the home folder together decide the data
 * folder, the label and the window title. The first test works on made-up paths alone. The second
 * needs real folders, because the choice also depends on which of them already holds a workspace,
 * and it asks the core's own storage module in a node process for the same answer. Both sides must
 * be given the same home, environment and working folder, or the comparison means nothing.
 */
#include "core/core_child_environment.h"
#include "core/development_context.h"
#include "model/development_title.h"

#include "core_client_fixture.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using kelm::DevelopmentContext;
using kelm::Environment;

namespace {

// The last two members are the expected answers. An empty one means that the settings name no data
// folder or no label, not that the case is left unchecked.
struct Case {
    const char *name;
    Environment environment;
    QJsonObject info;
    std::optional<QString> dataDirectory;
    std::optional<QString> label;
};

// The accepted form is twelve characters with lower-case letters. The table below also tries it in
// capitals and one character short, and both are ignored.
const QString kId = QStringLiteral("0123456789ab");
// The folder derived from the id when the home folder is /home/a and neither XDG_DATA_HOME nor
// KELM_DEV_ROOT is set.
const QString kDerived = QStringLiteral("/home/a/.local/share/Corvanta Kelm Dev/worktrees/0123456789ab");

QJsonObject workspaceInfo(const QString &id = kId) {
    return {{QStringLiteral("KelmDevelopmentWorkspaceID"), id},
            {QStringLiteral("KelmDevelopmentLabel"), QStringLiteral("feature")}};
}

} // namespace

TEST(DevelopmentContextTest, ResolvesEveryCombinationOfSettings) {
    // KELM_DATA_DIR is taken as it stands. Otherwise a valid id gives worktrees/<id>, placed
    // directly under KELM_DEV_ROOT, or under the application's development folder in XDG_DATA_HOME
    // or the home folder. The bundle's label goes with that derived folder: it is lost when the id
    // is ignored or the data folder lies elsewhere. KELM_DEV_LABEL needs neither and wins over the
    // bundle's label.
    const Case cases[] = {
        {"nothing set", {}, {}, std::nullopt, std::nullopt},
        {"workspace id in the bundle", {}, workspaceInfo(), kDerived, QStringLiteral("feature")},
        {"dev root overrides the home folder",
         {{QStringLiteral("KELM_DEV_ROOT"), QStringLiteral("/tmp/dev")}},
         workspaceInfo(),
         QStringLiteral("/tmp/dev/worktrees/0123456789ab"),
         QStringLiteral("feature")},
        {"data dir elsewhere suppresses the bundle label",
         {{QStringLiteral("KELM_DATA_DIR"), QStringLiteral("/tmp/other")}},
         workspaceInfo(),
         QStringLiteral("/tmp/other"),
         std::nullopt},
        {"environment label wins",
         {{QStringLiteral("KELM_DEV_LABEL"), QStringLiteral("env-label")}},
         workspaceInfo(),
         kDerived,
         QStringLiteral("env-label")},
        {"upper-case id is ignored",
         {},
         workspaceInfo(QStringLiteral("0123456789AB")),
         std::nullopt,
         std::nullopt},
        {"eleven-character id is ignored",
         {},
         workspaceInfo(QStringLiteral("0123456789a")),
         std::nullopt,
         std::nullopt},
        {"label alone",
         {{QStringLiteral("KELM_DEV_LABEL"), QStringLiteral("solo")}},
         {},
         std::nullopt,
         QStringLiteral("solo")},
        {"XDG data home is the base",
         {{QStringLiteral("XDG_DATA_HOME"), QStringLiteral("/data")}},
         workspaceInfo(),
         QStringLiteral("/data/Corvanta Kelm Dev/worktrees/0123456789ab"),
         QStringLiteral("feature")},
        {"non-text bundle label counts as absent",
         {},
         {{QStringLiteral("KelmDevelopmentWorkspaceID"), kId}, {QStringLiteral("KelmDevelopmentLabel"), 7}},
         kDerived,
         std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The home folder is passed in, so the expected paths do not depend on who runs the test.
        const auto context = DevelopmentContext::resolve(c.environment, c.info, QStringLiteral("/home/a"));
        EXPECT_EQ(context.dataDirectory, c.dataDirectory);
        EXPECT_EQ(context.label, c.label);
        // Without a data folder the suffix is the caller's own fallback. Two different fallbacks
        // show that the argument is returned and not a fixed word.
        EXPECT_EQ(context.workspaceSuffix(QStringLiteral("normal")), c.dataDirectory.value_or("normal"));
        EXPECT_EQ(context.workspaceSuffix(QStringLiteral("default")), c.dataDirectory.value_or("default"));
        EXPECT_EQ(developmentWindowTitle(context),
                  c.label ? QStringLiteral("Corvanta Kelm \u2014 Dev \u00b7 ") + *c.label
                          : QStringLiteral("Corvanta Kelm"));
    }
}

// The folder an agent is told is the one a core started with the application's environment keeps: the
// C++ answer for each case is checked against the core's own choice.
TEST(DevelopmentContextTest, CoreDataDirectoryIsTheCoresOwnChoice) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString home = root.filePath(QStringLiteral("home"));
    const QString xdg = root.filePath(QStringLiteral("xdg"));
    const QString standard = home + QStringLiteral("/.local/share/corvanta-kelm");
    const QString chosen = xdg + QStringLiteral("/corvanta-kelm");
    // Says which folders hold a workspace file before the case runs: none, the standard one with a
    // workspace or just a journal, or both.
    enum Kept { Nowhere, InStandard, InStandardJournal, InBoth };
    // An absolute XDG_DATA_HOME moves the folder, unless only the standard folder holds a
    // workspace; then that one stays in use so the work in it is still found. When both hold one,
    // the chosen folder wins. A given data folder comes before all this. A relative one starts at
    // the working folder and is tidied, so rel/../given becomes given below it, and a blank one
    // counts as not set.
    const struct {
        const char *name;
        Environment environment;
        QJsonObject info;
        Kept kept;
        QString folder;
    } cases[] = {
        {"nothing set", {}, {}, Nowhere, standard},
        {"absolute data home", {{QStringLiteral("XDG_DATA_HOME"), xdg}}, {}, Nowhere, chosen},
        {"data home with a trailing slash",
         {{QStringLiteral("XDG_DATA_HOME"), xdg + u'/'}},
         {},
         Nowhere,
         chosen},
        {"relative data home names no place",
         {{QStringLiteral("XDG_DATA_HOME"), QStringLiteral("x")}},
         {},
         Nowhere,
         standard},
        {"a workspace only in ~/.local/share stays in use",
         {{QStringLiteral("XDG_DATA_HOME"), xdg}},
         {},
         InStandard,
         standard},
        {"a journal is a workspace too",
         {{QStringLiteral("XDG_DATA_HOME"), xdg}},
         {},
         InStandardJournal,
         standard},
        {"both hold one", {{QStringLiteral("XDG_DATA_HOME"), xdg}}, {}, InBoth, chosen},
        {"data directory given",
         {{QStringLiteral("XDG_DATA_HOME"), xdg}, {QStringLiteral("KELM_DATA_DIR"), root.filePath("given")}},
         {},
         Nowhere,
         root.filePath("given")},
        {"relative data directory, from this process's folder",
         {{QStringLiteral("KELM_DATA_DIR"), QStringLiteral("rel/../given")}},
         {},
         Nowhere,
         QDir::current().absoluteFilePath(QStringLiteral("given"))},
        {"blank data directory counts as none",
         {{QStringLiteral("XDG_DATA_HOME"), xdg}, {QStringLiteral("KELM_DATA_DIR"), QStringLiteral(" ")}},
         {},
         Nowhere,
         chosen},
        {"development workspace",
         {{QStringLiteral("XDG_DATA_HOME"), xdg}},
         workspaceInfo(),
         Nowhere,
         xdg + QStringLiteral("/Corvanta Kelm Dev/worktrees/0123456789ab")},
    };
    const QString node = kelm::test::nodePath();
    ASSERT_FALSE(node.isEmpty());
    const QString storage = kelm::test::localCorePath(QStringLiteral("lib/storage.cjs"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Both folders are emptied so that a file kept for one case cannot decide the next. They
        // are made again even for Nowhere, which shows that an empty folder does not count as a
        // workspace.
        for (const QString &folder : {standard, chosen})
            ASSERT_TRUE(QDir(folder).removeRecursively() && QDir().mkpath(folder));
        // The file is created empty: its presence is enough for both sides to treat the folder as
        // holding a workspace.
        const auto keep = [](const QString &folder, const char *file) {
            QFile kept(folder + u'/' + QLatin1String(file));
            ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
        };
        if (c.kept == InStandard || c.kept == InBoth)
            keep(standard, "workspace.json");
        if (c.kept == InStandardJournal)
            keep(standard, "workspace.journal");
        if (c.kept == InBoth)
            keep(chosen, "workspace.json");

        Environment environment = c.environment;
        // The C++ side gets the home folder as an argument, but the child process learns it from
        // its environment, so both have to name the same place.
        environment.insert(QStringLiteral("HOME"), home);
        const DevelopmentContext context = DevelopmentContext::resolve(environment, c.info, home);
        EXPECT_EQ(context.coreDataDirectory(environment, home), c.folder);
        // Named to an agent wherever the home folder alone would lead its adapter elsewhere.
        EXPECT_EQ(DevelopmentContext::agentDataDirectory(environment, c.info, home),
                  c.folder == standard ? std::nullopt : std::optional<QString>(c.folder));

        // The core, given the environment the application hands it, in this process's folder.
        QProcess core;
        // The bundle's info is not passed to the child. A development folder derived from it
        // reaches the core only through context.dataDirectory. No working folder is set, so the
        // child inherits this process's and resolves relative paths from the same place.
        core.setProcessEnvironment(
            kelm::toProcessEnvironment(kelm::coreChildEnvironment(environment, context.dataDirectory)));
        // With -e, node puts the first extra argument at argv[1], which is how the script gets the
        // module's path. It writes with stdout.write because console.log would add a newline and
        // spoil the comparison.
        core.start(node, {QStringLiteral("-e"),
                          QStringLiteral("process.stdout.write(require(process.argv[1]).defaultDataDir())"),
                          storage});
        // This is also false when node could not be started, so the output is read only after a
        // process has really ended.
        ASSERT_TRUE(core.waitForFinished(20000)) << "node did not answer";
        EXPECT_EQ(QString::fromUtf8(core.readAllStandardOutput()), c.folder)
            << core.readAllStandardError().toStdString();
    }
}
