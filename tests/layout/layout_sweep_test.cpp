// Every screen of the main window, every sheet it opens and every dialog class, laid out at the smallest
// window and at a large one over names of 250 characters, 300 without a space and with "&": nothing runs
// out of its window or past what its scroll area reaches, no two siblings are drawn over each other, a
// button takes the click at its centre, and a label shows its whole text, elided with "…" or wrapped into
// lines that all show.
#include "close_sheet.h"
#include "collections/entry_detail_sheet.h"
#include "dialog_sweep.h"
#include "every_dialog.h"
#include "knowledge/views/knowledge_library_view.h"
#include "layout_sweep.h"
#include "long_name_workspace.h"
#include "real_window_world.h"
#include "releases/release_editor.h"
#include "releases/releases_view.h"
#include "screen_settled.h"
#include "sheet_fit.h"
#include "shell/main_window.h"
#include "shell/sheet_host.h"
#include "team/composer/team_dictation_dock.h"
#include "team/dock/team_activity_dock.h"
#include "ui/text/elided_label.h"
#include "ui/text/wrapping_label.h"
#include "window_screens.h"
#include "window_sheets.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace kelm;
using namespace kelm::test;
using namespace std::chrono_literals;

namespace {

// A row drawn as a rounded box `inset` px in from the list's sides and `above` px below the row's top.
class BoxRowDelegate : public QStyledItemDelegate {
public:
    BoxRowDelegate(int inset, int above, QObject *parent)
        : QStyledItemDelegate(parent)
        , m_inset(inset)
        , m_above(above) {}
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &) const override {
        painter->setBrush(option.palette.highlight());
        painter->setPen(Qt::NoPen);
        painter->drawRoundedRect(option.rect.adjusted(m_inset, m_above, -m_inset, -1), 6, 6);
    }
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override { return {200, 40}; }

private:
    int m_inset, m_above;
};

// Faults the sweep finds that are being mended elsewhere: the place (a dialog's is "dialog " and its class),
// a part of the fault's message, and what mends it. A listed fault that no longer shows fails too, so the
// list only shrinks.
struct KnownFault {
    const char *place;
    const char *message;
    const char *mendedBy;
};
const QList<KnownFault> kKnownFaults{
    {"dialog EntryDetailSheet", "QPushButton text \"Close\"",
     "its Close scrolls with the rest of the sheet: the body is to scroll below a header that stays"},
    {"Details of", "QPushButton text \"Close\"",
     "its Close scrolls with the rest of the sheet: the body is to scroll below a header that stays"},
};

const QList<QSize> kWindowSizes{MainWindow::kMinimumSize, QSize(1600, 1000)};

QString sizeName(QSize size) {
    return QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
}

class LayoutSweep {
public:
    explicit LayoutSweep(bool dialogs)
        : m_dialogs(dialogs) {}

    // Checks `top` as laid out now, at `place`.
    void check(QWidget *top, const QString &place) {
        // A loaded machine lays a new screen out over several passes: what it settles on is what is seen.
        spinUntilOrTimeout([&] { return layoutFaults(top).isEmpty(); }, std::chrono::seconds(3));
        for (const QString &fault : layoutFaults(top))
            add(place, fault);
    }
    // Checks `top`, a sheet or dialog, also for its size and its closing buttons.
    void checkSheet(QWidget *top, const QString &place) {
        check(top, place);
        for (const QString &fault : sheetFitFaults(top))
            add(place, fault);
    }

    void add(const QString &place, const QString &fault) {
        const auto known = std::find_if(kKnownFaults.cbegin(), kKnownFaults.cend(), [&](const KnownFault &k) {
            return place.contains(QLatin1String(k.place)) && fault.contains(QLatin1String(k.message));
        });
        if (known != kKnownFaults.cend())
            m_seenKnown.insert(int(known - kKnownFaults.cbegin()));
        else
            m_faults.append(place + QStringLiteral(": ") + fault);
    }

