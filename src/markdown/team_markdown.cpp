/*
 * Turns Markdown text into blocks and decides which links survive. A text is first looked up in
 * the shared cache, and only a miss is converted to UTF-8, parsed and stored. The parser calls
 * back into the link filter while it builds its blocks, so a cached result holds links already
 * filtered, with file places judged by what existed on disk at that time.
 */
#include "markdown/team_markdown.h"

#include "markdown/team_markdown_cache.h"
#include "markdown/team_markdown_parser.h"

#include <QFileInfo>

namespace kelm::TeamMarkdown {

namespace {

// Agents cite places in files as "path:line" or "path:line:column": drops one such trailing ":N" or
// ":N:M".
QString withoutPlace(const QString &path) {
    const auto digitsStart = [&](qsizetype end) {
        qsizetype start = end;
        while (start > 0 && path[start - 1] >= u'0' && path[start - 1] <= u'9')
            --start;
        return start;
    };
    const qsizetype last = digitsStart(path.size());
    if (last == path.size() || last == 0 || path[last - 1] != u':')
        return path;
    // With "a.cpp:12:5", last is 9 and cut starts at 8; the digits before it begin at 6, after
    // another colon, so cut drops to 5 and "a.cpp" is left.
    qsizetype cut = last - 1;
    const qsizetype before = digitsStart(cut);
    if (before < cut && before > 0 && path[before - 1] == u':')
        cut = before - 1;
    return path.left(cut);
}

} // namespace

QList<TeamMarkdownBlock> blocks(const QString &source) {
    if (std::optional<QList<TeamMarkdownBlock>> hit = cache().find(source))
        return std::move(*hit);
    const QByteArray utf8 = source.toUtf8();
    std::optional<QList<TeamMarkdownBlock>> parsed = parseTeamMarkdown(utf8);
    if (!parsed)
        return {TeamMarkdownBlock{0, source, {}, {}}};
    cache().insert(source, *parsed, utf8.size());
    return std::move(*parsed);
}

std::optional<QUrl> destination(const QUrl &url) {
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("file")) {
        const bool absolutePath = scheme.isEmpty() && url.path().startsWith(u'/');
        if (!absolutePath) {
            static const QStringList accepted{"http", "https", "mailto", "file", "kelm", "codex"};
            if (accepted.contains(scheme))
                return url;
            return std::nullopt;
        }
    }
    const QString host = url.host();
    if (!host.isEmpty() && host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) != 0)
        return std::nullopt;
    QString path = url.path(QUrl::FullyDecoded);
    // The full path is tried first, since a real file may itself have a name like "log:12".
    if (!QFileInfo::exists(path))
        path = withoutPlace(path);
    if (path.isEmpty()) // nowhere to go
        return std::nullopt;
    return QUrl::fromLocalFile(path);
}

TeamMarkdownCache &cache() {
    static TeamMarkdownCache shared;
    return shared;
}

} // namespace kelm::TeamMarkdown
