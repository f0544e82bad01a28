// The one Markdown front end of the application: agent replies, knowledge documents and release notes
// all become TeamMarkdownBlocks here, and every link destination passes one filter. Results are kept in
// one process-wide cache, since views ask for the same texts each time they are rebuilt.
#pragma once

#include "markdown/team_markdown_block.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace kelm {

class TeamMarkdownCache;

namespace TeamMarkdown {

// The blocks of a Markdown text (CommonMark with tables and strikethrough), in document order. Never
// fails: a text the parser refuses comes back as one plain block, and is not cached.
QList<TeamMarkdownBlock> blocks(const QString &source);

// The link filter: the URL to keep (possibly rewritten) or nothing to drop the link. Web, mail,
// application ("kelm", "codex") and local file links pass; relative links, other schemes and files on
// other hosts do not. A file path that does not exist loses a trailing ":line" or ":line:column".
std::optional<QUrl> destination(const QUrl &url);

// Created on first use and kept for the life of the process.
TeamMarkdownCache &cache();

} // namespace TeamMarkdown

} // namespace kelm