    void expectNone() const {
        EXPECT_TRUE(m_faults.isEmpty()) << m_faults.size() << " layout faults:\n  "
                                        << m_faults.join(QStringLiteral("\n  ")).toStdString();
    }
    void expectKnownStillSeen() const {
        for (int i = 0; i < kKnownFaults.size(); ++i)
            EXPECT_TRUE(m_seenKnown.contains(i) || ofDialogs(kKnownFaults.at(i)) != m_dialogs)
                << "listed fault no longer shows, take it off the list: " << kKnownFaults.at(i).place << " / "
                << kKnownFaults.at(i).message;
    }

private:
    static bool ofDialogs(const KnownFault &fault) {
        const QLatin1String place(fault.place);
        return place.startsWith(QLatin1String("dialog "));
    }

    bool m_dialogs;
    QStringList m_faults;
    QSet<int> m_seenKnown;
};

// The sweep itself: each kind of fault, built small, is named with what a person sees; the same controls
// laid out whole are not.
TEST(LayoutFaultsTest, EachKindOfFaultIsNamedAndAWholeLayoutIsNot) {
    const QString longText = LongNameWorkspace::unbroken("Name");
    struct Case {
        const char *fault;
        std::function<void(QWidget &)> build;
        const char *named; // a part of the message, empty for a layout without fault
    };
    // A word-wrapped label 200 px wide, `height` px tall or as tall as its lines for -1.
    const auto wrapping = [](QWidget &top, int height) {
        auto *label = new QLabel(LongNameWorkspace::spaced("Note"), &top);
        label->setWordWrap(true);
        label->setGeometry(10, 10, 200, height < 0 ? label->heightForWidth(200) : height);
    };
    // A framed scroll area holding a column of fields `margin` px in from its edges.
    const auto scrolledColumn = [](QWidget &top, int margin) {
        auto *area = new QScrollArea(&top);
        area->setGeometry(0, 0, 300, 200);
        area->setWidgetResizable(true);
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(margin, margin, margin, margin);
        column->addWidget(new QLineEdit("1.0"));
        column->addStretch(1);
        area->setWidget(content);
    };
    // A list of rows drawn as boxes 4 px in from its sides and `above` px below each row's top.
    const auto boxList = [](QWidget &top, int above) {
        auto *list = new QListView(&top);
        list->setGeometry(0, 0, 300, 200);
        list->setFrameShape(QFrame::NoFrame);
        auto *model = new QStandardItemModel(list);
        model->appendRow(new QStandardItem("Build 12"));
        list->setModel(model);
        list->setItemDelegate(new BoxRowDelegate(4, above, list));
    };
    const Case cases[] = {
        {"a one-line label narrower than its text",
         [&](QWidget &top) { (new QLabel(longText, &top))->setGeometry(10, 10, 200, 20); },
         "is cut, not elided"},
        {"an elided label",
         [&](QWidget &top) {
             auto *label = new ui::ElidedLabel(longText, &top);
             label->setGeometry(10, 10, 200, 20);
         },
         ""},
        {"a wrapping label shorter than its lines", [&](QWidget &top) { wrapping(top, 20); },
         "last line is cut through"},
        {"a wrapping label as tall as its lines", [&](QWidget &top) { wrapping(top, -1); }, ""},
        {"a word-wrapped label holding a word longer than its line",
         [&](QWidget &top) {
             auto *label = new QLabel(longText, &top);
             label->setWordWrap(true);
             label->setGeometry(10, 10, 200, label->heightForWidth(200));
         },
         "cuts it rather than breaking it"},
        {"a link label holding a word longer than its line",
         [&](QWidget &top) {
             auto *label =
                 new QLabel(QStringLiteral("<a href=\"x\">%1</a>").arg(longText.toHtmlEscaped()), &top);
             label->setWordWrap(true);
             label->setGeometry(10, 10, 200, label->heightForWidth(200));
         },
         "cuts it rather than breaking it"},
        {"a link label given break opportunities",
         [&](QWidget &top) {
             auto *label = new QLabel(
                 QStringLiteral("<a href=\"x\">%1</a>").arg(ui::breakAnywhere(longText).toHtmlEscaped()),
                 &top);
             label->setWordWrap(true);
             label->setGeometry(10, 10, 200, label->heightForWidth(200));
         },
         ""},
        {"the application's wrapping label holding the same word",
         [&](QWidget &top) {
             auto *label = new ui::WrappingLabel(longText, &top);
             label->setGeometry(10, 10, 200, label->heightForWidth(200));
         },
         ""},
        {"the application's label told not to wrap",
         [&](QWidget &top) {
             auto *label = new ui::WrappingLabel(longText, &top);
             label->setWordWrap(false);
             label->setGeometry(10, 10, 200, label->sizeHint().height());
         },
         ""},
        {"a wrapping label held to its lines, the last elided",
         [&](QWidget &top) {
             auto *label = new ui::WrappingLabel(longText, &top);
             label->setMaximumLines(2);
             label->setGeometry(10, 10, 200, label->heightForWidth(200));
         },
         ""},
        {"a button past the window's edge",
         [](QWidget &top) { (new QPushButton("Save", &top))->setGeometry(350, 10, 80, 30); },
         "runs out of the window"},
        {"a button under a sibling drawn later",
         [](QWidget &top) {
             (new QPushButton("Send answer", &top))->setGeometry(10, 10, 120, 30);
             (new QWidget(&top))->setGeometry(0, 0, 200, 60);
         },
         "so a click there does not press it"},
        {"buttons side by side with no room between them",
         [](QWidget &top) {
             auto *row = new QWidget(&top);
             row->setGeometry(0, 0, 400, 60);
             (new QPushButton("Edit record", row))->setGeometry(10, 10, 120, 30);
             (new QPushButton("Use as baseline", row))->setGeometry(130, 10, 140, 30);
         },
         "touch, 0 px apart"},
        {"a field and a picker side by side with room between them",
         [](QWidget &top) {
             auto *row = new QWidget(&top);
             row->setGeometry(0, 0, 400, 60);
             (new QLineEdit(row))->setGeometry(10, 10, 200, 30);
             auto *picker = new QComboBox(row);
             picker->addItem("All collections");
             picker->setGeometry(216, 10, 150, 30);
         },
         ""},
        {"a button against the scroll bar of its list",
         [](QWidget &top) {
             auto *area = new QScrollArea(&top);
             area->setGeometry(0, 0, 300, 200);
             area->setFrameShape(QFrame::NoFrame);
             area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
             area->setWidgetResizable(true);
             auto *content = new QWidget;
             auto *row = new QHBoxLayout(content);
             row->setContentsMargins(0, 0, 0, 0);
             row->addStretch(1);
             row->addWidget(new QPushButton("Open conversation"));
             area->setWidget(content);
         },
         "runs up against its list's scroll bar"},
        {"a button narrower than its text",
         [](QWidget &top) {
             (new QPushButton("Clean eligible worktrees", &top))->setGeometry(10, 10, 60, 30);
         },
         "its text is cut"},
        {"a field at the top of a framed scroll area without a margin",
         [&](QWidget &top) { scrolledColumn(top, 0); }, "flush with its edge"},
        {"a field at the top of a framed scroll area with a margin",
         [&](QWidget &top) { scrolledColumn(top, 8); }, ""},
        {"a list that draws its first row as a box flush with its top",
         [&](QWidget &top) { boxList(top, 1); }, "flush with the list's top edge"},
        {"a list that draws its first row as a box with room above it",
         [&](QWidget &top) { boxList(top, 4); }, ""},
        {"a list of the toolkit's rows, each a band from side to side",
         [&](QWidget &top) {
             auto *list = new QListView(&top);
             list->setGeometry(0, 0, 300, 200);
             auto *model = new QStandardItemModel(list);
             model->appendRow(new QStandardItem("Build 12"));
             list->setModel(model);
         },
         ""},
        {"a control past what its scroll area scrolls to",
         [](QWidget &top) {
             auto *area = new QScrollArea(&top);
             area->setGeometry(0, 0, 300, 200);
             area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
             auto *content = new QWidget;
             content->resize(600, 100);
             (new QPushButton("Far", content))->setGeometry(450, 10, 80, 30);
             area->setWidget(content);
         },
         "can scroll to"},
        {"a control further down a scroll area that scrolls to it",
         [](QWidget &top) {
             auto *area = new QScrollArea(&top);
             area->setGeometry(0, 0, 300, 200);
             auto *content = new QWidget;
             content->resize(280, 800);
             (new QPushButton("Far", content))->setGeometry(10, 700, 80, 30);
             area->setWidget(content);
         },
         ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fault);
        QWidget top;
        top.resize(400, 300);
        c.build(top);
        top.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&top));
        const QStringList faults = layoutFaults(&top);
        if (QByteArray(c.named).isEmpty())
            EXPECT_TRUE(faults.isEmpty()) << faults.join("\n").toStdString();
        else
            EXPECT_TRUE(faults.size() == 1 && faults.first().contains(QLatin1String(c.named)))
                << faults.join("\n").toStdString();
    }
}

