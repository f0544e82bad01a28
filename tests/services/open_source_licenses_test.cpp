// The licence notices: assembling a component's text, refusing paths that would leave the folder, the
// window's list and search, and the notices the bundling step wrote for the built program.
#include "services/licenses/open_source_licenses_view.h"
#include "test_support.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

using kelm::OpenSourceLicensesView;
using kelm::OpenSourceNotice;

// Creates missing parent folders and replaces an existing file. A failed ASSERT ends only this
// helper: the test is marked as failed but its next lines still run.
void write(const QString &path, const QByteArray &bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Builds one entry of index.json. The order of the files is kept, and it decides the order of the
// assembled text.
QJsonObject notice(const QString &id, const QString &title, const QList<std::pair<QString, QString>> &files) {
    QJsonArray array;
    for (const auto &[name, path] : files)
        array.append(QJsonObject{{QStringLiteral("name"), name}, {QStringLiteral("path"), path}});
    return {{QStringLiteral("id"), id}, {QStringLiteral("title"), title}, {QStringLiteral("files"), array}};
}

class LicencesTest : public ::testing::Test {
protected:
    // Lays out a small notices folder: files with and without a closing line feed, one that is not
    // valid UTF-8, and one beside the folder. That last file really exists, so a refusal to read
    // it comes from its path and not from a missing file.
    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        folder = root.filePath(QStringLiteral("Licenses"));
        write(folder + "/qt/LICENSE", "Qt licence\n");
        write(folder + "/qt/NOTICE", "Qt notice");
        write(folder + "/mermaid/LICENSE", "MIT");
        // The byte E9 is a letter in Latin-1, but in UTF-8 it opens a three-byte sequence that
        // never follows here.
        write(folder + "/bad/latin1", "Caf\xe9");
        write(root.filePath(QStringLiteral("secret.txt")), "outside the folder");
    }

    // Replaces the whole index. Call it before the view is shown, since that is when the view
    // reads it.
    void index(const QJsonArray &notices) { write(folder + "/index.json", QJsonDocument(notices).toJson()); }

    QTemporaryDir root;
    QString folder;
};

TEST_F(LicencesTest, FilesAreJoinedByTheRuleInIndexOrder) {
    const QString rule = QStringLiteral("\n\n") + QString(32, QChar(0x2500)) + QStringLiteral("\n\n");
    EXPECT_EQ(OpenSourceNotice::separator(), rule);
    // The line character takes 3 bytes in UTF-8, so 32 of them make 96, and the four line feeds
    // bring the rule to 100.
    EXPECT_EQ(OpenSourceNotice::separator().toUtf8().size(), 100);
    const OpenSourceNotice qt{"qt", "Qt", {{"License", "qt/LICENSE"}, {"Notice", "qt/NOTICE"}}};
    // A file that ends with a line feed is followed by three before the rule.
    EXPECT_EQ(qt.text(folder),
              QStringLiteral("License\n\nQt licence\n") + rule + QStringLiteral("Notice\n\nQt notice"));
    // No files gives an empty text, which is different from the nullopt of an unreadable one. The
    // outer parentheses keep the commas inside the braces from splitting the macro's arguments.
    EXPECT_EQ((OpenSourceNotice{"none", "None", {}}.text(folder)), QString());
}

