// A control pressed for a request keeps the keyboard while the core's reply is held: it stays enabled and
// focused, its area waits and says for what, and a second press is refused rather than sent. Disabled for the
// wait, the control would hand the keyboard on to the next one. The source lint's busy-areas rule holds the
// sources to it; this table holds the places to it as a person meets them.
#include "integrations/connections_sheet.h"
#include "knowledge/knowledge_model.h"
#include "knowledge/views/knowledge_editor.h"
#include "projects/project_group_editor.h"
#include "state/app_model.h"
#include "team/conversation/team_approval_view.h"
#include "team/dock/dock_work_feedback.h"
#include "team/model/team_model.h"
#include "test_support.h"
#include "ui/sheets/busy_area.h"

#include "../integrations/credential_fixture.h"
#include "../team/team_json.h"
#include "app_model_fixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace kelm;
using namespace kelm::test;

namespace {

TeamApproval approvalCard(const QString &kind, bool question) {
    TeamApproval approval;
    approval.id = QStringLiteral("a1");
    approval.kind = kind;
    approval.title = QStringLiteral("Run the migration?");
    if (question) {
        TeamQuestion asked;
        asked.id = QStringLiteral("q1");
        asked.question = QStringLiteral("Which database?");
        approval.questions = {asked};
    }
    return approval;
}

QString focusName() {
    const QWidget *focus = QApplication::focusWidget();
    if (!focus)
        return QStringLiteral("nothing");
    if (const auto *button = qobject_cast<const QAbstractButton *>(focus))
        return button->text();
    return QString::fromLatin1(focus->metaObject()->className());
}

// What one case has made: the window shown, and what it needs kept until the case ends.
struct Made {
    std::unique_ptr<QWidget> window;
    QAbstractButton *control = nullptr;
    std::shared_ptr<QObject> keep;
};

QAbstractButton *buttonTitled(QWidget &top, const QString &text) {
    for (QAbstractButton *button : top.findChildren<QAbstractButton *>())
        if (button->text() == text && button->isVisibleTo(&top))
            return button;
    return nullptr;
}

// A window holding `view`, the way a screen holds it.
// A run's question to the owner, as the dock shows it.
DockWorkFeedback *workFeedbackRow(AppModelFixture &f) {
    const WorkFeedbackRequest request{"run-9", "e", "p1", "c", "Paint the door", "Which colour?", "feedback"};
    return new DockWorkFeedback(f.model->team(), QStringLiteral("m1"), QStringLiteral("c1"), request,
                                TeamAttentionItem{"work:run-9", "4", "work", "t", "d", false, "run-9", 4});
}

std::unique_ptr<QWidget> windowAround(QWidget *view) {
    auto window = std::make_unique<QWidget>();
    auto *layout = new QVBoxLayout(window.get());
    view->setParent(window.get());
    layout->addWidget(view);
    return window;
}

struct BusyCase {
    const char *name;
    const char *method; // the request the press sends
    std::function<Made(AppModelFixture &)> make;
};

class BusyControlsTest : public ::testing::TestWithParam<BusyCase> {};

const BusyCase busyCases[] = {
    {"a project group's Save", "projectGroup.save",
     [](AppModelFixture &f) {
         auto *editor = new ProjectGroupEditor(*f.model, std::nullopt);
         editor->findChild<QLineEdit *>()->setText(QStringLiteral("Clients"));
         return Made{std::unique_ptr<QWidget>(editor), buttonTitled(*editor, QStringLiteral("Save")), {}};
     }},
    {"a knowledge document's Save", "team.knowledge.save",
     [](AppModelFixture &f) {
         auto knowledge = std::make_shared<KnowledgeModel>(f.model->team());
         auto *editor = new KnowledgeEditor(*knowledge, KnowledgeDraft::newDocument(QStringLiteral("org")));
         editor->findChild<QLineEdit *>()->setText(QStringLiteral("Taxes"));
         return Made{std::unique_ptr<QWidget>(editor), buttonTitled(*editor, QStringLiteral("Save")),
                     knowledge};
     }},
    {"a connection's Revoke", "credential.revoke",
     [](AppModelFixture &f) {
         Snapshot snapshot = AppModel::emptySnapshot();
         snapshot.credentials = {credential(QStringLiteral("c1"), QStringLiteral("Laptop")),
                                 credential(QStringLiteral("c2"), QStringLiteral("CI"))};
         f.model->setSnapshot(snapshot);
         auto *sheet = new ConnectionsSheet(*f.model);
         return Made{std::unique_ptr<QWidget>(sheet), buttonTitled(*sheet, QStringLiteral("Revoke")), {}};
     }},
    {"an action card's Allow once", "team.respond",
     [](AppModelFixture &f) {
         auto *card = new TeamApprovalView(f.model->team(), approvalCard(QStringLiteral("command"), false),
                                           TeamConversationKey{QStringLiteral("m1"), QStringLiteral("c1")});
         std::unique_ptr<QWidget> window = windowAround(card);
         return Made{std::move(window), card->allowButton(), {}};
     }},
    {"a question card's Send answer", "team.respond",
     [](AppModelFixture &f) {
         auto *card = new TeamApprovalView(f.model->team(), approvalCard(QStringLiteral("question"), true),
                                           TeamConversationKey{QStringLiteral("m1"), QStringLiteral("c1")});
         card->setAnswer(QStringLiteral("q1"), QStringLiteral("The staging one"));
         std::unique_ptr<QWidget> window = windowAround(card);
         return Made{std::move(window), card->sendButton(), {}};
     }},
    {"work feedback's Send answer", "team.send",
     [](AppModelFixture &f) {
         auto *row = workFeedbackRow(f);
         f.model->team().editQuestionDraft(row->answerKey(), QStringLiteral("Blue"));
         std::unique_ptr<QWidget> window = windowAround(row);
         return Made{std::move(window), row->sendButton(), {}};
     }},
    {"work feedback's No longer needed", "team.work.withdraw",
     [](AppModelFixture &f) {
         auto *row = workFeedbackRow(f);
         std::unique_ptr<QWidget> window = windowAround(row);
         return Made{std::move(window), row->withdrawButton(), {}};
     }},
};

TEST_P(BusyControlsTest, ThePressedControlKeepsTheKeyboardAndRefusesPressesUntilTheReply) {
    const BusyCase &c = GetParam();
    AppModelFixture f;
    f.core->reply(QStringLiteral("system.snapshot"), FakeReply::failure(QStringLiteral("offline")));
    f.core->reply(QStringLiteral("team.state"), FakeReply::ok(compact(teamStateJson("m1", "c1"))));
    f.core->reply(QString::fromLatin1(c.method), FakeReply::failure(QStringLiteral("The core refused it.")));
    f.make();
    Made made = c.make(f);
    ASSERT_TRUE(made.control) << c.name << ": no such control";
    QPointer<QAbstractButton> control = made.control;
    made.window->show();
    made.window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(made.window.get())) << "the window did not become active";
    control->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(control->isEnabled() && control->hasFocus()) << c.name << " cannot be pressed to begin with";

