// Return acts on the focused control: a focused button runs, a field runs only the button bound to it, and
// nothing else reaches an action that cannot be undone.
#include "return_key_cases.h"
#include "run_detail_fixture.h"
#include "ui/keys/return_key.h"
#include "work/run_detail.h"
#include "work/step_approval_review.h"
#include "work/task_closure_sheet.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace kelm {
namespace {

using namespace test;

// A dialog with the controls Qt treats differently on Return, each logging its name when it runs.
struct ProbeDialog {
    // Declared first, because the controls below are created with it as their parent. It owns
    // them, so the raw pointers are valid for as long as the probe lives.
    QDialog dialog;
    // Names in the order the controls ran; a control that ran twice is listed twice.
    QStringList ran;
    // The one field that the constructor binds to a button. The search field stays unbound, for
    // contrast.
    QLineEdit *name = new QLineEdit(&dialog);
    QLineEdit *search = new QLineEdit(&dialog);
    QListWidget *list = new QListWidget(&dialog);
    QComboBox *combo = new QComboBox(&dialog);
    QPlainTextEdit *notes = new QPlainTextEdit(&dialog);
    QCheckBox *check = new QCheckBox(QStringLiteral("Check"), &dialog);
    QToolButton *tool = new QToolButton(&dialog);
    QPushButton *cancel = new QPushButton(QStringLiteral("Cancel"), &dialog);
    QPushButton *disabled = new QPushButton(QStringLiteral("Disabled"), &dialog);
    QPushButton *remove = new QPushButton(QStringLiteral("Remove"), &dialog);
    QDialogButtonBox *box = new QDialogButtonBox(&dialog);
    // Made by the button box, so the box has to be declared before it.
    QPushButton *ok = box->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    // Null until the end of the constructor, since it must be created after the dialog is shown.
    QPushButton *late = nullptr;