TEST_F(LicencesTest, AnyUnreadableFileMakesTheWholeTextUnreadable) {
    // The first case begins with a readable file, so it shows that no partial text is returned.
    // "qt/../../secret.txt" starts inside the folder, but its second step up leaves it, so looking
    // only at the start of a path is not enough.
    const QList<OpenSourceNotice::File> cases[] = {
        {{"License", "qt/LICENSE"}, {"Missing", "qt/MISSING"}},
        {{"Latin-1", "bad/latin1"}},
        {{"Folder", "qt"}},
        // Paths that would leave the folder, though the file exists.
        {{"Absolute", root.filePath(QStringLiteral("secret.txt"))}},
        {{"Up", "../secret.txt"}},
        {{"Up inside", "qt/../../secret.txt"}},
        {{"Up at the end", "qt/.."}},
        {{"Empty", ""}},
    };
    for (const QList<OpenSourceNotice::File> &files : cases) {
        const OpenSourceNotice component{"x", "X", files};
        // The unreadable file is the last one in each case, so its path names the case that
        // failed.
        EXPECT_EQ(component.text(folder), std::nullopt) << files.last().path.toStdString();
    }
    // A dotted name that is not a parent reference is an ordinary file.
    write(folder + "/qt/..hidden", "fine");
    // The check has to compare whole path parts with "..": one that only looked at the first two
    // characters of a name would refuse this file.
    EXPECT_EQ((OpenSourceNotice{"x", "X", {{"N", "qt/..hidden"}}}.text(folder)), QStringLiteral("N\n\nfine"));
}

TEST(OpenSourceNoticeIndex, IsAllOrNothing) {
    // An empty list is a valid index, unlike the nullopt of a broken one.
    EXPECT_EQ(OpenSourceNotice::decodeIndex("[]")->size(), 0);
    // Unknown keys such as "extra" are ignored, and an empty file list is allowed.
    const auto good = OpenSourceNotice::decodeIndex(
        R"([{"id":"a","title":"A","files":[{"name":"L","path":"a/L"}],"extra":1},{"id":"b","title":"B","files":[]}])");
    ASSERT_TRUE(good.has_value());
    ASSERT_EQ(good->size(), 2);
    EXPECT_EQ(good->at(0).files.at(0).path, QStringLiteral("a/L"));
    // Each input breaks one thing: an object in place of the list, a missing file list, a number
    // as id, a file without a path, an entry that is no object, and text that is no JSON. One bad
    // entry is enough to refuse the whole index.
    for (const char *bad : {R"({})", R"([{"id":"a","title":"A"}])", R"([{"id":1,"title":"A","files":[]}])",
                            R"([{"id":"a","title":"A","files":[{"name":"L"}]}])", R"([1])", "not json"})
        EXPECT_EQ(OpenSourceNotice::decodeIndex(bad), std::nullopt) << bad;
}

TEST_F(LicencesTest, TheWindowListsSearchesAndReadsOnSelection) {
    // Two entries share the id "qt" and the last one has no files, for the checks on equal ids and
    // on an empty text further down.
    index({notice("qt", "Qt Base", {{"License", "qt/LICENSE"}}),
           notice("mermaid", "mermaid", {{"MIT", "mermaid/LICENSE"}}),
           notice("qt", "Qt again", {{"Notice", "qt/NOTICE"}}), notice("empty", "Empty", {})});
    OpenSourceLicensesView view(folder);
    EXPECT_EQ(view.text(), OpenSourceLicensesView::initialText) << "nothing is read before it is shown";
    view.show();
    // Showing the view reads the index and chooses the first notice within the call, so no event
    // loop is needed before these checks.
    EXPECT_EQ(view.selectedID(), QStringLiteral("qt"));
    EXPECT_EQ(view.text(), QStringLiteral("License\n\nQt licence\n"));

    // The search ignores case and looks anywhere in the title, so "qt" keeps both Qt entries.
    view.setSearch(QStringLiteral("qt"));
    EXPECT_EQ(view.visibleTitles(), (QStringList{"Qt Base", "Qt again"}));
    view.setSearch(QStringLiteral("base"));
    EXPECT_EQ(view.visibleTitles(), (QStringList{"Qt Base"}));
    // The search text is not trimmed: "Qt Base" ends right after "Base", so the extra blank finds
    // nothing.
    view.setSearch(QStringLiteral("base "));
    EXPECT_TRUE(view.visibleTitles().isEmpty()) << "a trailing space counts";
    view.setSearch(QStringLiteral("zzz"));
    EXPECT_TRUE(view.visibleTitles().isEmpty());
    // The chosen notice is no longer in the filtered list, yet it stays chosen.
    EXPECT_EQ(view.selectedID(), QStringLiteral("qt"));
    EXPECT_EQ(view.text(), QStringLiteral("License\n\nQt licence\n")) << "filtering leaves the text";
    // Brings all rows back before the next selections.
    view.setSearch(QString());

    view.select(QStringLiteral("mermaid"));
    EXPECT_EQ(view.text(), QStringLiteral("MIT\n\nMIT"));
    // A notice without files shows an empty pane and not the message for unreadable text.
    view.select(QStringLiteral("empty"));
    EXPECT_EQ(view.text(), QString());
    view.select(QStringLiteral("qt"));
    EXPECT_EQ(view.text(), QStringLiteral("License\n\nQt licence\n")) << "the first of two equal ids";
    EXPECT_EQ(view.findChild<QWidget *>(QStringLiteral("licensesError"))->isVisible(), false);
}

