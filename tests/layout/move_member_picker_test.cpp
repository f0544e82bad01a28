// Move member's project chooser over a project of a long name: the list it opens stays the width of a menu
// of names, on the screen, each name cut with "…", rather than as wide as the name.
#include "every_dialog.h"
#include "long_name_workspace.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

using namespace kelm;
using namespace kelm::test;

namespace {

TEST(MoveMemberPicker, TheProjectListOfALongNameStaysTheWidthOfAMenu) {
    DialogNames names;
    names.project = LongNameWorkspace::spaced(QStringLiteral("Project"), 250);
    DialogReturnWorld world(names);
    TeamMember member = DialogReturnWorld::member(names);
    member.projectId = QStringLiteral("p0"); // moved from another project to the one of the long name
    TeamMemberActionSheet sheet(world.app(), world.team(),
                                TeamMemberAction{member, TeamMemberAction::Kind::Move});
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    auto *picker = sheet.findChild<QComboBox *>();
    ASSERT_TRUE(picker);
    ASSERT_GE(picker->findText(names.project), 0) << "the project of the long name is not offered";
    picker->showPopup();
    QWidget *list = picker->view()->window();
    ASSERT_TRUE(spinUntil([&] { return list->isVisible(); })) << "the project list did not open";
    const QRect screen = picker->screen()->availableGeometry();
    EXPECT_LE(list->width(), 600) << "the project list is " << list->width() << " px wide on a screen of "
                                  << screen.width();
    EXPECT_TRUE(screen.contains(list->geometry())) << "the project list lies off the screen";
    picker->hidePopup();
}

} // namespace