    ProbeDialog() {
        auto *layout = new QHBoxLayout(&dialog);
        for (QWidget *widget : std::initializer_list<QWidget *>{name, search, list, combo, notes, check, tool,
                                                                cancel, disabled, remove, box})
            layout->addWidget(widget);
        list->addItems({QStringLiteral("One"), QStringLiteral("Two")});
        // Gives the list a current item, so Return lands on a row and not on an empty selection.
        list->setCurrentRow(0);
        combo->addItems({QStringLiteral("A"), QStringLiteral("B")});
        // It is still logged below, so a click that got through would show up.
        disabled->setEnabled(false);
        remove->setDefault(true); // what a sheet written for Qt's own rule does
        log(check, "check");
        log(tool, "tool");
        log(cancel, "cancel");
        log(disabled, "disabled");
        log(remove, "remove");
        log(ok, "ok");
        // Called after a default was set on another button, so the binding has to take that
        // default away and not merely avoid adding one.
        ui::bindReturn(dialog, *name, *ok);
        // It opens on a field whose Return runs nothing: Return on a control that takes no keyboard (the
        // disabled button) reaches the dialog with the keyboard where it opened.
        search->setFocus();
        dialog.show();
        // Made once the dialog is up, so it gets Qt's auto-default setting.
        late = new QPushButton(QStringLiteral("Late"), &dialog);
        layout->addWidget(late);
        late->show();
        log(late, "late");
    }
    // The dialog is the context object, so the connections end with it. The name is kept as a bare
    // pointer, which is fine for string literals but not for a temporary string.
    void log(QAbstractButton *button, const char *what) {
        QObject::connect(button, &QAbstractButton::clicked, &dialog, [this, what] { ran.append(what); });
    }
};

TEST(ReturnKeyTest, RunsTheFocusedButtonOrTheFieldsOwnButtonAndNothingElse) {
    struct Case {
        const char *control;
        // A function and not a pointer, because each case builds its own dialog and the control
        // exists only then.
        std::function<QWidget *(ProbeDialog &)> widget;
        QStringList ran;
    };
    const Case cases[] = {
        {"bound field", [](ProbeDialog &p) { return p.name; }, {"ok"}},
        {"unbound field", [](ProbeDialog &p) { return p.search; }, {}},
        {"list", [](ProbeDialog &p) { return p.list; }, {}},
        {"combo box", [](ProbeDialog &p) { return p.combo; }, {}},
        {"text editor", [](ProbeDialog &p) { return p.notes; }, {}},
        {"check box, which Return never changes", [](ProbeDialog &p) { return p.check; }, {}},
        {"tool button", [](ProbeDialog &p) { return p.tool; }, {"tool"}},
        {"cancel", [](ProbeDialog &p) { return p.cancel; }, {"cancel"}},
        {"disabled button", [](ProbeDialog &p) { return p.disabled; }, {}},
        {"former default", [](ProbeDialog &p) { return p.remove; }, {"remove"}},
        {"button box accept", [](ProbeDialog &p) { return p.ok; }, {"ok"}},
        {"button made later", [](ProbeDialog &p) { return p.late; }, {"late"}},
    };
    for (const Case &c : cases) {
        // A new dialog for each case, so neither the focus nor a default button left by one press
        // can affect the next.
        ProbeDialog probe;
        QWidget *control = c.widget(probe);
        pressReturnOn(*control);
        // Compares the whole log, so running the right button twice fails as surely as running the
        // wrong one.
        EXPECT_EQ(probe.ran, c.ran) << c.control;
        // The probe connects nothing that closes the dialog, so a hidden dialog would mean that
        // Return was taken as accept or reject.
        EXPECT_TRUE(probe.dialog.isVisible()) << c.control;
    }
}

TEST(ReturnKeyTest, AfterAButtonHadTheFocusReturnElsewhereStillRunsNothing) {
    ProbeDialog probe;
    pressReturnOn(*probe.late); // Qt keeps an auto-default button as the default once it lost the focus
    pressReturnOn(*probe.cancel);
    // The two presses above ran their own buttons. Only what the next presses add is of interest.
    probe.ran.clear();
    // None of these runs anything by itself, so an entry in the log could only come from a button
    // that stayed the default.
    for (QWidget *control : std::initializer_list<QWidget *>{probe.list, probe.search, probe.combo})
        pressReturnOn(*control);
    EXPECT_EQ(probe.ran, QStringList());
}

TEST(ReturnKeyTest, TheBoundButtonLooksLikeTheDefaultOnlyWhileItsFieldHasTheFocus) {
    ProbeDialog probe;
    // A widget gets a focus event only in the active window; without this, setFocus would merely
    // note which widget is to have the focus.
    QApplication::setActiveWindow(&probe.dialog);
    probe.name->setFocus();
    QCoreApplication::processEvents();
    EXPECT_TRUE(probe.ok->isDefault());
    // The constructor made this button the default, so it must have lost that role to the bound
    // one.
    EXPECT_FALSE(probe.remove->isDefault());
    probe.list->setFocus();
    QCoreApplication::processEvents();
    EXPECT_FALSE(probe.ok->isDefault());
    // Disabled while the field is still bound to it: Return must then do nothing, and not fall
    // through to another button.
    probe.ok->setEnabled(false);
    pressReturnOn(*probe.name);
    EXPECT_EQ(probe.ran, QStringList()) << "a disabled bound button does not run";
}

// ----- Sheets with an action that cannot be undone ------------------------------------------------------

template <typename Sheet> struct SheetCase {
    const char *control;
    // Looked up on the sheet of the current case, since each case opens a new one.
    std::function<QWidget *(Sheet &)> widget;
    QString ran; // a core method, "dismissed", or empty for nothing
};

// Tells what a Return did by comparing call counts: mark() stores them before the sheet is made,
// and ran() names the methods whose count grew since. The core is shared by the cases of a test
// and its counts only add up, so mark() has to be called anew for each case.
class ReturnInWorkSheetsTest : public ::testing::Test {
protected:
    // Only these methods are watched. A sheet with a further action needs its method here and a
    // reply in SetUp, or ran() will not report it.
    static constexpr const char *kMethods[] = {"task.decideApproval", "task.close"};
    RunDetailHarness harness;

    void SetUp() override {
        harness.core().reply("task.decideApproval", FakeReply::ok("{}"));
        harness.core().reply("task.close", FakeReply::ok("{}"));
    }
    // Call counts at the last mark(); a method not yet stored counts as 0.
    QMap<QString, int> before;