TEST_F(LicencesTest, AnUnreadableFirstNoticeStillShowsTheList) {
    // The index itself is valid and only the first notice's path is refused, so the failure has to
    // stay with that notice: the list is complete and the second one can be read.
    index({notice("bad", "Broken", {{"Up", "../secret.txt"}}),
           notice("mermaid", "mermaid", {{"MIT", "mermaid/LICENSE"}})});
    OpenSourceLicensesView view(folder);
    view.show();
    EXPECT_EQ(view.visibleTitles(), (QStringList{"Broken", "mermaid"}));
    EXPECT_EQ(view.selectedID(), QStringLiteral("bad"));
    EXPECT_EQ(view.text(), OpenSourceLicensesView::unreadableText);
    view.select(QStringLiteral("mermaid"));
    EXPECT_EQ(view.text(), QStringLiteral("MIT\n\nMIT"));
}

TEST_F(LicencesTest, AMissingOrBrokenIndexShowsTheMessageInstead) {
    // The three cases are no folder at all, a folder that does not exist, and a folder whose index
    // is broken.
    for (const std::optional<QString> &directory :
         {std::optional<QString>(), std::optional<QString>(root.filePath(QStringLiteral("nowhere"))),
          std::optional<QString>(folder)}) {
        // The entry lacks a title and a file list, so the whole index is refused. Only the third
        // case reads this file.
        write(folder + "/index.json", R"([{"id":"a"}])");
        OpenSourceLicensesView view(directory);
        view.show();
        EXPECT_EQ(view.error(), OpenSourceLicensesView::unavailableText);
        EXPECT_TRUE(view.notices().isEmpty());
        // Without notices nothing is selected, so the text pane keeps its initial text and the
        // message appears as the error.
        EXPECT_EQ(view.text(), OpenSourceLicensesView::initialText);
    }
}

