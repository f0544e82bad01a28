// A sheet, dialog or window other than the main window as a person meets it on the smallest screen the
// application is made for: no larger than the smallest main window, whatever it holds, within its screen's
// free area with its frame around it, and the buttons that close it (its default one, "Cancel", "Close",
// "Done") in view without scrolling.
#pragma once

#include "layout_sweep.h"
#include "ui/sheets/sheet_size.h"

#include <QLayout>
#include <QPushButton>
#include <QScreen>
#include <QStringList>
#include <QWidget>

namespace kelm::test {

inline bool closesItsWindow(const QPushButton *button) {
    static const QStringList closing{QStringLiteral("Cancel"), QStringLiteral("Close"),
                                     QStringLiteral("Done")};
    return button->isDefault() || closing.contains(QString(button->text()).remove(QLatin1Char('&')));
}

inline QStringList sheetFitFaults(QWidget *top) {
    QStringList faults;
    const QSize smallest = ui::kSmallestWindow;
    if (top->width() > smallest.width() || top->height() > smallest.height())
        faults.append(QStringLiteral("is %1x%2 px, larger than the smallest main window (%3x%4 px)")
                          .arg(top->width())
                          .arg(top->height())
                          .arg(smallest.width())
                          .arg(smallest.height()));
    // With the frame the window manager draws around it, within the free area of its screen: a sheet held to
    // the smallest window alone ends below a screen of that size by the height of its title bar.
    if (const QScreen *screen = top->screen()) {
        const QSize framed = top->frameGeometry().size();
        const QSize available = screen->availableGeometry().size();
        if (framed.width() > available.width() || framed.height() > available.height())
            faults.append(
                QStringLiteral("is %1x%2 px with its frame, larger than the %3x%4 px free on its screen")
                    .arg(framed.width())
                    .arg(framed.height())
                    .arg(available.width())
                    .arg(available.height()));
    }
    // The frame here is thinner than a desktop's: a window manager's title bar and border take some 30 px of
    // the height. Whatever it holds, the sheet must be able to give that up, its body scrolling, rather than
    // run below the screen or squeeze its buttons out.
    if (const QScreen *screen = top->screen(); screen && top->layout()) {
        constexpr int desktopFrame = 32;
        const int least = top->layout()->totalMinimumSize().height();
        const int room = screen->availableGeometry().height() - desktopFrame;
        if (least > room)
            faults.append(QStringLiteral("cannot be less than %1 px tall, more than the %2 px a screen of "
                                         "%3 px leaves it under a desktop's title bar")
                              .arg(least)
                              .arg(room)
                              .arg(screen->availableGeometry().height()));
    }
    // Qt sizes a window the program left unsized by its hint as it shows, bounded only by two thirds of the
    // screen: a sheet whose content asks for more than the smallest window then opens taller than it on a
    // screen 1000 px tall, however it lays out on a small one.
    const QLayout *layout = top->layout();
    const QSize hint = top->sizeHint();
    const int asked =
        layout && layout->hasHeightForWidth() ? layout->totalHeightForWidth(hint.width()) : hint.height();
    const bool sizedByQt = !top->testAttribute(Qt::WA_Resized);
    if (sizedByQt && asked > smallest.height() && top->maximumHeight() > smallest.height())
        faults.append(QStringLiteral("was sized by Qt as it showed, to the %1 px of height it asks for, "
                                     "which only the screen bounds: on a large screen it opens taller than "
                                     "the smallest main window's %2 px")
                          .arg(asked)
                          .arg(smallest.height()));
    for (QPushButton *button : top->findChildren<QPushButton *>()) {
        if (!shownIn(button, top) || !closesItsWindow(button))
            continue;
        const Reach reach = reachOf(button, top);
        QString where;
        for (const QWidget *at = button->parentWidget(); at && at != top; at = at->parentWidget())
            if (auto *area = qobject_cast<const QAbstractScrollArea *>(at->parentWidget());
                area && area->viewport() == at)
                where = QStringLiteral(" scrolls with ") + controlName(area);
        if (where.isEmpty() && reach.visible.size() != button->size())
            where = QStringLiteral(" is not all in the window");
        if (!where.isEmpty())
            faults.append(controlName(button) + where +
                          QStringLiteral(", so it is out of view until scrolled to"));
    }
    return faults;
}

} // namespace kelm::test
