// A text shortened to a width ends in "…" where its script ends it: on the right for a left-to-right one, on
// the left for a right-to-left one, in the application's lines (left to right) and in a right-to-left one, as
// the rows, chips and headings draw it (the source lint holds every shortened text to this one rule).
#include "ui/text/elided_label.h"

#include <QApplication>
#include <QFontMetrics>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

using namespace kelm;

namespace {

// Where the character at `index` of `text` is drawn, from its left to its right, in a line laid out in
// `direction`.
std::pair<qreal, qreal> drawnAt(QTextLine &line, int index) {
    const qreal from = line.cursorToX(index);
    const qreal to = line.cursorToX(index + 1);
    return {std::min(from, to), std::max(from, to)};
}

TEST(ElidedTextTest, TheEllipsisStandsWhereTheTextsScriptEndsIt) {
    const struct {
        const char *script;
        QString text;
        bool rightToLeft;
    } cases[] = {
        {"Latin", QStringLiteral("Quarterly platform migration review with partners"), false},
        {"Hebrew", QString::fromUtf8("סקירת הגירת הפלטפורמה הרבעונית עם השותפים והצוות"), true},
        {"Arabic", QString::fromUtf8("مراجعة ترحيل المنصة الفصلية مع الشركاء وفريق العمليات"), true},
        {"Hebrew after a number", QString::fromUtf8("12 סקירת הגירת הפלטפורמה הרבעונית עם השותפים"), true},
    };
    const QFont font = QApplication::font();
    const QFontMetrics metrics(font);
    for (const auto &c : cases) {
        for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
            // The application's lines run left to right: a right-to-left line is tried for a text of that
            // script alone.
            if (direction == Qt::RightToLeft && !c.rightToLeft)
                continue;
            SCOPED_TRACE(std::string(c.script) + (direction == Qt::LeftToRight ? " in a left-to-right line"
                                                                               : " in a right-to-left line"));
            const int width = metrics.horizontalAdvance(c.text) / 2;
            const QString shown = ui::ElidedLabel::elided(c.text, metrics, width);
            ASSERT_NE(shown, c.text);
            EXPECT_LE(metrics.horizontalAdvance(shown), width) << "wider than the room it was shortened to";
            const int ellipsis = int(shown.indexOf(QChar(0x2026)));
            ASSERT_GE(ellipsis, 0) << "no \"…\" in " << shown.toStdString();

            QTextLayout layout(shown, font);
            QTextOption option;
            option.setTextDirection(direction);
            layout.setTextOption(option);
            layout.beginLayout();
            QTextLine line = layout.createLine();
            layout.endLayout();
            const auto [ellipsisLeft, ellipsisRight] = drawnAt(line, ellipsis);
            qreal textLeft = 1e9, textRight = -1e9;
            for (int i = 0; i < shown.size(); ++i) {
                if (i == ellipsis || shown.at(i).category() == QChar::Other_Format || shown.at(i).isSpace())
                    continue;
                const auto [left, right] = drawnAt(line, i);
                textLeft = std::min(textLeft, left);
                textRight = std::max(textRight, right);
            }
            if (c.rightToLeft)
                EXPECT_LE(ellipsisRight, textLeft + 0.5)
                    << "the \"…\" is drawn at " << ellipsisLeft << "-" << ellipsisRight
                    << ", not left of the text at " << textLeft << "-" << textRight;
            else
                EXPECT_GE(ellipsisLeft, textRight - 0.5)
                    << "the \"…\" is drawn at " << ellipsisLeft << "-" << ellipsisRight
                    << ", not right of the text at " << textLeft << "-" << textRight;
        }
    }
}

// A text that fits is shown as it is, marks and all left out.
TEST(ElidedTextTest, ATextThatFitsIsShownWhole) {
    const QFontMetrics metrics(QApplication::font());
    for (const QString &text : {QStringLiteral("Ship it"), QString::fromUtf8("שלום")})
        EXPECT_EQ(ui::ElidedLabel::elided(text, metrics, metrics.horizontalAdvance(text) + 4), text);
}

} // namespace