class LayoutSweepWindowTest : public ::testing::Test {
protected:
    void TearDown() override {
        window.reset();
        world.stop();
    }

    void start(const QString &node) {
        world.start(node);
        AppModel &app = *world.app;
        app.setNavigation("collections:" + world.collectionIDs.first());
        window = std::make_unique<MainWindow>(app, false, MenuActions{});
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        ASSERT_TRUE(spinUntil([&] { return !app.team().overviewMembers().isEmpty(); }, 20s));
        auto *dock = window->findChild<TeamActivityDock *>();
        ASSERT_TRUE(dock);
        dock->open(world.memberIDs.first(), world.conversationID, true);
        EXPECT_EQ(settleWindow(*window), QString()) << "with the member's conversation open in the dock";
    }

    // Waits for `screen` to show with nothing on it loading, and for the window's layout to settle.
    void settleScreen(DetailScreen screen, const QString &place) {
        QString lack;
        EXPECT_TRUE(spinUntil([&] { return (lack = screenNotSettled(*window, screen)).isEmpty(); }))
            << place.toStdString() << ": " << lack.toStdString();
        EXPECT_TRUE(settleLayout(*window)) << place.toStdString() << ": the layout kept changing";
    }

    // The window at `size`, laid out.
    void resizeTo(QSize size) {
        window->resize(size);
        // Whether it took the size is checked below, with what its content asks for.
        spinUntilOrTimeout([&] { return window->size() == size; }, 5s);
        EXPECT_TRUE(settleLayout(*window)) << "the layout kept changing at " << sizeName(size).toStdString();
        EXPECT_EQ(window->size(), size)
            << "the window would not take the size " << sizeName(size).toStdString()
            << ": its content asks for " << window->minimumSizeHint().width() << "x"
            << window->minimumSizeHint().height();
    }