    const QString method = QString::fromLatin1(c.method);
    f.core->hold(method);
    QTest::keyClick(control, Qt::Key_Space);
    ASSERT_TRUE(spinUntil([&] { return f.core->heldCount() == 1; })) << c.name << " sent no " << c.method;
    ASSERT_TRUE(control) << c.name << " went while its request runs";
    EXPECT_TRUE(control->isEnabled()) << c.name << " was disabled for the wait";
    EXPECT_TRUE(control->hasFocus()) << "the keyboard went from " << c.name << " to "
                                     << focusName().toStdString();
    EXPECT_TRUE(ui::isBusy(control)) << c.name << " does not wait";
    EXPECT_FALSE(ui::busyNotice(control).isEmpty()) << c.name << " waits without saying for what";

    QTest::keyClick(control, Qt::Key_Space);
    QTest::mouseClick(control, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(f.core->count(method), 1) << "a press of " << c.name << " went through while it waits";

    f.core->hold(method, false);
    ASSERT_TRUE(f.core->releaseNext());
    EXPECT_TRUE(spinUntil([&] { return !control || !ui::isBusy(control); }))
        << c.name << " still waits after the core's reply";
    if (control && control->isVisible()) {
        EXPECT_TRUE(control->isEnabled()) << c.name << " refused by the core cannot be pressed again";
        EXPECT_TRUE(control->hasFocus()) << "the keyboard went from " << c.name << " to "
                                         << focusName().toStdString() << " as the wait ended";
    }
}

INSTANTIATE_TEST_SUITE_P(Places, BusyControlsTest, ::testing::ValuesIn(busyCases),
                         [](const ::testing::TestParamInfo<BusyCase> &info) {
                             std::string name;
                             for (const char *at = info.param.name; *at; ++at)
                                 if (std::isalnum(static_cast<unsigned char>(*at)))
                                     name += *at;
                             return name;
                         });

} // namespace
