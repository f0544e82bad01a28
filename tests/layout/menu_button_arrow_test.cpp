// Every kind of button that opens a menu, drawn by the application's style at the size its layout gives
// it: the menu's arrow and the button's text share no column. Each is drawn three times, whole, without its
// text and without its menu, and the pixels that differ tell where the text and the arrow fall.
#include "platform/icons.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

using namespace kelm;

namespace {

struct MenuButtonCase {
    const char *name;
    // A button as the screens make it; `withMenu` false leaves its menu out.
    std::function<QAbstractButton *(const QString &text, bool withMenu)> make;
};

QToolButton *toolButton(const QString &text, bool withMenu, QToolButton::ToolButtonPopupMode mode,
                        const char *icon = nullptr) {
    auto *button = new QToolButton;
    button->setText(text);
    if (icon) {
        button->setIcon(Icons::icon(QString::fromLatin1(icon)));
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    }
    button->setPopupMode(mode);
    if (withMenu)
        button->setMenu(new QMenu(button));
    return button;
}

const std::vector<MenuButtonCase> &menuButtons() {
    static const std::vector<MenuButtonCase> cases{
        {"a tool button that opens its menu at once (Copy URL)",
         [](const QString &text, bool withMenu) {
             return toolButton(text, withMenu, QToolButton::InstantPopup);
         }},
        {"the same with an icon beside its text (Add output)",
         [](const QString &text, bool withMenu) {
             return toolButton(text, withMenu, QToolButton::InstantPopup, "plus");
         }},
        {"a tool button whose menu opens on a held press",
         [](const QString &text, bool withMenu) {
             return toolButton(text, withMenu, QToolButton::DelayedPopup);
         }},
        {"a push button with a menu",
         [](const QString &text, bool withMenu) {
             auto *button = new QPushButton(text);
             if (withMenu)
                 button->setMenu(new QMenu(button));
             return button;
         }},
    };
    return cases;
}

// The columns of `image` that differ from `other`, or none.
std::optional<std::pair<int, int>> differingColumns(const QImage &image, const QImage &other) {
    std::optional<std::pair<int, int>> columns;
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y)
            if (image.pixel(x, y) != other.pixel(x, y)) {
                columns = columns ? std::pair{columns->first, x} : std::pair{x, x};
                break;
            }
    return columns;
}

TEST(MenuButtonArrow, NoMenuButtonDrawsItsArrowOverItsText) {
    for (const QString &text :
         {QStringLiteral("Copy URL"), QStringLiteral("Add output"), QStringLiteral("Assign to member"),
          QStringLiteral("Assign scheduled task"), QStringLiteral("W")}) {
        for (const MenuButtonCase &item : menuButtons()) {
            SCOPED_TRACE(item.name);
            // Laid out as a toolbar or a card row lays it out: at its own size, a stretch beside it.
            QWidget row;
            auto *layout = new QHBoxLayout(&row);
            QAbstractButton *button = item.make(text, true);
            layout->addWidget(button);
            layout->addStretch(1);
            row.resize(600, 60);
            row.show();
            QApplication::processEvents();
            const QSize size = button->size();
            const auto drawn = [&](QAbstractButton &face) {
                face.resize(size);
                face.setAttribute(Qt::WA_DontShowOnScreen);
                face.show();
                return face.grab().toImage();
            };
            const QImage whole = drawn(*button);
            std::unique_ptr<QAbstractButton> noText(item.make(QString(), true));
            std::unique_ptr<QAbstractButton> bare(item.make(QString(), false));
            const QImage withoutText = drawn(*noText);
            const std::optional<std::pair<int, int>> textColumns = differingColumns(whole, withoutText);
            const std::optional<std::pair<int, int>> arrowColumns =
                differingColumns(withoutText, drawn(*bare));
            ASSERT_TRUE(textColumns) << "\"" << text.toStdString() << "\" drew no text";
            if (!arrowColumns)
                continue; // the style draws this kind without an arrow
            // At least one clear column between them: touching, the arrow reads as part of the last letter.
            EXPECT_LT(textColumns->second + 1, arrowColumns->first)
                << item.name << " \"" << text.toStdString() << "\", " << size.width()
                << " px wide: its text reaches column " << textColumns->second
                << " and its menu arrow starts at " << arrowColumns->first
                << ", so the arrow is drawn over or against the text";
        }
    }
}

} // namespace
