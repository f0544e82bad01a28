// A separate window that shows Markdown may show a diagram, which the web engine draws: a window not made
// ready for it when it is built is made again when the first diagram shows, and flickers and loses the
// keyboard. Read from the sources, so that a new such window is held to it too.
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

QString readSource(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

TEST(DiagramWindows, EveryDialogThatShowsMarkdownIsReadyForTheWebEngine) {
    const QString root = QStringLiteral(KELM_SOURCE_DIR "/src");
    static const QRegularExpression dialogClass(
        QStringLiteral(R"(class\s+\w+\s*(final\s*)?:\s*public\s+QDialog)"));
    QStringList dialogs;
    QStringList unready;
    for (QDirIterator it(root, {QStringLiteral("*.cpp")}, QDir::Files, QDirIterator::Subdirectories);
         it.hasNext();) {
        const QString path = it.next();
        const QString source = readSource(path);
        if (!source.contains(QStringLiteral("new TeamMarkdownView")))
            continue;
        QString header = path;
        header.replace(header.size() - 4, 4, QStringLiteral(".h"));
        if (!dialogClass.match(readSource(header)).hasMatch())
            continue;
        const QString name = path.mid(root.size() + 1);
        dialogs << name;
        if (!source.contains(QStringLiteral("prepareWindowForWebContent(this)")))
            unready << name;
    }
    EXPECT_FALSE(dialogs.isEmpty()) << "no dialog of the sources shows Markdown: the search is broken";
    EXPECT_TRUE(unready.isEmpty())
        << "these windows show Markdown, and a diagram in it makes the window again, "
           "flickering and losing the keyboard: "
        << unready.join(QStringLiteral(", ")).toStdString();
}

} // namespace
