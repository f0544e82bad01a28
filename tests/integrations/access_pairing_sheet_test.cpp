// The pairing sheet's own size: the width it is made for, with every text of it inside.
#include "fake_core_fixture.h"
#include "test_support.h"

#include "integrations/access_pairing_sheet.h"

#include <QApplication>
#include <QLabel>

#include <gtest/gtest.h>

using namespace kelm;
using namespace kelm::test;

namespace {

// Shows the sheet over a fake core and runs the event loop once before measuring, so the checks
// see a finished layout. Hidden and empty labels are skipped.
TEST(AccessPairingSheetTest, TheSheetKeepsItsWidthAndShowsEveryTextWhole) {
    FakeCore core;
    AccessPairingSheet sheet(core, [] {});
    sheet.show();
    QApplication::processEvents();
    EXPECT_EQ(sheet.width(), 570) << "the sheet shrank to the width its wrapped texts hint at";
    for (QLabel *label : sheet.findChildren<QLabel *>()) {
        if (!label->isVisible() || label->text().isEmpty())
            continue;
        SCOPED_TRACE(label->text().toStdString());
        // A label's own position is relative to its parent, so its corner is mapped into the
        // sheet's coordinates first.
        const QRect inSheet(label->mapTo(&sheet, QPoint(0, 0)), label->size());
        EXPECT_TRUE(sheet.rect().contains(inSheet));
        if (label->wordWrap()) {
            // A squeezed label still lies inside the sheet while its last lines are cut off.
            EXPECT_GE(label->height(), label->heightForWidth(label->width()));
        }
    }
}

} // namespace
