// Moving document text between files and the knowledge libraries: reading a text or Markdown file into
// a new draft, and writing a document out as Markdown.
#pragma once

#include "model/knowledge_records.h"

#include <QString>

#include <variant>

namespace kelm {

struct KnowledgeImportLimits {
    static constexpr qint64 kMaxBytes = 512000;
    static constexpr qsizetype kMaxUnits = 128000; // UTF-16 code units
};

// The title of an imported file: its name without the last extension ("notes.md" is "notes", ".md"
// stays ".md", since a leading dot starts no extension).
QString knowledgeImportTitle(const QString &path);

// The name proposed for an exported document: its title with "/" as "-", then ".md".
QString knowledgeExportName(const QString &title);

// Reads a regular file of at most 512,000 bytes holding UTF-8 text of at most 128,000 UTF-16 units into
// a new draft of `spaceID`; otherwise the message to show. Never waits on a pipe or a device.
std::variant<KnowledgeDraft, QString> importKnowledgeFile(const QString &path, const QString &spaceID);

// Writes the document's body as UTF-8 without a byte-order mark, replacing `path` whole; the message to
// show on failure, else none.
std::optional<QString> exportKnowledgeDocument(const KnowledgeDocument &document, const QString &path);

} // namespace kelm
