// The md4c walk behind TeamMarkdown::blocks, without the cache.
#pragma once

#include "markdown/team_markdown_block.h"

#include <QByteArray>
#include <QList>

#include <optional>

namespace kelm {

// Blocks of UTF-8 Markdown; nothing when the parser gives up.
std::optional<QList<TeamMarkdownBlock>> parseTeamMarkdown(const QByteArray &utf8);

} // namespace kelm
