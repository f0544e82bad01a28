// The Work requests list of the dock's attention list: rows are kept by run, so a changed request changes
// its row in place and the focus stays on the button it was on.
#include "ui/widgets/work_feedback_list.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include "test_support.h"

using namespace kelm;
using namespace kelm::test;

namespace {

WorkFeedbackRequest request(const QString &runId, const QString &question) {
    return WorkFeedbackRequest{runId,    "entry",   "project", "collection", "Paint " + runId,
                               question, "approval"};
}

QStringList questions(const WorkFeedbackList &list) {
    QStringList shown;
    for (const WorkFeedbackRequest &each : list.requests())
        shown.append(list.row(each)->findChild<QLabel *>("question")->text());
    return shown;
}

TEST(WorkFeedbackListTest, ARefreshChangesRowsInPlaceAndKeepsTheFocus) {
    QStringList opened;
    WorkFeedbackList list({request("a", "Ship?"), request("b", "Merge?")},
                          [&](const WorkDetailSelection &selection) { opened.append(selection.runID); });
    list.show();
    list.activateWindow();
    QWidget *rowA = list.row(request("a", {}));
    QPushButton *button = rowA->findChild<QPushButton *>();
    button->setFocus();
    ASSERT_TRUE(spinUntil([&] { return button->hasFocus(); }));

    // Reworded, reordered, one added: the same rows, in the new order.
    list.setRequests({request("c", "Tag?"), request("b", "Merge now?"), request("a", "Ship today?")});
    EXPECT_EQ(list.row(request("a", {})), rowA);
    EXPECT_EQ(questions(list), QStringList({"Tag?", "Merge now?", "Ship today?"}));
    EXPECT_TRUE(button->hasFocus()) << "the focused button was made again";
    button->click();
    EXPECT_EQ(opened, QStringList{"a"});

    list.setRequests({request("c", "Tag?")});
    EXPECT_EQ(list.row(request("a", {})), nullptr);
    EXPECT_EQ(list.findChildren<QPushButton *>().size(), 1);

    // A run waiting for feedback and for the owner's approval at once shows both.
    WorkFeedbackRequest feedback = request("c", "Colour?");
    feedback.kind = "feedback";
    list.setRequests({request("c", "Tag?"), feedback});
    EXPECT_EQ(questions(list), QStringList({"Tag?", "Colour?"}));
    EXPECT_EQ(list.findChildren<QPushButton *>().size(), 2);
}

} // namespace
