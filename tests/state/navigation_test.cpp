// The reading rules of the navigation value.
#include "state/navigation.h"

#include <gtest/gtest.h>

using namespace kelm;

namespace {

// Reads navigation values through section(), detail() and collectionID() and compares each result
// with a table. In these rows empty parts between colons count for nothing: the first part is the
// section, "collections" when there is none, and the next is the detail, with a further part
// ignored. The detail is a collection as well only where it is an id and the section is
// collections, roadmap or work.
TEST(NavigationTest, ReadingRules) {
    struct Case {
        std::optional<QString> value;
        QString section;
        std::optional<QString> detail;
        std::optional<QString> collection;
    };
    // Upper case, and expected back letter for letter: reading does not normalise an id.
    const QString id = QStringLiteral("0E1A4B8C-3D2F-4A6B-9C7D-1E2F3A4B5C6D");
    const Case cases[] = {
        {std::nullopt, "collections", std::nullopt, std::nullopt},
        {"", "collections", std::nullopt, std::nullopt},
        {":::", "collections", std::nullopt, std::nullopt},
        {"collections:" + id, "collections", id, id},
        {"collections::" + id, "collections", id, id},
        {"roadmap:" + id, "roadmap", id, id},
        {"work:all", "work", "all", std::nullopt},
        {"work:project", "work", "project", std::nullopt},
        {"work:" + id, "work", id, id},
        {"team:", "team", std::nullopt, std::nullopt},
        {"team:" + id, "team", id, std::nullopt},
        {"orgTeam:" + id, "orgTeam", id, std::nullopt},
        {"orgWork:all", "orgWork", "all", std::nullopt},
        {"orgUsage:all", "orgUsage", "all", std::nullopt},
        {"knowledge", "knowledge", std::nullopt, std::nullopt},
        {"maintenance", "maintenance", std::nullopt, std::nullopt},
        {"releases", "releases", std::nullopt, std::nullopt},
        {"collections", "collections", std::nullopt, std::nullopt},
        {"roadmap:" + id + ":extra", "roadmap", id, id},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value.value_or("<none>").toStdString());
        EXPECT_EQ(navigation::section(c.value), c.section);
        EXPECT_EQ(navigation::detail(c.value), c.detail);
        EXPECT_EQ(navigation::collectionID(c.value), c.collection);
    }
}

} // namespace