    LongNameWorkspace world;
    std::unique_ptr<MainWindow> window;
};

TEST_F(LayoutSweepWindowTest, EveryScreenAndSheetAtTheSmallestAndALargeWindowOverLongNames) {
    KELM_NODE_OR_SKIP(node);
    start(node);
    ASSERT_FALSE(HasFatalFailure());
    AppModel &app = *world.app;
    const QList<WindowScreen> screens = windowScreens(world.collectionIDs.first(), world.memberIDs.first());
    expectEveryScreenListed(screens);
    LayoutSweep sweep(false);
    for (const QSize size : kWindowSizes) {
        resizeTo(size);
        for (const WindowScreen &screen : screens) {
            app.setNavigation(screen.navigation);
            settleScreen(screen.screen, screen.navigation);
            // The selected entry shows its row's buttons and the Details button.
            if (screen.navigation.startsWith(QLatin1String("collections:"))) {
                app.setSelectedEntryID(world.entryIDs.first());
                EXPECT_TRUE(settleLayout(*window)) << "the selected entry's row kept changing";
            }
            sweep.check(window.get(), screen.navigation + QStringLiteral(" at ") + sizeName(size));
        }
        // The organization's Team of one project, headed by the project's long name.
        for (const QString &projectID : world.projectIDs) {
            app.setNavigation("orgTeam:" + projectID);
            settleScreen(DetailScreen::OrganizationTeam, QStringLiteral("the Team of a project"));
            sweep.check(window.get(), QStringLiteral("orgTeam:") + projectID.left(8) +
                                          QStringLiteral(" at ") + sizeName(size));
        }

        app.setNavigation("collections:" + world.collectionIDs.first());
        settleScreen(DetailScreen::Collection, QStringLiteral("the collection"));
        QStringList covered;
        for (const auto &[field, open] : windowSheets(app, world.memberIDs.first())) {
            SCOPED_TRACE(field.toStdString());
            open();
            ASSERT_TRUE(spinUntil([&] { return window->sheets()->sheet(field) != nullptr; }, 5s));
            QDialog *sheet = window->sheets()->sheet(field);
            EXPECT_EQ(settleWindow(*sheet), QString());
            sweep.checkSheet(sheet,
                             QStringLiteral("sheet ") + field + QStringLiteral(" over ") + sizeName(size));
            ASSERT_TRUE(test::closeSheet(*window->sheets(), field))
                << field.toStdString() << " would not close";
            covered.append(field);
        }
        // The sheets about a member, each a window of its own over the main window.
        for (const auto &[name, open] : windowMemberSheets(app, world.memberIDs.first())) {
            SCOPED_TRACE(name.toStdString());
            open();
            QDialog *sheet = nullptr;
            ASSERT_TRUE(spinUntil(
                [&] {
                    sheet = qobject_cast<QDialog *>(QApplication::activeModalWidget());
                    return sheet && sheet->isVisible();
                },
                5s))
                << name.toStdString() << " did not open";
            EXPECT_EQ(settleWindow(*sheet), QString());
            sweep.checkSheet(sheet,
                             QStringLiteral("sheet ") + name + QStringLiteral(" over ") + sizeName(size));
            const QPointer<QDialog> shown = sheet;
            sheet->reject();
            ASSERT_TRUE(spinUntil([&] { return !shown || !shown->isVisible(); }, 5s))
                << name.toStdString() << " would not close";
        }
        // An entry's Details, over the long titles.
        for (const QString &entryID : world.entryIDs) {
            std::optional<Entry> entry;
            for (const Entry &candidate : app.snapshot().entries)
                if (candidate.id == entryID)
                    entry = candidate;
            ASSERT_TRUE(entry);
            app.setSelectedEntryID(entryID);
            app.showEntryDetails(*entry);
            EntryDetailSheet *details = nullptr;
            ASSERT_TRUE(spinUntil(
                [&] {
                    details = window->findChild<EntryDetailSheet *>();
                    return details && details->isVisible();
                },
                5s));
            EXPECT_EQ(settleWindow(*details), QString());
            sweep.checkSheet(details, QStringLiteral("Details of ") + entry->title.left(12) +
                                          QStringLiteral("… over ") + sizeName(size));
            details->reject();
            ASSERT_TRUE(spinUntil([&] { return !window->findChild<EntryDetailSheet *>(); }, 5s));
        }

        // Sheets about a task run: the dialog table lays them out.
        covered << "workDetail"
                << "taskClosure";
        for (const QString &field : window->sheets()->fields())
            EXPECT_TRUE(covered.contains(field)) << field.toStdString() << " is not in the sweep";
    }
    sweep.expectNone();
    sweep.expectKnownStillSeen();
}

