// The user-defaults store: one JSON object in a file, written atomically.
#include "platform/defaults.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

using namespace kelm;

namespace {

class DefaultsTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
    QString path = folder.filePath("config/corvanta-kelm/defaults.json");

    QJsonObject onDisk() const {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return QJsonDocument::fromJson(file.readAll()).object();
    }
};

TEST_F(DefaultsTest, KeysAreVerbatimAndValuesKeepTheirTypesAcrossARestart) {
    {
        Defaults defaults(path);
        defaults.setValue("selectedProject", "P1");
        defaults.setValue("team.tabs./home/me/dev data", QJsonObject{{"recent", QJsonArray{}}});
        defaults.setValue("work.includeCompleted", true);
        defaults.setValue("normal|P1|work", 3.5);
    }
    Defaults reopened(path);
    EXPECT_EQ(reopened.string("selectedProject"), "P1");
    EXPECT_EQ(reopened.object("team.tabs./home/me/dev data"), (QJsonObject{{"recent", QJsonArray{}}}));
    EXPECT_EQ(reopened.boolean("work.includeCompleted"), true);
    EXPECT_EQ(reopened.number("normal|P1|work"), 3.5);
    EXPECT_EQ(onDisk().value("work.includeCompleted"), QJsonValue(true));
}

TEST_F(DefaultsTest, WrongTypeReadsAsAbsentForThatKeyAlone) {
    Defaults defaults(path);
    defaults.setValue("work.includeCompleted", "yes");
    defaults.setValue("work.layout", "board");
    EXPECT_EQ(defaults.boolean("work.includeCompleted"), std::nullopt);
    EXPECT_TRUE(defaults.contains("work.includeCompleted"));
    EXPECT_EQ(defaults.string("work.layout"), "board");
    EXPECT_EQ(defaults.object("work.layout"), std::nullopt);
    EXPECT_EQ(defaults.string("missing"), std::nullopt);
}

TEST_F(DefaultsTest, RemoveDeletesTheKeyOnDisk) {
    Defaults defaults(path);
    defaults.setValue("selectedProject", "P1");
    defaults.setValue("other", 1);
    defaults.remove("selectedProject");
    EXPECT_FALSE(defaults.contains("selectedProject"));
    EXPECT_FALSE(onDisk().contains("selectedProject"));
    EXPECT_TRUE(onDisk().contains("other"));
}

TEST_F(DefaultsTest, UnreadableFileStartsEmptyAndIsKeptAsideOnTheFirstWrite) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    for (const QByteArray &content : {QByteArray("{\"selectedProject\": "), QByteArray("[1, 2]")}) {
        SCOPED_TRACE(content.toStdString());
        QFile::remove(path + ".unreadable");
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(content);
        }
        Defaults defaults(path);
        EXPECT_FALSE(defaults.contains("selectedProject"));
        defaults.setValue("selectedProject", "P2");
        EXPECT_EQ(onDisk(), (QJsonObject{{"selectedProject", "P2"}}));
        QFile aside(path + ".unreadable");
        ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
        EXPECT_EQ(aside.readAll(), content);
    }
}

TEST_F(DefaultsTest, StandardPathFollowsXdgConfigHome) {
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", folder.path().toUtf8());
    EXPECT_EQ(Defaults::standardPath(), folder.path() + "/corvanta-kelm/defaults.json");
    qputenv("XDG_CONFIG_HOME", "relative/path");
    EXPECT_EQ(Defaults::standardPath(), QDir::homePath() + "/.config/corvanta-kelm/defaults.json");
    if (saved.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", saved);
}

} // namespace
