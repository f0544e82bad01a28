#include "core/development_context.h"

#include <gtest/gtest.h>

using kelm::DevelopmentContext;
using kelm::Environment;

namespace {

struct Case {
    const char *name;
    Environment environment;
    QJsonObject info;
    std::optional<QString> dataDirectory;
    std::optional<QString> label;
};

const QString kId = QStringLiteral("0123456789ab");
const QString kDerived = QStringLiteral("/home/a/.local/share/Corvanta Kelm Dev/worktrees/0123456789ab");

QJsonObject workspaceInfo(const QString &id = kId) {
    return {{QStringLiteral("KelmDevelopmentWorkspaceID"), id},
            {QStringLiteral("KelmDevelopmentLabel"), QStringLiteral("feature")}};
}

} // namespace

TEST(DevelopmentContextTest, ResolvesEveryCombinationOfSettings) {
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
        const auto context = DevelopmentContext::resolve(c.environment, c.info, QStringLiteral("/home/a"));
        EXPECT_EQ(context.dataDirectory, c.dataDirectory);
        EXPECT_EQ(context.label, c.label);
        EXPECT_EQ(context.workspaceSuffix(QStringLiteral("normal")), c.dataDirectory.value_or("normal"));
        EXPECT_EQ(context.workspaceSuffix(QStringLiteral("default")), c.dataDirectory.value_or("default"));
        EXPECT_EQ(context.windowTitle(), c.label
                                             ? QStringLiteral("Corvanta Kelm \u2014 Dev \u00b7 ") + *c.label
                                             : QStringLiteral("Corvanta Kelm"));
    }
}
