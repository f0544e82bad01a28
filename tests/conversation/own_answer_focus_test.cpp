// "Write your own answer…" on a question card reveals the answer field with the cursor in it, so the next
// key the owner types is the answer's.
#include "fake_core_fixture.h"
#include "team/composer/team_message_editor.h"
#include "team/conversation/team_approval_view.h"
#include "team/conversation/team_question_answer_field.h"
#include "team/model/team_model.h"
#include "test_support.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace kelm;
using namespace kelm::test;

namespace {

// The card is shown in an activated window because a widget can only hold keyboard focus there.
// The test follows one question, "q1", from its two offered options to a typed answer read back
// from the card.
TEST(OwnAnswerFocusTest, WritingYourOwnAnswerPutsTheCursorInTheField) {
    auto core = std::make_shared<FakeCore>();
    TeamModel team(core);
    TeamQuestion question{"q1", "Fix the bug first or write the tests first?", std::nullopt,
                          QList<TeamQuestionOption>{{"Fix the bug first", std::nullopt},
                                                    {"Write the tests first", std::nullopt}}};
    TeamApproval approval{"a1",       "question",   "Which way?", "",
                          {question}, std::nullopt, std::nullopt, std::nullopt};
    TeamApprovalView card(team, approval, TeamConversationKey{"m1", "c1"});
    card.resize(600, 400);
    card.show();
    card.activateWindow();
    QPushButton *writeOwn = nullptr;
    // The button is searched for again on each pass of the wait, so the test does not rely on it
    // existing as soon as show() returns.
    ASSERT_TRUE(spinUntil([&] {
        for (QPushButton *button : card.findChildren<QPushButton *>())
            if (button->text() == QString::fromUtf8("Write your own answer…"))
                writeOwn = button;
        return writeOwn != nullptr;
    }));
    auto *field = card.findChild<TeamQuestionAnswerField *>();
    ASSERT_TRUE(field);
    EXPECT_TRUE(field->isHidden()) << "the options come first";
    // Focus is put on the button first, so the later check proves that the click moved it.
    writeOwn->setFocus();
    ASSERT_TRUE(spinUntil([&] { return writeOwn->hasFocus(); }));

    writeOwn->click();
    // The field has to be visible as soon as click() returns, while the focus may arrive on a
    // later turn of the event loop.
    ASSERT_TRUE(field->isVisible());
    EXPECT_TRUE(spinUntil([&] { return field->editor()->hasFocus(); })) << "the focus stays on the button";
    // The keys go straight to the editor whatever has the focus, so this part checks only that
    // typed text becomes the answer kept under "q1".
    QTest::keyClicks(field->editor(), "Both");
    EXPECT_EQ(card.answer("q1"), "Both");
}

} // namespace