    void mark() {
        for (const char *method : kMethods)
            before[method] = harness.core().count(method);
    }
    // What a Return ran since mark().
    QString ran(const QWidget &sheet) {
        // Methods come first and "dismissed" last, so a sheet that saves and then closes gives
        // "task.close,dismissed". ClosingSheet relies on this order.
        QStringList ran;
        for (const char *method : kMethods)
            if (harness.core().count(method) > before.value(method))
                ran.append(method);
        if (!sheet.isVisible())
            ran.append("dismissed");
        return ran.join(',');
    }
};

TEST_F(ReturnInWorkSheetsTest, RunDetailWithAPendingApproval) {
    // The pending approval is what gives the sheet a deciding card, and with it the comment editor
    // and the two decision buttons.
    QJsonObject step = stepJson("s1", "r1", 0, "active");
    step.insert("approval", approvalJson("a1", "r1", "pending"));
    harness.setWork(summaryWork({runJson("r1", 3)}, {step}));
    harness.core().reply("system.workDetail", FakeReply::ok(detailJson(runJson("r1", 3), {step})));
    // Matches by text, and skips buttons hidden within the sheet. It gives null when there is
    // none, which the assertion in the loop reports before the press.
    const auto closeButton = [](RunDetail &detail) -> QWidget * {
        for (QPushButton *button : detail.findChildren<QPushButton *>())
            if (button->text() == "Close" && button->isVisibleTo(&detail))
                return button;
        return nullptr;
    };
    const SheetCase<RunDetail> cases[] = {
        {"step list", [](RunDetail &d) { return d.findChild<QListWidget *>(); }, ""},
        {"close", closeButton, "dismissed"},
        {"comment", [](RunDetail &d) { return d.decidingCard()->commentEditor(); }, ""},
        {"request changes", [](RunDetail &d) { return d.decidingCard()->requestChangesButton(); },
         "task.decideApproval"},
        {"approve", [](RunDetail &d) { return d.decidingCard()->approveButton(); }, "task.decideApproval"},
    };
    for (const SheetCase<RunDetail> &c : cases) {
        mark();
        RunDetail detail(harness.model(), "r1", std::nullopt);
        detail.show();
        // The card is not there as soon as the sheet shows. Three of the lookups go through
        // decidingCard() without a null check, so they must not run before this wait.
        ASSERT_TRUE(spinUntil([&] { return detail.decidingCard() != nullptr; })) << c.control;
        QWidget *control = c.widget(detail);
        ASSERT_TRUE(control) << c.control;
        pressReturnOn(*control);
        EXPECT_EQ(ran(detail), c.ran) << c.control;
        // Only cases that expect a decision look at the parameters, since before the first
        // decision the list is empty and has no last entry.
        if (!c.ran.isEmpty() && c.ran != "dismissed") {
            const QString decision =
                harness.core().paramsOf("task.decideApproval").last().value("decision").toString();
            // Both buttons call the same method, so the method name alone cannot tell an approval
            // from a request for changes.
            EXPECT_EQ(decision, QString(c.control) == "approve" ? "approve" : "request_changes") << c.control;
        }
        // Lets the save finish before the sheet is destroyed at the end of this pass. The card
        // itself may disappear once the decision is made, so its absence counts as finished too.
        EXPECT_TRUE(spinUntil([&] { return !detail.decidingCard() || !detail.decidingCard()->saving(); }))
            << c.control << ": the decision's save never ended";
    }
}

TEST_F(ReturnInWorkSheetsTest, RunDetailOpensOnItsStepsAndEscapeClosesIt) {
    const QJsonArray steps{stepJson("s1", "r1", 0, "completed"), stepJson("s2", "r1", 1, "active")};
    harness.setWork(summaryWork({runJson("r1", 3)}, steps));
    harness.core().reply("system.workDetail", FakeReply::ok(detailJson(runJson("r1", 3), steps)));
    RunDetail detail(harness.model(), "r1", std::nullopt);
    detail.show();
    QApplication::setActiveWindow(&detail);
    QCoreApplication::processEvents();
    // Found by its object name, so another list in the sheet cannot be taken for it.
    auto *stepList = detail.findChild<QListWidget *>("runSteps");
    ASSERT_TRUE(stepList);
    // The test never sets the focus itself; the sheet must have chosen the list on its own.
    EXPECT_EQ(detail.focusWidget(), stepList) << "the first focus is one a person can see";
    // A current row of -1 would mean that no step is selected.
    EXPECT_GE(stepList->currentRow(), 0) << "a step shows where the focus is";
    // Sent to the list and not to the sheet, so the key has to pass through the focused control to
    // close it.
    QTest::keyClick(stepList, Qt::Key_Escape);
    EXPECT_FALSE(detail.isVisible());
}

TEST_F(ReturnInWorkSheetsTest, ClosingSheet) {
    // Goes through JSON, so the run is decoded in the same way as a record from the core.
    const TaskRun run = decodeRecord<TaskRun>(QJsonDocument(runJson("r1", 5)).toJson());
    const SheetCase<TaskClosureSheet> cases[] = {
        {"note", [](TaskClosureSheet &s) { return s.noteEditor(); }, ""},
        {"keep open", [](TaskClosureSheet &s) { return s.keepOpenButton(); }, "dismissed"},
        {"confirm", [](TaskClosureSheet &s) { return s.confirmButton(); }, "task.close"},
    };
    // Each control is tried with both outcomes, which makes six sheets; Return must behave the
    // same whether the task is completed or cancelled.
    for (const TaskClosureOutcome outcome : {TaskClosureOutcome::completed, TaskClosureOutcome::cancelled}) {
        for (const SheetCase<TaskClosureSheet> &c : cases) {
            mark();
            TaskClosureSheet sheet(harness.model(), TaskClosureRequest::make(run, outcome));
            sheet.show();
            pressReturnOn(*c.widget(sheet));
            if (c.ran == "task.close") {
                // The sheet is a local of this pass, so its save has to end before it goes out of
                // scope.
                ASSERT_TRUE(spinUntil([&] { return !sheet.saving(); })) << c.control;
            }
            // Confirming may also close the sheet, so only the first entry is compared:
            // "task.close,dismissed" passes as "task.close". For the note the result is empty, and
            // splitting an empty string still gives one empty entry, so first() is valid.
            EXPECT_EQ(ran(sheet).split(',').first(), c.ran) << c.control;
        }
    }
}

} // namespace
} // namespace kelm
