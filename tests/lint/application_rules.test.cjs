'use strict';
// The application-rules check refuses a rule put in from a start-up hook or on first use, or a filter put on
// the application object past the helper that keeps it under the leak checker, and lets through the
// installers the one list calls, an object's filter of its own and mentions in comments and texts.
const test = require('node:test');
const assert = require('node:assert/strict');
const rule = require('../../scripts/lint/rules/application_rules.cjs');
const { problemsOf } = require('./lint_fixture.cjs');

const LIST = `void installApplicationRules() {
    ui::keepOpeningFocus();
    installOutlineAccessibility();
    Drafts::install();
}`;

// The problems of `file` in a tree whose rules file lists the installers above.
const checkText = (file, text) =>
  problemsOf(rule, { [rule.RULES_FILE]: LIST, [file]: text }).filter((problem) => problem.startsWith(file));

const cases = [
  { name: 'a start-up hook', text: 'Q_COREAPP_STARTUP_FUNCTION(installAtStart)', refused: true },
  { name: 'a constructor hook', text: 'Q_CONSTRUCTOR_FUNCTION(installAtLoad)', refused: true },
  {
    name: 'a factory put in by a constructor',
    text: 'LinkButton::LinkButton(QWidget *parent)\n    : QPushButton(parent) {\n    installAccessibleFactory<LinkButton, A>();\n}',
    refused: true,
  },
  {
    name: 'a factory put in on first use',
    text: 'void keepWholeText(QAction &action) {\n    static const bool installed = [] {\n        QAccessible::installFactory(menuItemFactory);\n        return true;\n    }();\n}',
    refused: true,
  },
  {
    name: "a filter on the application object put in by a function the list misses",
    text: 'void setBusy(QWidget &area) {\n    qApp->installEventFilter(new BusyFilter(qApp));\n}',
    refused: true,
  },
  {
    name: 'a filter through the instance, put in by a function the list misses',
    text: 'void lazily() {\n    QCoreApplication::instance()->installEventFilter(filter);\n}',
    refused: true,
  },
  {
    name: 'an installer the list calls',
    text: 'void installOutlineAccessibility() {\n    QAccessible::removeFactory(f);\n    QAccessible::installFactory(f);\n}',
    refused: false,
  },
  {
    name: 'a filter the list puts in',
    text: 'void keepOpeningFocus() {\n    if (!qApp)\n        return;\n    addApplicationFilter(new Rule(qApp));\n}',
    refused: false,
  },
  {
    name: "a filter the list puts in past the leak checker's helper",
    text: 'void keepOpeningFocus() {\n    qApp->installEventFilter(new Rule(qApp));\n}',
    refused: true,
  },
  {
    name: "an object's own filter taken off past the helper",
    text: 'Panel::~Panel() {\n    qApp->removeEventFilter(this);\n}',
    refused: true,
  },
  {
    name: 'a filter the application object puts on itself in its constructor',
    text: 'class KelmApp : public QApplication {\n    KelmApp(int &argc, char **argv);\n};\nKelmApp::KelmApp(int &argc, char **argv)\n    : QApplication(argc, argv) {\n    installEventFilter(new Watch(this));\n}',
    refused: true,
  },
  {
    name: 'a function of another class named like one the list calls',
    text: 'class Drafts : public QObject {};\nclass Other : public QObject {};\nvoid Other::install() {\n    addApplicationFilter(new Watch(qApp));\n}',
    refused: true,
  },
  {
    name: "a member the list calls by its class",
    text: 'class Drafts : public QObject {};\nvoid Drafts::install() {\n    addApplicationFilter(new Watch(qApp));\n}',
    refused: false,
  },
  {
    name: 'an application filter made on first use',
    text: 'void setBusy(QWidget &area) {\n    installApplicationFilter<BusyFilter>();\n}',
    refused: true,
  },
  {
    name: 'an application filter whose handler the sanitizer would check on every object',
    text: 'class Watch : public QObject {\n    bool eventFilter(QObject *, QEvent *) override { return false; }\n};\nvoid keepOpeningFocus() {\n    installApplicationFilter<Watch>();\n}',
    refused: true,
  },
  {
    name: 'an application filter marked as seeing every object',
    text: 'class Watch : public QObject {\n    KELM_SEES_EVERY_OBJECT bool eventFilter(QObject *, QEvent *) override { return false; }\n};\nvoid keepOpeningFocus() {\n    installApplicationFilter<Watch>();\n}',
    refused: false,
  },
  { name: "an object's own filter for its life", text: 'Panel::Panel() {\n    addApplicationFilter(this);\n}', refused: false },
  {
    name: 'a filter through a local variable, put in by a function the list misses',
    text: 'void keepDrafts() {\n    QCoreApplication *application = QCoreApplication::instance();\n    application->installEventFilter(keeper);\n}',
    refused: true,
  },
  {
    name: 'a filter through a stored application object',
    text: 'Keeper::Keeper()\n    : m_app(qApp) {}\nvoid Keeper::start() {\n    m_app->installEventFilter(m_filter);\n}',
    refused: true,
  },
  {
    name: 'a filter through the instance cast to the widgets application',
    text: 'void lazily() {\n    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());\n    app->installEventFilter(new Watch(app));\n}',
    refused: true,
  },
  {
    name: 'a filter through an application passed by reference',
    text: 'void lazily(QApplication &app) {\n    app.installEventFilter(watch);\n}',
    refused: true,
  },
  {
    name: 'a filter through a local variable that the list puts in',
    text: 'class Rule : public QObject {\n    KELM_SEES_EVERY_OBJECT bool eventFilter(QObject *, QEvent *) override { return false; }\n};\nvoid keepOpeningFocus() {\n    QCoreApplication *application = QCoreApplication::instance();\n    addApplicationFilter(new Rule(application));\n}',
    refused: false,
  },
  {
    name: 'an unmarked filter the list puts in through a local variable',
    text: 'class Rule : public QObject {\n    bool eventFilter(QObject *, QEvent *) override { return false; }\n};\nvoid keepOpeningFocus() {\n    QCoreApplication *application = QCoreApplication::instance();\n    application->installEventFilter(new Rule(application));\n}',
    refused: true,
  },
  {
    name: "an object's own application filter whose handler is unmarked",
    text: 'class Panel : public QWidget {\n    bool eventFilter(QObject *, QEvent *) override;\n};\nPanel::Panel() {\n    addApplicationFilter(this);\n}',
    refused: true,
  },
  {
    name: "an object's own application filter whose handler is marked",
    text: 'class Panel : public QWidget {\n    KELM_SEES_EVERY_OBJECT bool eventFilter(QObject *, QEvent *) override;\n};\nPanel::Panel() {\n    addApplicationFilter(this);\n}',
    refused: false,
  },
  { name: 'a filter on a widget', text: 'void lazily(QWidget &field) {\n    field.installEventFilter(watch);\n}', refused: false },
  { name: 'a mention in a comment', text: '// Q_COREAPP_STARTUP_FUNCTION would be dropped\nint x;', refused: false },
  { name: 'a mention in a text', text: 'auto s = "QAccessible::installFactory(f)";', refused: false },
];