// The window as the application makes it: the view filling a top-level window of the default size.
struct LicencesWindow {
    // Shows the window and waits until it is active, because keyboard focus and typed keys depend
    // on that. The margins are zero so that the view gets the full width, which the line width
    // test counts on.
    explicit LicencesWindow(const QString &folder, QSize size = {900, 640}) {
        window.setObjectName(QStringLiteral("licenses"));
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        view = new OpenSourceLicensesView(folder, &window);
        layout->addWidget(view);
        window.resize(size);
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    QWidget window;
    // Owned by the window as its child, so it is deleted with the window and must not be deleted
    // here.
    OpenSourceLicensesView *view = nullptr;
};

TEST_F(LicencesTest, TypingASearchThatEmptiesTheListKeepsTheChosenNotice) {
    // Typed key by key, "zzzq" first keeps the titles with a "z", then those with "zz", then none.
    index({notice("qt", "Qt Base", {{"License", "qt/LICENSE"}}),
           notice("mermaid", "mermaid", {{"MIT", "mermaid/LICENSE"}}),
           notice("harfbuzz", "HarfBuzz", {{"Notice", "qt/NOTICE"}}), notice("zlib", "zlib", {})});
    LicencesWindow shown(folder);
    OpenSourceLicensesView &view = *shown.view;
    auto *list = view.findChild<QListView *>(QStringLiteral("licensesList"));
    auto *search = view.findChild<QLineEdit *>(QStringLiteral("licensesSearch"));
    auto *pane = view.findChild<QPlainTextEdit *>(QStringLiteral("licenseText"));
    ASSERT_TRUE(list && search && pane);
    // Chosen in the list as a person chooses, then the search typed key by key, as a person types it.
    list->setFocus();
    // The first row is already chosen when the window shows, so one step down reaches the second,
    // "mermaid".
    QTest::keyClick(list, Qt::Key_Down);
    ASSERT_EQ(view.selectedID(), QStringLiteral("mermaid"));
    search->setFocus();
    // "zzzq" hides the chosen row from its first letter on. "e" leaves "Qt Base" and "mermaid", so
    // the chosen row stays but is not the first; a list that jumped to its first row would end on
    // "Qt Base".
    for (const QString &typed : {QStringLiteral("zzzq"), QStringLiteral("e")}) {
        // Clearing also runs the filter, so the second search starts from the full list.
        search->clear();
        QTest::keyClicks(search, typed);
        EXPECT_EQ(view.selectedID(), QStringLiteral("mermaid"))
            << "Open Source Licenses: the search \"" << typed.toStdString() << "\" chose "
            << view.selectedID().value_or(QString()).toStdString();
        EXPECT_EQ(pane->toPlainText(), QStringLiteral("MIT\n\nMIT"))
            << "Open Source Licenses: the search \"" << typed.toStdString()
            << "\" changed the License text to " << pane->toPlainText().left(40).toStdString();
    }
    search->clear();
    EXPECT_EQ(view.visibleTitles().size(), 4);
    // The view's remembered id is not enough: the list's own current row was lost while filtered
    // out and has to be restored with the rows.
    EXPECT_EQ(list->currentIndex().data().toString(), QStringLiteral("mermaid"))
        << "the chosen row shows as chosen again";
}

TEST_F(LicencesTest, EscapeAndCtrlWCloseTheWindow) {
    index({notice("qt", "Qt Base", {{"License", "qt/LICENSE"}})});
    // Text fields and lists handle some keys themselves, so both shortcuts are tried with the
    // focus in each of the three widgets.
    for (const QKeySequence &keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
        for (const char *focused : {"licensesSearch", "licensesList", "licenseText"}) {
            // A new window for each pair, since the one before has been closed.
            LicencesWindow shown(folder);
            QWidget *at = shown.view->findChild<QWidget *>(QLatin1String(focused));
            ASSERT_TRUE(at);
            at->setFocus();
            QTest::keySequence(at, keys);
            EXPECT_FALSE(shown.window.isVisible()) << "Open Source Licenses stays open after "
                                                   << keys.toString().toStdString() << " on " << focused;
        }
    }
}

TEST_F(LicencesTest, NoticesKeepTheirOwnLinesAndFitTheWindowsDefaultSize) {
    // A notice wrapped at 80 columns, as most are.
    QString wrapped;
    // Each line is 79 equal letters and a blank, so 80 columns. The letter changes from line to
    // line, from "a" to "t" over the 20 lines.
    for (int line = 0; line < 20; ++line)
        wrapped += QString(79, QChar(u'a' + line % 26)) + QStringLiteral(" \n");
    write(folder + "/wide/LICENSE", wrapped.toUtf8());
    index({notice("wide", "Wide", {{"License", "wide/LICENSE"}})});
    for (const QSize &size : {QSize(900, 640), QSize(760, 500)}) {
        LicencesWindow shown(folder, size);
        auto *pane = shown.view->findChild<QPlainTextEdit *>(QStringLiteral("licenseText"));
        ASSERT_TRUE(pane);
        // Lets the resize and the layout finish before anything is measured.
        QApplication::processEvents();
        // A block is one line of the notice, so a line count above 1 would mean that the pane
        // wrapped it.
        for (QTextBlock block = pane->document()->begin(); block.isValid(); block = block.next())
            ASSERT_LE(block.layout()->lineCount(), 1)
                << "Open Source Licenses at " << size.width() << "x" << size.height()
                << ": the License text wraps line " << block.blockNumber() + 1 << " again";
        // A maximum of 0 means there is nothing to scroll to. The narrower window must have
        // something to scroll, which shows that long lines keep their length there.
        if (size == QSize(900, 640))
            EXPECT_EQ(pane->horizontalScrollBar()->maximum(), 0)
                << "Open Source Licenses at its default size: an 80-column line of the License text "
                   "needs "
                << pane->horizontalScrollBar()->maximum() << " px of sideways scrolling";
        else
            EXPECT_GT(pane->horizontalScrollBar()->maximum(), 0) << "narrower, the text scrolls sideways";
    }
}

TEST_F(LicencesTest, APersonsDragOfTheSplitStaysWhenTheWindowResizes) {
    index({notice("qt", "Qt Base", {{"License", "qt/LICENSE"}})});
    LicencesWindow shown(folder);
    auto *split = shown.view->findChild<QSplitter *>();
    ASSERT_TRUE(split);
    QApplication::processEvents();
    // The first size is the width of the list, left of the handle.
    const int before = split->sizes().constFirst();
    // Drag the handle 100 px to the right, as a person would.
    QSplitterHandle *handle = split->handle(1);
    ASSERT_TRUE(handle);
    const QPoint grip = handle->rect().center();
    // Sends a mouse event straight to the handle. The last argument is the buttons still held
    // after the event, so the release passes none.
    const auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, QPointF(at), QPointF(handle->mapToGlobal(at)), Qt::LeftButton, buttons,
                          Qt::NoModifier);
        QApplication::sendEvent(handle, &event);
    };
    send(QEvent::MouseButtonPress, grip, Qt::LeftButton);
    send(QEvent::MouseMove, grip + QPoint(100, 0), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, grip + QPoint(100, 0), Qt::NoButton);
    const int dragged = split->sizes().constFirst();
    // Makes sure that the drag took effect, since otherwise the checks below would only compare
    // the untouched width with itself. The 2 px leave room for rounding.
    ASSERT_NEAR(dragged, before + 100, 2) << "the drag did not move the split";
    // From 900 px the window first grows to 1000 and then shrinks to 940, so both directions are
    // tried, and the text pane has to take up the difference.
    for (const QSize &size : {QSize(1000, 700), QSize(940, 660)}) {
        shown.window.resize(size);
        QApplication::processEvents();
        EXPECT_EQ(split->sizes().constFirst(), dragged)
            << "Open Source Licenses resized to " << size.width() << "x" << size.height()
            << ": the list a person dragged to " << dragged << " px went back to "
            << split->sizes().constFirst() << " px";
    }
}

