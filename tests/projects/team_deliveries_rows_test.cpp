// The Chief of Staff's deliveries sheet keeps its rows through reloads: the same list leaves the focus, the
// scroll and the row widgets alone, and a changed delivery is updated in its own row.
#include "layout_sweep.h"
#include "main_window_fixture.h"
#include "test_support.h"

#include "projects/team_deliveries_sheet.h"
#include "ui/text/wrapping_label.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace kelm;
using namespace kelm::test;

namespace {

QByteArray deliveriesRowsReply(const QString &thirdStatus, const QString &firstText = {}) {
    QJsonArray list;
    for (int i = 0; i < 12; ++i) {
        list.append(QJsonObject{
            {"requestId", QStringLiteral("r%1").arg(i)},
            {"sourceMemberId", "s"},
            {"targetMemberId", "t"},
            {"targetConversationId", "c"},
            {"text", i == 0 && !firstText.isEmpty() ? firstText : QStringLiteral("Message %1").arg(i)},
            {"status", i == 3 ? thirdStatus : QStringLiteral("delivered")},
            {"detail", ""},
            {"sessionUrl", "kelm://team/t/c"}});
    }
    return QJsonDocument(QJsonObject{{"deliveries", list}}).toJson(QJsonDocument::Compact);
}

TEST(TeamDeliveriesRows, AReloadKeepsTheRowsFocusAndScrollAndUpdatesAChangedOne) {
    WindowHarness harness;
    QString status = QStringLiteral("delivered");
    harness.core->on("team.deliveries",
                     [&](const QJsonObject &) { return FakeReply::ok(deliveriesRowsReply(status)); });
    harness.start();
    TeamMember member;
    member.id = QStringLiteral("t");
    TeamDeliveriesSheet sheet(*harness.model, harness.model->team(), member);
    ASSERT_TRUE(spinUntil([&] { return sheet.deliveries().size() == 12; }));
    sheet.show();
    QApplication::setActiveWindow(&sheet);
    ASSERT_TRUE(spinUntil([&] { return sheet.isActiveWindow(); }));
    QScrollBar *scroll = sheet.findChild<QScrollArea *>()->verticalScrollBar();
    ASSERT_TRUE(spinUntil([&] { return scroll->maximum() > 100; }));
    scroll->setValue(100);
    QPointer<QWidget> third = sheet.findChild<QWidget *>("teamDeliveries.r3");
    ASSERT_TRUE(third);
    QPointer<QPushButton> open = third->findChild<QPushButton *>("open");
    open->setFocus();
    ASSERT_TRUE(spinUntil([&] { return open->hasFocus(); }));
    EXPECT_TRUE(third->findChild<QPushButton *>("retry")->isHidden());

    for (int i = 0; i < 3; ++i)
        await(sheet.refresh());
    status = QStringLiteral("failed");
    await(sheet.refresh());
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    ASSERT_TRUE(third) << "the row was built again";
    EXPECT_TRUE(open && open->hasFocus());
    EXPECT_EQ(scroll->value(), 100);
    EXPECT_FALSE(third->findChild<QPushButton *>("retry")->isHidden())
        << "the failed delivery offers a retry";
    QStringList texts;
    for (QLabel *label : third->findChildren<QLabel *>())
        texts.append(label->text());
    EXPECT_TRUE(texts.contains("Failed")) << texts.join(", ").toStdString();
}

// A delivered message of any length shows in at most four lines, the last ending in "…", and offers the
// whole message as its help: twelve long messages would otherwise fill the sheet with one of them.
TEST(TeamDeliveriesRows, ALongMessageKeepsToFourLines) {
    WindowHarness harness;
    QString message;
    for (int i = 0; message.size() < 3000; ++i)
        message += QStringLiteral("word%1 ").arg(i);
    message += QStringLiteral("Unbroken").repeated(40);
    harness.core->on("team.deliveries", [&](const QJsonObject &) {
        return FakeReply::ok(deliveriesRowsReply(QStringLiteral("delivered"), message));
    });
    harness.start();
    TeamMember member;
    member.id = QStringLiteral("t");
    TeamDeliveriesSheet sheet(*harness.model, harness.model->team(), member);
    ASSERT_TRUE(spinUntil([&] { return sheet.deliveries().size() == 12; }));
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    QWidget *first = sheet.findChild<QWidget *>("teamDeliveries.r0");
    ASSERT_TRUE(first);
    auto *text = first->findChild<ui::WrappingLabel *>("deliveryText");
    ASSERT_TRUE(text);
    ASSERT_TRUE(spinUntil([&] { return text->width() > 100; })) << "the message was never laid out";
    const int line = QFontMetrics(text->font()).lineSpacing();
    EXPECT_LE(text->heightForWidth(text->width()), 4 * line + 4)
        << "the message takes " << text->heightForWidth(text->width()) / line << " lines";
    EXPECT_LE(text->height(), 4 * line + 4);
    text->grab();
    EXPECT_EQ(text->toolTip(), message) << "the cut message is not offered whole";
    EXPECT_EQ(text->text(), message);
}

// Rows of delivered messages, the scroll bar always shown beside them: as the layout sweep reads every
// sheet, nothing is cut or drawn over, and "Open conversation" ends short of the scroll bar.
TEST(TeamDeliveriesRows, RowsLayOutWholeBesideTheScrollBar) {
    WindowHarness harness;
    harness.core->on("team.deliveries",
                     [&](const QJsonObject &) { return FakeReply::ok(deliveriesRowsReply("failed")); });
    harness.start();
    TeamMember member;
    member.id = QStringLiteral("t");
    TeamDeliveriesSheet sheet(*harness.model, harness.model->team(), member);
    ASSERT_TRUE(spinUntil([&] { return sheet.deliveries().size() == 12; }));
    sheet.resize(700, 500);
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    QStringList faults;
    EXPECT_TRUE(spinUntil([&] { return (faults = layoutFaults(&sheet)).isEmpty(); }, std::chrono::seconds(2)))
        << faults.join("\n").toStdString();
}

} // namespace
