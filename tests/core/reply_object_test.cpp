/*
 * Feeds raw reply bytes to readReplyObject and checks both outcomes: the object it returns, and
 * the CoreError it throws along with the start of its message.
 */
#include "core/core_error.h"
#include "core/reply_object.h"

#include <QJsonValue>

#include <gtest/gtest.h>

using namespace kelm;

namespace {

// Any JSON value reads: an object as itself, everything else as an empty object. Only bytes that are not
// one JSON value fail.
TEST(ReplyObject, ReadsEveryJsonValueAndRefusesWhatIsNotJson) {
    // Two of the failing rows would pass if the text were simply put in brackets before parsing:
    // "1, 2" would become the valid array [1, 2], and an empty reply would become []. Both must be
    // refused.
    const struct {
        const char *reply;
        bool fails;
        const char *field; // present in the object read, or null for an empty object
    } cases[] = {
        {R"({"id":"a"})", false, "id"}, {R"(  {"id":"a"}  )", false, "id"},
        {"{}", false, nullptr},         {"[1, 2]", false, nullptr},
        {"true", false, nullptr},       {"false", false, nullptr},
        {"null", false, nullptr},       {"5", false, nullptr},
        {"-1.5e3", false, nullptr},     {R"("text")", false, nullptr},
        {" null\n", false, nullptr},    {"", true, nullptr},
        {"   ", true, nullptr},         {"1, 2", true, nullptr},
        {"true false", true, nullptr},  {"{", true, nullptr},
        {"]", true, nullptr},           {"1],[2", true, nullptr},
        {"nul", true, nullptr},         {R"({"id":"a"} x)", true, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.reply);
        if (c.fails) {
            EXPECT_THROW(readReplyObject(QByteArray(c.reply)), CoreError);
            continue;
        }
        // Declared outside the macro so that the checks below can read it; ASSERT_NO_THROW ends
        // the whole test if reading throws.
        QJsonObject object;
        ASSERT_NO_THROW(object = readReplyObject(QByteArray(c.reply)));
        if (c.field)
            EXPECT_EQ(object.value(QLatin1String(c.field)), QJsonValue(QStringLiteral("a")));
        else
            EXPECT_TRUE(object.isEmpty());
    }
}

TEST(ReplyObject, NamesWhyTheReplyCouldNotBeRead) {
    try {
        readReplyObject("{");
        FAIL() << "no failure";
    } catch (const CoreError &error) {
        // Only the fixed opening is compared, so the reason that follows it is free to vary.
        EXPECT_TRUE(error.message().startsWith(QStringLiteral("The core's reply could not be read: ")))
            << error.message().toStdString();
    }
}

} // namespace
