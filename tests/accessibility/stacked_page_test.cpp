// A sheet that shows another page of a stack gives the keyboard straight to the new page's opening control
// when the keyboard was on the page that went (or nowhere), and leaves it alone anywhere else. That every
// stack of the sources switches its pages that way is the source lint's stacked-pages rule.
#include "accessible_events.h"
#include "test_support.h"
#include "ui/keys/return_key.h"
#include "ui/sheets/stacked_page.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <map>

using namespace kelm;
using namespace kelm::test;

namespace {

// A window with a field above a stack of two pages: a form (a field and its button) and a result page (a
// line selectable by the pointer and keys but no Tab stop, "Copy", and "Done", made Return's button when
// asked).
struct StackWindow {
    QWidget *window = nullptr;
    QLineEdit *outside = nullptr;
    QStackedWidget *stack = nullptr;
    QWidget *form = nullptr;
    QLineEdit *formField = nullptr;
    QPushButton *create = nullptr;
    QWidget *result = nullptr;
    QPushButton *copy = nullptr;
    QPushButton *done = nullptr;

    StackWindow(QWidget *top, bool doneIsReturns)
        : window(top) {
        auto *layout = new QVBoxLayout(window);
        outside = new QLineEdit(window);
        outside->setAccessibleName(QStringLiteral("Outside"));
        layout->addWidget(outside);
        stack = new QStackedWidget(window);
        layout->addWidget(stack);
        form = new QWidget(stack);
        auto *formLayout = new QVBoxLayout(form);
        formField = new QLineEdit(form);
        formField->setAccessibleName(QStringLiteral("Name"));
        create = new QPushButton(QStringLiteral("Create"), form);
        formLayout->addWidget(formField);
        formLayout->addWidget(create);
        stack->addWidget(form);
        result = new QWidget(stack);
        auto *resultLayout = new QVBoxLayout(result);
        auto *token = new QLabel(QStringLiteral("token"), result);
        token->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
        copy = new QPushButton(QStringLiteral("Copy"), result);
        done = new QPushButton(QStringLiteral("Done"), result);
        resultLayout->addWidget(token);
        resultLayout->addWidget(copy);
        resultLayout->addWidget(done);
        stack->addWidget(result);
        if (auto *dialog = qobject_cast<QDialog *>(window); dialog && doneIsReturns)
            ui::returnPresses(*dialog, *done);
    }
};

QString heardAs(QWidget *widget) {
    return widget ? accessibleReading(widget) : QStringLiteral("nothing");
}

} // namespace

TEST(StackedPageTest, TheKeyboardGoesStraightToTheNewPageOnlyFromThePageThatWent) {
    struct Case {
        const char *name;
        bool dialog;       // a sheet, or the main window
        bool doneReturns;  // the result page's "Done" is the button Return presses
        const char *start; // where the keyboard is as the page changes: "form", "outside" or "nowhere"
        const char *lands; // where it is then: "Done", the page's first control "Copy", or where it was
    };
    const Case cases[] = {
        {"from the page that goes, to the button Return presses", true, true, "form", "Done"},
        {"from the page that goes, to the first control of a page without one", true, false, "form", "Copy"},
        {"from nowhere in a sheet, to the opening control", true, true, "nowhere", "Done"},
        {"a field outside the stack keeps it", true, true, "outside", "outside"},
        {"the main window's field outside the stack keeps it", false, true, "outside", "outside"},
        {"nowhere in the main window stays nowhere", false, true, "nowhere", "nowhere"},
        {"from the main window's page that goes", false, true, "form", "Copy"},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        std::unique_ptr<QWidget> top;
        if (row.dialog)
            top = std::make_unique<QDialog>();
        else
            top = std::make_unique<QMainWindow>();
        QWidget *content = top.get();
        if (auto *main = qobject_cast<QMainWindow *>(top.get())) {
            content = new QWidget(main);
            main->setCentralWidget(content);
        }
        StackWindow shown(content, row.doneReturns);
        top->show();
        top->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(top.get()));
        const QString start = QString::fromLatin1(row.start);
        if (start == "form") {
            shown.create->setFocus(Qt::TabFocusReason);
        } else if (start == "outside") {
            shown.outside->setFocus(Qt::TabFocusReason);
        } else if (QWidget *focus = QApplication::focusWidget()) {
            focus->clearFocus();
        }
        QWidget *before = QApplication::focusWidget();
        AccessibleEventLog heard;
        ui::showPage(*shown.stack, *shown.result);
        EXPECT_EQ(shown.stack->currentWidget(), shown.result);

        const QString lands = QString::fromLatin1(row.lands);
        QWidget *expected = lands == "Done"      ? shown.done
                            : lands == "Copy"    ? shown.copy
                            : lands == "outside" ? shown.outside
                                                 : before;
        EXPECT_EQ(QApplication::focusWidget(), expected)
            << "the keyboard is on " << heardAs(QApplication::focusWidget()).toStdString() << ", not on "
            << heardAs(expected).toStdString();
        // Straight there: no control of the page that went, nor any other, is read on the way.
        const QStringList stray = heard.focusedBesides(expected);
        EXPECT_TRUE(stray.isEmpty() || expected == before)
            << "a screen reader heard on the way: " << stray.join(", ").toStdString();
        if (expected == before) {
            EXPECT_TRUE(heard.focused().isEmpty())
                << "the keyboard moved: " << heard.focused().first().reading.toStdString();
        }
    }
}