// The texts people write at length, read where they are shown: the owner's message without a space and
// each member's answer (the second member's name has none), a build record's title, summary and notes in
// Releases and its editor, and Company Docs documents of long titles in folders of long names.
TEST_F(LayoutSweepWindowTest, MessagesBuildsAndDocumentsOfLongTexts) {
    KELM_NODE_OR_SKIP(node);
    start(node);
    ASSERT_FALSE(HasFatalFailure());
    AppModel &app = *world.app;
    const QString message = LongNameWorkspace::unbroken("Message");
    LayoutSweep sweep(false);
    const auto shown = [&](const QString &text) {
        for (QLabel *label : window->findChildren<QLabel *>())
            if (label->isVisible() && label->text() == text)
                return true;
        return false;
    };
    for (const QSize size : kWindowSizes) {
        resizeTo(size);
        for (const QString &memberID : world.memberIDs) {
            app.setNavigation("team:" + memberID);
            ASSERT_TRUE(spinUntil([&] { return shown(message); }, 10s))
                << "the owner's message did not show in the conversation with " << memberID.toStdString();
            settleScreen(DetailScreen::Team, QStringLiteral("the conversation with ") + memberID);
            sweep.check(window.get(), QStringLiteral("conversation with ") + memberID.left(8) +
                                          QStringLiteral(" at ") + sizeName(size));
        }

        app.setNavigation("releases");
        auto *releases = window->findChild<ReleasesView *>();
        ASSERT_TRUE(releases);
        ASSERT_TRUE(spinUntil([&] { return shown(world.buildSummary()); }, 10s))
            << "the build's details did not show its task's summary";
        settleScreen(DetailScreen::Releases, QStringLiteral("Releases"));
        sweep.check(window.get(), QStringLiteral("Releases at ") + sizeName(size));
        auto *edit = window->findChild<QPushButton *>("editRecord");
        ASSERT_TRUE(edit);
        edit->click();
        ASSERT_TRUE(spinUntil([&] { return releases->editor() && releases->editor()->isVisible(); }, 5s))
            << "Edit build record did not open";
        EXPECT_EQ(settleWindow(*releases->editor()), QString()) << "Edit build record";
        sweep.check(releases->editor(), QStringLiteral("Edit build record over ") + sizeName(size));
        releases->editor()->reject();
        ASSERT_TRUE(spinUntil([&] { return !releases->editor(); }, 5s));

        app.setNavigation("knowledge");
        KnowledgeLibraryView *docs = nullptr;
        ASSERT_TRUE(spinUntil(
            [&] {
                docs = nullptr;
                for (KnowledgeLibraryView *view : window->findChildren<KnowledgeLibraryView *>())
                    if (view->isVisible())
                        docs = view;
                return docs && docs->documentList()->model() &&
                       docs->documentList()->model()->rowCount() >= world.documentIDs.size();
            },
            10s))
            << "Company Docs did not list the documents";
        settleScreen(DetailScreen::Knowledge, QStringLiteral("Company Docs"));
        sweep.check(window.get(), QStringLiteral("Company Docs at ") + sizeName(size));
        QAbstractItemModel *rows = docs->documentList()->model();
        qsizetype opened = 0;
        for (int row = 0; row < rows->rowCount(); ++row) {
            const QModelIndex index = rows->index(row, 0);
            emit docs->documentList()->clicked(index);
            if (!spinUntil(
                    [&] {
                        return docs->model().selected().has_value() &&
                               docs->model().selected()->title == index.data().toString();
                    },
                    2s))
                continue; // a folder's heading opens nothing
            ++opened;
            settleScreen(DetailScreen::Knowledge, index.data().toString());
            sweep.check(window.get(), QStringLiteral("document ") + index.data().toString().left(12) +
                                          QStringLiteral("… at ") + sizeName(size));
        }
        EXPECT_EQ(opened, world.documentIDs.size()) << "not every document opened from its row";
    }
    sweep.expectNone();
}

