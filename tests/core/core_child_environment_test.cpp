/*
 * Checks which variables the core's child process gets out of the application's environment, and
 * that the process environment built from such a set stands alone. Each row of the table gives
 * coreChildEnvironment an application environment and perhaps a data directory, and the whole
 * result is compared, so a variable too many fails just as one too few does. The last test turns a
 * finished set into a QProcessEnvironment and looks at what it would hand to a child.
 */
#include "core/core_child_environment.h"

#include <gtest/gtest.h>

using kelm::Environment;

namespace {

// Twelve variables, of which eight may pass. PATH, DISPLAY, KELM_DEV_ROOT and
// DBUS_SESSION_BUS_ADDRESS are there to be left out.
const Environment kApplication{
    {"HOME", "/home/a"},     {"USER", "a"},           {"LOGNAME", "a"},
    {"TMPDIR", "/tmp/a"},    {"LANG", "de_DE.UTF-8"}, {"LC_ALL", "C.UTF-8"},
    {"LC_CTYPE", "C.UTF-8"}, {"PATH", "/usr/bin"},    {"DISPLAY", ":0"},
    {"XDG_DATA_HOME", "/x"}, {"KELM_DEV_ROOT", "/r"}, {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/b"},
};

struct EnvironmentCase {
    const char *name;
    Environment application;
    // With nullopt a KELM_DATA_DIR of the application is copied as it is. A value replaces it, or
    // adds it where there was none.
    std::optional<QString> dataDirectory;
    Environment child;
};

class ChildEnvironment : public ::testing::TestWithParam<EnvironmentCase> {};

TEST_P(ChildEnvironment, OnlyTheListedVariables) {
    EXPECT_EQ(kelm::coreChildEnvironment(GetParam().application, GetParam().dataDirectory), GetParam().child);
}

// A variable that is present but empty still counts as present: LANG="" is passed on.
// KELM_SOCKET_DIR passes while XDG_RUNTIME_DIR beside it does not.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChildEnvironment,
    ::testing::Values(EnvironmentCase{"AllListedNoDataDirectory",
                                      kApplication,
                                      std::nullopt,
                                      {{"HOME", "/home/a"},
                                       {"USER", "a"},
                                       {"LOGNAME", "a"},
                                       {"TMPDIR", "/tmp/a"},
                                       {"LANG", "de_DE.UTF-8"},
                                       {"LC_ALL", "C.UTF-8"},
                                       {"LC_CTYPE", "C.UTF-8"},
                                       {"XDG_DATA_HOME", "/x"}}},
                      EnvironmentCase{"OnlyThoseThatArePresent",
                                      {{"HOME", "/home/a"}, {"LANG", ""}, {"PATH", "/usr/bin"}},
                                      std::nullopt,
                                      {{"HOME", "/home/a"}, {"LANG", ""}}},
                      EnvironmentCase{"DataDirectoryCopied",
                                      {{"HOME", "/home/a"}, {"KELM_DATA_DIR", "/data/x"}},
                                      std::nullopt,
                                      {{"HOME", "/home/a"}, {"KELM_DATA_DIR", "/data/x"}}},
                      EnvironmentCase{"DataDirectoryReplaced",
                                      {{"HOME", "/home/a"}, {"KELM_DATA_DIR", "/data/x"}},
                                      QStringLiteral("/data/dev"),
                                      {{"HOME", "/home/a"}, {"KELM_DATA_DIR", "/data/dev"}}},
                      EnvironmentCase{"DataDirectoryAdded",
                                      {},
                                      QStringLiteral("/data/dev"),
                                      {{"KELM_DATA_DIR", "/data/dev"}}},
                      EnvironmentCase{"ATestsSocketFolderCopied",
                                      {{"KELM_SOCKET_DIR", "/tmp/run/kelm"}, {"XDG_RUNTIME_DIR", "/tmp/run"}},
                                      std::nullopt,
                                      {{"KELM_SOCKET_DIR", "/tmp/run/kelm"}}},
                      EnvironmentCase{"NothingAtAll", {{"PATH", "/usr/bin"}}, std::nullopt, {}}),
    [](const auto &info) { return std::string(info.param.name); });

// The parameterised tests are registered as Cases/ChildEnvironment, so this plain test can use the
// same suite name.
TEST(ChildEnvironment, ProcessEnvironmentInheritsNothing) {
    const QProcessEnvironment environment = kelm::toProcessEnvironment({{"HOME", "/home/a"}});
    EXPECT_FALSE(environment.inheritsFromParent());
    EXPECT_EQ(environment.keys(), QStringList{"HOME"});
    EXPECT_TRUE(kelm::toProcessEnvironment({}).keys().isEmpty());
    // An environment that inherits from the parent lists no keys either, so an empty key list
    // alone would not show that the child gets nothing.
    EXPECT_FALSE(kelm::toProcessEnvironment({}).inheritsFromParent());
}

} // namespace