for (const c of cases) {
  test(`application rules: ${c.name}`, () => {
    const problems = checkText('a.cpp', c.text);
    assert.equal(problems.length > 0, c.refused, problems.join('\n') || 'nothing refused');
  });
}

test('application rules: a refusal names the line and the function', () => {
  const [problem] = checkText('x/a.cpp', 'int a;\nvoid lazily() {\n    QAccessible::installFactory(f);\n}');
  assert.match(problem, /^x\/a\.cpp:3: .*by lazily\b/);
});

test('application rules: the mark is asked of a filter whose class a header defines', () => {
  const problems = problemsOf(rule, {
    [rule.RULES_FILE]: LIST,
    'ui/keeper.h': 'class Keeper : public QObject {\n    bool eventFilter(QObject *watched, QEvent *event) override;\n};',
    'ui/keeper.cpp': 'Keeper *theKeeper = nullptr;\nvoid keepOpeningFocus() {\n    QCoreApplication *application = QCoreApplication::instance();\n    theKeeper = new Keeper(application);\n    addApplicationFilter(theKeeper);\n}',
  });
  assert.deepEqual(problems, ['ui/keeper.h:2: Keeper::eventFilter() sees every object of the application; mark it KELM_SEES_EVERY_OBJECT']);
});

test('application rules: a tree without the one list is refused', () => {
  assert.match(problemsOf(rule, { 'a.cpp': 'int a;' }).join('\n'), /application_rules\.cpp: missing/);
});
