// A separate window that shows Markdown may show a diagram, which the web engine draws: a window not made
// ready for it when it is built is made again when the first diagram shows, and flickers and loses the
// keyboard. Read from the sources, so that a new such window is held to it too: a dialog class, or a
// dialog built in place, holding anything that holds a Markdown view, however deep.
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

QString readSource(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

struct Sources {
    QHash<QString, QString> byPath;       // .cpp path below src -> text
    QHash<QString, QString> classSource;  // class name -> the .cpp beside the header declaring it
    QHash<QString, QSet<QString>> builds; // .cpp path -> classes it makes with `new`
};

Sources readSources(const QString &root) {
    static const QRegularExpression declared(QStringLiteral(R"(\bclass\s+(\w+)\b[^;{]*\{)"));
    static const QRegularExpression made(QStringLiteral(R"(\bnew\s+(\w+)\s*[({])"));
    Sources sources;
    for (QDirIterator it(root, {QStringLiteral("*.cpp")}, QDir::Files, QDirIterator::Subdirectories);
         it.hasNext();) {
        const QString path = it.next();
        const QString text = readSource(path);
        sources.byPath.insert(path, text);
        for (auto match = made.globalMatch(text); match.hasNext();)
            sources.builds[path].insert(match.next().captured(1));
        QString header = path;
        header.replace(header.size() - 4, 4, QStringLiteral(".h"));
        for (auto match = declared.globalMatch(readSource(header)); match.hasNext();)
            sources.classSource.insert(match.next().captured(1), path);
    }
    return sources;
}

bool makesOwnWindow(const Sources &sources, const QString &path) {
    static const QRegularExpression dialogClass(
        QStringLiteral(R"(class\s+\w+\s*(final\s*)?:\s*public\s+QDialog)"));
    QString header = path;
    header.replace(header.size() - 4, 4, QStringLiteral(".h"));
    return dialogClass.match(readSource(header)).hasMatch() ||
           sources.byPath.value(path).contains(QStringLiteral("new QDialog("));
}

// The sources whose code makes a Markdown view, directly or through what it makes; what a window of
// its own holds shows there, not in the window of whoever makes it.
QSet<QString> markdownHolders(const Sources &sources) {
    QSet<QString> holders;
    for (auto it = sources.byPath.cbegin(); it != sources.byPath.cend(); ++it) {
        if (it.value().contains(QStringLiteral("new TeamMarkdownView")))
            holders.insert(it.key());
    }
    for (bool grew = true; grew;) {
        grew = false;
        for (auto it = sources.builds.cbegin(); it != sources.builds.cend(); ++it) {
            if (holders.contains(it.key()))
                continue;
            for (const QString &made : it.value()) {
                const QString madeSource = sources.classSource.value(made);
                if (holders.contains(madeSource) && !makesOwnWindow(sources, madeSource)) {
                    holders.insert(it.key());
                    grew = true;
                    break;
                }
            }
        }
    }
    return holders;
}

TEST(DiagramWindows, EveryDialogThatShowsMarkdownIsReadyForTheWebEngine) {
    const QString root = QStringLiteral(KELM_SOURCE_DIR "/src");
    static const QRegularExpression dialogClass(
        QStringLiteral(R"(class\s+\w+\s*(final\s*)?:\s*public\s+QDialog)"));
    const Sources sources = readSources(root);
    const QSet<QString> holders = markdownHolders(sources);
    QStringList dialogs;
    QStringList unready;
    for (const QString &path : holders) {
        const QString source = sources.byPath.value(path);
        if (!makesOwnWindow(sources, path))
            continue;
        QString header = path;
        header.replace(header.size() - 4, 4, QStringLiteral(".h"));
        const bool isDialog = dialogClass.match(readSource(header)).hasMatch();
        const QString name = path.mid(root.size() + 1);
        dialogs << name;
        if (!source.contains(isDialog ? QStringLiteral("prepareWindowForWebContent(this)")
                                      : QStringLiteral("prepareWindowForWebContent(")))
            unready << name;
    }
    EXPECT_GE(dialogs.size(), 4) << "too few dialogs of the sources show Markdown: the search is broken ("
                                 << dialogs.join(QStringLiteral(", ")).toStdString() << ")";
    EXPECT_TRUE(unready.isEmpty())
        << "these windows show Markdown, and a diagram in it makes the window again, "
           "flickering and losing the keyboard: "
        << unready.join(QStringLiteral(", ")).toStdString();
}

} // namespace
