// The licence notices: assembling a component's text, refusing paths that would leave the folder, the
// window's list and search, and the notices the bundling step wrote for the built program.
#include "services/licenses/open_source_licenses_view.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using kelm::OpenSourceLicensesView;
using kelm::OpenSourceNotice;

void write(const QString &path, const QByteArray &bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QJsonObject notice(const QString &id, const QString &title, const QList<std::pair<QString, QString>> &files) {
    QJsonArray array;
    for (const auto &[name, path] : files)
        array.append(QJsonObject{{QStringLiteral("name"), name}, {QStringLiteral("path"), path}});
    return {{QStringLiteral("id"), id}, {QStringLiteral("title"), title}, {QStringLiteral("files"), array}};
}

class LicencesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        folder = root.filePath(QStringLiteral("Licenses"));
        write(folder + "/qt/LICENSE", "Qt licence\n");
        write(folder + "/qt/NOTICE", "Qt notice");
        write(folder + "/mermaid/LICENSE", "MIT");
        write(folder + "/bad/latin1", "Caf\xe9");
        write(root.filePath(QStringLiteral("secret.txt")), "outside the folder");
    }

    void index(const QJsonArray &notices) { write(folder + "/index.json", QJsonDocument(notices).toJson()); }

    QTemporaryDir root;
    QString folder;
};

TEST_F(LicencesTest, FilesAreJoinedByTheRuleInIndexOrder) {
    const QString rule = QStringLiteral("\n\n") + QString(32, QChar(0x2500)) + QStringLiteral("\n\n");
    EXPECT_EQ(OpenSourceNotice::separator(), rule);
    EXPECT_EQ(OpenSourceNotice::separator().toUtf8().size(), 100);
    const OpenSourceNotice qt{"qt", "Qt", {{"License", "qt/LICENSE"}, {"Notice", "qt/NOTICE"}}};
    // A file that ends with a line feed is followed by three before the rule.
    EXPECT_EQ(qt.text(folder),
              QStringLiteral("License\n\nQt licence\n") + rule + QStringLiteral("Notice\n\nQt notice"));
    EXPECT_EQ((OpenSourceNotice{"none", "None", {}}.text(folder)), QString());
}

TEST_F(LicencesTest, AnyUnreadableFileMakesTheWholeTextUnreadable) {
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
        EXPECT_EQ(component.text(folder), std::nullopt) << files.last().path.toStdString();
    }
    // A dotted name that is not a parent reference is an ordinary file.
    write(folder + "/qt/..hidden", "fine");
    EXPECT_EQ((OpenSourceNotice{"x", "X", {{"N", "qt/..hidden"}}}.text(folder)), QStringLiteral("N\n\nfine"));
}

TEST(OpenSourceNoticeIndex, IsAllOrNothing) {
    EXPECT_EQ(OpenSourceNotice::decodeIndex("[]")->size(), 0);
    const auto good = OpenSourceNotice::decodeIndex(
        R"([{"id":"a","title":"A","files":[{"name":"L","path":"a/L"}],"extra":1},{"id":"b","title":"B","files":[]}])");
    ASSERT_TRUE(good.has_value());
    ASSERT_EQ(good->size(), 2);
    EXPECT_EQ(good->at(0).files.at(0).path, QStringLiteral("a/L"));
    for (const char *bad : {R"({})", R"([{"id":"a","title":"A"}])", R"([{"id":1,"title":"A","files":[]}])",
                            R"([{"id":"a","title":"A","files":[{"name":"L"}]}])", R"([1])", "not json"})
        EXPECT_EQ(OpenSourceNotice::decodeIndex(bad), std::nullopt) << bad;
}

