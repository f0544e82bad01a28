// Selecting in a wrapping label taller than its text: a drag across a line as it is drawn selects that
// line, whichever way the label aligns its text in the room it has.
#include "ui/text/wrapping_label.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

using namespace kelm;

namespace {

void sendMouse(QWidget &widget, QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
    const QPointF local(at);
    QMouseEvent event(type, local, widget.mapToGlobal(local), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

TEST(WrappingLabelSelectionTest, ADragAcrossALineAsDrawnSelectsThatLine) {
    struct Case {
        const char *name;
        Qt::Alignment alignment;
    };
    const Case cases[] = {
        {"the default alignment, centred", Qt::Alignment()},
        {"aligned to the top", Qt::AlignLeft | Qt::AlignTop},
        {"centred", Qt::AlignLeft | Qt::AlignVCenter},
        {"aligned to the bottom", Qt::AlignLeft | Qt::AlignBottom},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ui::WrappingLabel label(QStringLiteral("One\nTwo\nThree"));
        if (c.alignment)
            label.setAlignment(c.alignment);
        label.setTextInteractionFlags(Qt::TextSelectableByMouse);
        const int width = 240;
        const int textHeight = label.heightForWidth(width);
        const int height = textHeight + 8 * QFontMetrics(label.font()).lineSpacing();
        label.resize(width, height);
        label.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&label));

        // Where the second line is drawn, as QLabel's alignment places the block of text.
        const Qt::Alignment vertical = label.alignment() & Qt::AlignVertical_Mask;
        int top = 0;
        if (vertical & Qt::AlignVCenter)
            top = (height - textHeight) / 2;
        else if (vertical & Qt::AlignBottom)
            top = height - textHeight;
        const int secondLine = top + textHeight / 2;

        sendMouse(label, QEvent::MouseButtonPress, QPoint(0, secondLine), Qt::LeftButton);
        sendMouse(label, QEvent::MouseMove, QPoint(width - 1, secondLine), Qt::LeftButton);
        sendMouse(label, QEvent::MouseButtonRelease, QPoint(width - 1, secondLine), Qt::NoButton);
        EXPECT_EQ(label.selection(), QStringLiteral("Two"))
            << "a drag across the line drawn second, at y " << secondLine << " of a label " << height
            << " high, selected \"" << label.selection().toStdString() << "\" instead";
    }
}

} // namespace