// The longest name the core accepts of a project, collection, entry, member or scheduled task.
constexpr qsizetype kLongestName = 2000;

// The dictation strip at the foot of the window, naming a member, a project and a conversation of long names
// (the member's with spaces and without), with the notice a dictation leaves: each name on one line ending
// in "…", and the strip no taller than a quarter of the window.
TEST_F(LayoutSweepWindowTest, TheDictationStripOverLongNames) {
    KELM_NODE_OR_SKIP(node);
    start(node);
    ASSERT_FALSE(HasFatalFailure());
    AppModel &app = *world.app;
    auto *strip = window->findChild<TeamDictationDock *>();
    ASSERT_TRUE(strip);
    const WorkspaceNames names = LongNameWorkspace::names();
    LayoutSweep sweep(false);
    for (const QSize size : kWindowSizes) {
        resizeTo(size);
        for (qsizetype i = 0; i < world.memberIDs.size(); ++i) {
            TeamConversationTarget target;
            target.key = {world.memberIDs.at(i), world.conversationIDs.at(i)};
            target.memberName = names.members.at(i);
            target.projectName = names.projects.at(i);
            target.conversationTitle = names.conversation;
            target.projectID = world.projectIDs.first();
            app.team().setComposerNotice(TeamComposerNotice{
                QUuid::createUuid(), target, QStringLiteral("Check the transcript before sending."), true});
            ASSERT_TRUE(spinUntil([&] { return strip->recipientTitle() == target.memberName; }, 5s));
            EXPECT_TRUE(settleLayout(*window)) << "the strip kept changing";
            const QString place = QStringLiteral("dictation strip for ") + target.memberName.left(12) +
                                  QStringLiteral("… at ") + sizeName(size);
            sweep.check(window.get(), place);
            EXPECT_LE(strip->height(), window->height() / 4)
                << place.toStdString() << ": the strip takes " << strip->height() << " of "
                << window->height() << " px";
        }
        app.team().setComposerNotice(std::nullopt);
    }
    sweep.expectNone();
}