TEST_F(LicencesTest, TheWindowListsSearchesAndReadsOnSelection) {
    index({notice("qt", "Qt Base", {{"License", "qt/LICENSE"}}),
           notice("mermaid", "mermaid", {{"MIT", "mermaid/LICENSE"}}),
           notice("qt", "Qt again", {{"Notice", "qt/NOTICE"}}), notice("empty", "Empty", {})});
    OpenSourceLicensesView view(folder);
    EXPECT_EQ(view.text(), OpenSourceLicensesView::initialText) << "nothing is read before it is shown";
    view.show();
    EXPECT_EQ(view.selectedID(), QStringLiteral("qt"));
    EXPECT_EQ(view.text(), QStringLiteral("License\n\nQt licence\n"));

    view.setSearch(QStringLiteral("qt"));
    EXPECT_EQ(view.visibleTitles(), (QStringList{"Qt Base", "Qt again"}));
    view.setSearch(QStringLiteral("base"));
    EXPECT_EQ(view.visibleTitles(), (QStringList{"Qt Base"}));
    view.setSearch(QStringLiteral("base "));
    EXPECT_TRUE(view.visibleTitles().isEmpty()) << "a trailing space counts";
    view.setSearch(QStringLiteral("zzz"));
    EXPECT_TRUE(view.visibleTitles().isEmpty());
    EXPECT_EQ(view.selectedID(), QStringLiteral("qt"));
    EXPECT_EQ(view.text(), QStringLiteral("License\n\nQt licence\n")) << "filtering leaves the text";
    view.setSearch(QString());

    view.select(QStringLiteral("mermaid"));
    EXPECT_EQ(view.text(), QStringLiteral("MIT\n\nMIT"));
    view.select(QStringLiteral("empty"));
    EXPECT_EQ(view.text(), QString());
    view.select(QStringLiteral("qt"));
    EXPECT_EQ(view.text(), QStringLiteral("License\n\nQt licence\n")) << "the first of two equal ids";
    EXPECT_EQ(view.findChild<QWidget *>(QStringLiteral("licensesError"))->isVisible(), false);
}

TEST_F(LicencesTest, AnUnreadableFirstNoticeStillShowsTheList) {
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
    for (const std::optional<QString> &directory :
         {std::optional<QString>(), std::optional<QString>(root.filePath(QStringLiteral("nowhere"))),
          std::optional<QString>(folder)}) {
        write(folder + "/index.json", R"([{"id":"a"}])");
        OpenSourceLicensesView view(directory);
        view.show();
        EXPECT_EQ(view.error(), OpenSourceLicensesView::unavailableText);
        EXPECT_TRUE(view.notices().isEmpty());
        EXPECT_EQ(view.text(), OpenSourceLicensesView::initialText);
    }
}

// The packages that own the libraries a program loads.
QStringList packagesOf(const QString &program) {
    QProcess ldd;
    ldd.start(QStringLiteral("ldd"), {program});
    ldd.waitForFinished(30000);
    QStringList packages;
    static const QRegularExpression arrow(QStringLiteral("=> (/\\S+)"));
    for (const QString &line : QString::fromUtf8(ldd.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch match = arrow.match(line);
        if (!match.hasMatch())
            continue;
        QProcess dpkg;
        dpkg.start(QStringLiteral("dpkg"),
                   {QStringLiteral("-S"), QFileInfo(match.captured(1)).canonicalFilePath()});
        dpkg.waitForFinished(30000);
        const QString owner = QString::fromUtf8(dpkg.readAllStandardOutput()).section(QLatin1Char(':'), 0, 0);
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
    if (!file.open(QIODevice::ReadOnly))
        GTEST_SKIP() << "no laid-out bundle; run npm test";
    const std::optional<QList<OpenSourceNotice>> notices = OpenSourceNotice::decodeIndex(file.readAll());
    ASSERT_TRUE(notices.has_value());
    QHash<QString, OpenSourceNotice> byID;
    for (const OpenSourceNotice &notice : *notices)
        byID.insert(notice.id, notice);

    const QStringList packages = packagesOf(bundle + QStringLiteral("/Contents/MacOS/kelm"));
    ASSERT_TRUE(packages.contains(QStringLiteral("libqt6core6"))) << packages.join(' ').toStdString();
    for (const QString &package : packages + QStringList{QStringLiteral("nodejs")}) {
        ASSERT_TRUE(byID.contains(QStringLiteral("debian:") + package)) << package.toStdString();
        const std::optional<QString> text = byID.value(QStringLiteral("debian:") + package).text(folder);
        ASSERT_TRUE(text.has_value()) << package.toStdString();
        EXPECT_FALSE(text->isEmpty()) << package.toStdString();
    }
    for (const char *npm : {"npm:mermaid", "npm:d3", "npm:dompurify", "npm:katex"}) {
        ASSERT_TRUE(byID.contains(QLatin1String(npm))) << npm;
        EXPECT_TRUE(byID.value(QLatin1String(npm)).text(folder).has_value()) << npm;
    }
    EXPECT_FALSE(byID.contains(QStringLiteral("npm:@types/d3"))) << "type declarations are not in the script";
}

} // namespace
