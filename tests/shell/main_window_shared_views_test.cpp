/*
 * Checks the small views that several screens share: the inline error, the empty state and the
 * symbol icons. The widget tests build a view, show it at a chosen size and measure the resulting
 * geometry, so they depend on real layout and font metrics. Inner labels are found by object name,
 * which ties these tests to the names the views give them. The icon test renders pixmaps and looks
 * at their pixels.
 */
#include "platform/icons.h"
#include "ui/text/inline_error.h"
#include "ui/widgets/empty_state.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace kelm {
namespace {

// The lookup goes by object name: if the label inside InlineError is renamed, findChild() returns
// null here.
QLabel *errorText(InlineError &error) {
    return error.findChild<QLabel *>(QStringLiteral("inlineErrorText"));
}

TEST(SharedInlineError, TakesNoRoomWithoutAText) {
    QWidget form;
    auto *layout = new QVBoxLayout(&form);
    // Without margins and spacing the form's height hint is just the sum of its visible rows, so
    // any room taken by the error shows up as a difference.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *above = new QLabel(QStringLiteral("Name"), &form);
    auto *error = new InlineError(&form);
    auto *below = new QLabel(QStringLiteral("Buttons"), &form);
    layout->addWidget(above);
    layout->addWidget(error);
    layout->addWidget(below);
    form.resize(300, form.sizeHint().height());
    form.show();
    const int without = form.sizeHint().height();
    // The form is already shown, so the error is invisible because it is hidden itself, not
    // because its parent is.
    EXPECT_FALSE(error->isVisible());
    EXPECT_EQ(without, above->sizeHint().height() + below->sizeHint().height());

    // An empty string and no value are different inputs: the first shows the view with its text
    // label hidden, the second hides the whole view.
    error->setText(QString());
    EXPECT_TRUE(error->isVisible()) << "an empty message still shows the symbol";
    EXPECT_FALSE(errorText(*error)->isVisible());

    error->setText(std::nullopt);
    EXPECT_FALSE(error->isVisible());
}

TEST(SharedInlineError, WrapsLongMessagesAndLetsThemBeCopied) {
    QWidget sheet;
    auto *layout = new QVBoxLayout(&sheet);
    auto *error = new InlineError(&sheet);
    layout->addWidget(error);
    const QString message = QStringLiteral(
        "The core refused the change because another window renamed the entry a moment ago. Reload the "
        "collection and try again; nothing you typed was lost.");
    error->setText(message);
    sheet.setFixedWidth(220);
    sheet.show();
    QLabel *text = errorText(*error);
    EXPECT_EQ(text->text(), message);
    EXPECT_TRUE(text->wordWrap());
    EXPECT_TRUE(text->textInteractionFlags() & Qt::TextSelectableByMouse);
    const int oneLine = text->fontMetrics().height();
    // More than two line heights means at least three lines: with a line height of 16, the text
    // has to need more than 32.
    EXPECT_GT(text->heightForWidth(180), 2 * oneLine) << "wraps over several lines instead of being cut";
    // The view's height hint has to cover the wrapped text at its actual width, or a layout that
    // follows the hint would cut off the last lines.
    EXPECT_GE(error->sizeHint().height(), text->heightForWidth(text->width()));
}

TEST(SharedEmptyState, CentresItsContentWithinMargins) {
    EmptyState bare(QStringLiteral("sidebar.left"), QStringLiteral("Choose a collection"),
                    QStringLiteral("Message"));
    EXPECT_EQ(bare.actions(), nullptr);
    const QMargins margins = bare.layout()->contentsMargins();
    EXPECT_EQ(margins, QMargins(40, 40, 40, 40));
    EXPECT_EQ(bare.layout()->spacing(), 16);
    EXPECT_EQ(bare.title(), QStringLiteral("Choose a collection"));

    // Created without a parent; the empty state takes it over, as the parent check below confirms,
    // and deletes it as its child.
    auto *button = new QPushButton(QStringLiteral("Create"));
    EmptyState withAction(QStringLiteral("square.stack.3d.up"), QStringLiteral("Title"),
                          QString(60, QLatin1Char('w')).replace(QStringLiteral("ww"), QStringLiteral("w ")),
                          button);
    withAction.resize(1200, 800);
    withAction.show();
    EXPECT_EQ(withAction.actions(), button);
    EXPECT_EQ(button->parent(), &withAction);
    const QLabel *message = withAction.findChild<QLabel *>(QStringLiteral("emptyStateMessage"));
    ASSERT_TRUE(message);
    EXPECT_LE(message->width(), 400) << "long messages wrap at 400 points even in a wide window";
    EXPECT_TRUE(message->alignment() & Qt::AlignHCenter);
    const QRect buttonRect = button->geometry();
    EXPECT_NEAR(buttonRect.center().x(), withAction.width() / 2, 2);
    // QRect::bottom() is the last row inside the rectangle, hence the extra 1. A message with top
    // 100 and height 20 has its bottom at 119; a button at 136 then leaves 136 - 119 - 1 = 16, the
    // layout's spacing.
    EXPECT_EQ(buttonRect.top() - message->geometry().bottom() - 1, 16);
}

// A workspace the core could not open names its folder: a path longer than any line wraps inside the
// state's width rather than widening it past the window.
TEST(SharedEmptyState, AnUnbrokenTitleOrMessageWrapsInsideItsWidth) {
    // The run of 300 letters offers no word boundary, so wrapping at words alone could not fit it
    // into the width.
    const QString unbroken = QStringLiteral("/home/owner/") + QString(300, QLatin1Char('x'));
    EmptyState state(QStringLiteral("exclamationmark.triangle"), unbroken, unbroken);
    state.resize(360, 600);
    state.show();
    EXPECT_LE(state.minimumSizeHint().width(), 360) << "an unbroken word widens the state past its window";
    for (const char *name : {"emptyStateTitle", "emptyStateMessage"}) {
        const QLabel *label = state.findChild<QLabel *>(QString::fromLatin1(name));
        ASSERT_TRUE(label) << name;
        EXPECT_LE(label->width(), 360) << name;
        // The height has to exceed two lines at the label's actual width; a narrow label alone
        // would also pass if its text were cut.
        EXPECT_GT(label->heightForWidth(label->width()), 2 * label->fontMetrics().height())
            << name << " keeps the unbroken word on one line, cut at the edge";
    }
}

TEST(PlatformIcons, EverySymbolTheScreensUseHasAFallback) {
    // Kept by hand: a symbol that a screen starts to use is checked here only once its name is
    // added.
    const QStringList symbols{"square.stack.3d.up.fill",
                              "square.stack.3d.up",
                              "square.stack",
                              "map",
                              "rectangle.3.group",
                              "gearshape",
                              "shippingbox",
                              "calendar.badge.clock",
                              "books.vertical",
                              "plus",
                              "trash",
                              "key.horizontal",
                              "link",
                              "exclamationmark.circle",
                              "sidebar.left",
                              "chevron.left",
                              "chevron.down",
                              "bubble.left",
                              "person.2",
                              "hammer"};
    for (const QString &name : symbols) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_TRUE(Icons::hasBundled(name));
        EXPECT_FALSE(Icons::themeName(name).isEmpty());
        const QImage image = Icons::tinted(name, Qt::red).pixmap(24, 24).toImage();
        ASSERT_FALSE(image.isNull());
        bool drawn = false;
        // One matching pixel is enough, and both loops stop at it. Pure red (255, 0, 0) passes,
        // while a drawing left black fails the red limit and a white one fails the green limit.
        for (int y = 0; y < image.height() && !drawn; ++y) {
            for (int x = 0; x < image.width() && !drawn; ++x)
                drawn = qAlpha(image.pixel(x, y)) > 0 && qRed(image.pixel(x, y)) > 200 &&
                        qGreen(image.pixel(x, y)) < 50;
        }
        EXPECT_TRUE(drawn) << "the drawing shows in the tint";
        EXPECT_FALSE(Icons::icon(name).isNull());
    }
    EXPECT_FALSE(Icons::hasBundled(QStringLiteral("no.such.symbol")));
    EXPECT_FALSE(Icons::icon(QStringLiteral("no.such.symbol")).pixmap(16, 16).isNull())
        << "a neutral stand-in";
    // Rows drawn without a symbol, such as the organization sidebar's project rows, show no stand-in.
    EXPECT_TRUE(Icons::icon(QString()).isNull());
    // An empty name gives a null icon, unlike an unknown one, so its pixmap is null at the same
    // size where the unknown name above still draws something.
    EXPECT_TRUE(Icons::icon(QString()).pixmap(16, 16).isNull());
}

} // namespace
} // namespace kelm
