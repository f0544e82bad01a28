// How Team replies read by hand take a bare JSON value: most count it as an empty object, while a
// conversation's actions and question cards count it as a failure.
#include "fake_core_fixture.h"
#include "test_support.h"

#include "core/core_error.h"
#include "team/members/team_model_section.h"
#include "team/model/team_replies.h"

#include <gtest/gtest.h>

using namespace kelm;
using namespace kelm::test;

namespace {

// Feeds raw reply texts to the reading code and checks which of them end as a failure. The first
// test scripts each text on the fake core and calls twice, under the default reading and under the
// stricter one; callForFailure yields an empty optional when the call went through. The second
// hands text straight to the catalogue decoder, with no core in between.
TEST(TeamReplyReading, ACallGoesThroughOnAnyJsonUnlessItAsksForAnObjectOrArray) {
    const struct {
        const char *reply;
        bool anyJsonFails;
        bool objectOrArrayFails;
    } cases[] = {
        {"{}", false, false}, {"[]", false, false},   {"true", false, true},    {"null", false, true},
        {"5", false, true},   {"\"x\"", false, true}, {"not json", true, true}, {"", true, true},
    };
    const auto core = std::make_shared<FakeCore>();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.reply);
        // One scripted text answers both calls below, so the row compares the two readings on the
        // same input: "5" passes the first and fails the second.
        core->reply("team.call", FakeReply::ok(c.reply));
        const std::optional<QString> lenient = await(callForFailure(core, "team.call", {}));
        EXPECT_EQ(lenient.has_value(), c.anyJsonFails) << lenient.value_or("").toStdString();
        const std::optional<QString> strict =
            await(callForFailure(core, "team.call", {}, ReplyReading::ObjectOrArray));
        EXPECT_EQ(strict.has_value(), c.objectOrArrayFails) << strict.value_or("").toStdString();
    }
}

TEST(TeamReplyReading, AModelCatalogueThatIsABareValueIsEmpty) {
    for (const char *reply : {"true", "null", "0", "\"models\""}) {
        SCOPED_TRACE(reply);
        QList<TeamCodexModel> models;
        EXPECT_NO_THROW(models = TeamModelSection::decodeCatalogue(reply));
        EXPECT_TRUE(models.isEmpty());
    }
    // Text cut off inside an object is not JSON at all, so it throws instead of counting as an
    // empty catalogue.
    EXPECT_THROW(TeamModelSection::decodeCatalogue("{\"models\":"), CoreError);
}

} // namespace