// The packages that own the libraries a program loads, in the order it loads them. One dpkg run asks for them
// all: each run reads the whole package database, which takes seconds on a busy machine.
QStringList packagesOf(const QString &program) {
    QProcess ldd;
    ldd.start(QStringLiteral("ldd"), {program});
    ldd.waitForFinished(30000);
    QStringList libraries;
    // Takes the path from lines such as "libz.so.1 => /lib/libz.so.1 (0x...)". Lines without an
    // arrow and a path, such as the loader's or one saying "not found", do not match.
    static const QRegularExpression arrow(QStringLiteral("=> (/\\S+)"));
    for (const QString &line : QString::fromUtf8(ldd.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch match = arrow.match(line);
        // dpkg knows files by the path they were installed under, so symbolic links are resolved
        // first. It also lets two links to one library count once.
        const QString library =
            match.hasMatch() ? QFileInfo(match.captured(1)).canonicalFilePath() : QString();
        if (!library.isEmpty() && !libraries.contains(library))
            libraries.append(library);
    }
    // Without any library dpkg would be called with no path to look up, so the answer is given
    // here.
    if (libraries.isEmpty())
        return {};
    QProcess dpkg;
    dpkg.start(QStringLiteral("dpkg"), QStringList{QStringLiteral("-S")} + libraries);
    dpkg.waitForFinished(60000);
    // "owner: path" a line; a library no package owns has none. The first line of a path names its owner.
    QHash<QString, QString> owners;
    for (const QString &line : QString::fromUtf8(dpkg.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        // In "libc6:amd64: /usr/lib/libc.so.6" the last ": /" is at 11, so the path starts at 13
        // and the owner is the part before the first colon, "libc6". Searching for the colon with
        // the slash skips the one before the architecture.
        const qsizetype at = line.lastIndexOf(QStringLiteral(": /"));
        if (at > 0 && !owners.contains(line.mid(at + 2)))
            owners.insert(line.mid(at + 2), line.section(QLatin1Char(':'), 0, 0));
    }
    QStringList packages;
    // Goes through the libraries and not the hash, which has no order, so the packages come out in
    // load order. A library without an owner gives an empty name and is left out.
    for (const QString &library : libraries) {
        const QString owner = owners.value(library);
        if (!owner.isEmpty() && !packages.contains(owner))
            packages.append(owner);
    }
    return packages;
}

TEST(BundledLicences, EveryLibraryTheProgramLinksHasANotice) {
    const QString bundle = kelm::test::testBundlePath();
    const QString folder =
        bundle + QStringLiteral("/Contents/Resources/CorvantaKelm_CorvantaKelm.bundle/Licenses");
    QFile file(folder + QStringLiteral("/index.json"));
    // The bundle is made by a separate step, so a missing index skips the test. An index that
    // exists but cannot be decoded fails it.
    if (!file.open(QIODevice::ReadOnly))
        GTEST_SKIP() << "no laid-out bundle; run npm test";
    const std::optional<QList<OpenSourceNotice>> notices = OpenSourceNotice::decodeIndex(file.readAll());
    ASSERT_TRUE(notices.has_value());
    QHash<QString, OpenSourceNotice> byID;
    for (const OpenSourceNotice &notice : *notices)
        byID.insert(notice.id, notice);

    const QStringList packages = packagesOf(bundle + QStringLiteral("/Contents/MacOS/kelm"));
    // A program that links Qt must list this package. If ldd or dpkg gave nothing, the loop below
    // would check next to nothing and still pass.
    ASSERT_TRUE(packages.contains(QStringLiteral("libqt6core6"))) << packages.join(' ').toStdString();
    // Node is added by hand because the program does not link it, so ldd cannot report it. The ids
    // are formed as in "debian:libqt6core6".
    for (const QString &package : packages + QStringList{QStringLiteral("nodejs")}) {
        ASSERT_TRUE(byID.contains(QStringLiteral("debian:") + package)) << package.toStdString();
        const std::optional<QString> text = byID.value(QStringLiteral("debian:") + package).text(folder);
        ASSERT_TRUE(text.has_value()) << package.toStdString();
        // An entry without files has a text, but an empty one, so having a value is not enough.
        EXPECT_FALSE(text->isEmpty()) << package.toStdString();
    }
    // These come from npm, where ldd and dpkg cannot see them, so they are named one by one.
    for (const char *npm : {"npm:mermaid", "npm:d3", "npm:dompurify", "npm:katex"}) {
        ASSERT_TRUE(byID.contains(QLatin1String(npm))) << npm;
        EXPECT_TRUE(byID.value(QLatin1String(npm)).text(folder).has_value()) << npm;
    }
    EXPECT_FALSE(byID.contains(QStringLiteral("npm:@types/d3"))) << "type declarations are not in the script";
}

} // namespace
