#include "ui/sheets/stacked_page.h"

#include "ui/keys/return_key.h"

#include <QDialog>
#include <QPushButton>
#include <QStackedWidget>

namespace kelm::ui {

namespace {

// A control of `page` that takes Tab once the page shows; the page itself may still be hidden.
bool takesTab(const QWidget *control, const QWidget *page) {
    return control != page && page->isAncestorOf(control) && (control->focusPolicy() & Qt::TabFocus) &&
           !control->focusProxy() && control->isVisibleTo(page) && control->isEnabled();
}

} // namespace

QWidget *pageOpeningControl(QWidget &page) {
    if (const auto *dialog = qobject_cast<const QDialog *>(page.window())) {
        if (QPushButton *button = returnButton(*dialog); button && takesTab(button, &page))
            return button;
    }
    for (QPushButton *button : page.findChildren<QPushButton *>()) {
        if (button->isDefault() && takesTab(button, &page))
            return button;
    }
    for (QWidget *at = page.nextInFocusChain(); at && at != &page; at = at->nextInFocusChain()) {
        if (!page.isAncestorOf(at))
            continue;
        if (takesTab(at, &page))
            return at;
    }
    return nullptr;
}

void showPage(QStackedWidget &stack, QWidget &page) {
    QWidget *leaving = stack.currentWidget();
    if (leaving == &page || stack.indexOf(&page) < 0)
        return;
    // The window's own focus child: the window need not be active (a sheet stands over it). The main
    // window keeps the keyboard where the person left it, even nowhere.
    QWidget *focus = stack.window()->focusWidget();
    const bool moves = (!focus && qobject_cast<const QDialog *>(stack.window())) ||
                       (focus && leaving && leaving->isAncestorOf(focus));
    if (!moves) {
        stack.setCurrentWidget(&page);
        return;
    }
    // The new page shows before the old one hides, and its control takes the keyboard in between: the
    // keyboard goes nowhere else, and never to a control that does not show. Nothing is drawn meanwhile.
    if (QWidget *opening = pageOpeningControl(page)) {
        page.show();
        opening->setFocus(Qt::OtherFocusReason);
    }
    stack.setCurrentWidget(&page);
}

void showPage(QStackedWidget &stack, int index) {
    if (QWidget *page = stack.widget(index))
        showPage(stack, *page);
}

} // namespace kelm::ui