// The names a dialog shows, as long as people make them: with spaces between words or without a break
// opportunity, each holding "&", or as long as the core accepts without a space. A conversation's title
// is held to 100 characters.
enum class NameLength { Spaced, Unbroken, Longest };
DialogNames longDialogNames(NameLength kind) {
    const auto name = [kind](const char *lead, qsizetype length = -1) {
        const QString text = QString::fromLatin1(lead);
        if (kind == NameLength::Spaced)
            return LongNameWorkspace::spaced(text, length < 0 ? 250 : length);
        if (kind == NameLength::Longest)
            return LongNameWorkspace::unbroken(text, length < 0 ? kLongestName : length);
        return LongNameWorkspace::unbroken(text, length < 0 ? 300 : length);
    };
    return {.project = name("Project"),
            .collection = name("Collection"),
            .entry = name("Entry"),
            .member = name("Member"),
            .conversation = name("Chat", 100),
            .occurrence = name("Schedule"),
            .space = name("Space"),
            .document = name("Document"),
            .prompt = name("Prompt"),
            .file = name("Screenshot") + QStringLiteral(".png")};
}

// A dialog as wide as the names it shows: wider than it opens over short names (a name widens it rather
// than ending in "…" or wrapping). Its size against the smallest window is the sheet rule's.
QString sizeFault(QSize size, QSize withShortNames) {
    if (size.width() > withShortNames.width())
        return QStringLiteral("opens %1 px wide against %2 px over short names, so a name widens it")
            .arg(size.width())
            .arg(withShortNames.width());
    return {};
}

// Every dialog class of the sources, built as its screen builds it over short names and over long ones,
// at the size it opens with, then filled in and filled as a person fills it who makes it tallest: none is
// larger than the smallest window, and its closing buttons show without scrolling.
TEST(LayoutSweepDialogTest, EveryDialogClassAsItOpensOverShortAndLongNames) {
    const QList<std::pair<QString, DialogNames>> nameSets{
        {QStringLiteral("short names"), DialogNames{}},
        {QStringLiteral("long names"), longDialogNames(NameLength::Spaced)},
        {QStringLiteral("unbroken names"), longDialogNames(NameLength::Unbroken)},
        {QStringLiteral("the longest names"), longDialogNames(NameLength::Longest)},
    };
    LayoutSweep sweep(true);
    QList<QSize> shortSizes; // in the order the dialogs are shown
    for (const auto &[label, names] : nameSets) {
        SCOPED_TRACE(label.toStdString());
        DialogReturnWorld world(names);
        qsizetype shown = 0;
        forEveryDialogWindow(
            world,
            [&](QWidget *top, const QString &name) {
                const QString place = QStringLiteral("dialog ") + name + QStringLiteral(" over ") + label;
                sweep.checkSheet(top, place);
                if (shortSizes.size() <= shown)
                    shortSizes.append(top->size());
                if (const QString fault = sizeFault(top->size(), shortSizes.at(shown++)); !fault.isEmpty())
                    sweep.add(place, fault);
            },
            DialogFill::AlsoGrown);
    }
    sweep.expectNone();
    sweep.expectKnownStillSeen();
}

} // namespace
