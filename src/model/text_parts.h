// A line made of parts: "Build 12 · Beta", "1.2 (34)". A part that is empty (or only spaces) is left out
// with its separator or brackets, so that no text ever ends in a dangling " ·" or shows "()".
#pragma once

#include "model/count_text.h"

#include <QString>
#include <QStringList>

#include <initializer_list>

namespace kelm {

// Space, middle dot, space: what stands between the parts of a line.
inline QString partSeparator() {
    return QStringLiteral(" \u00b7 ");
}

// The non-empty parts in order, joined by `separator`.
inline QString joinedParts(const QStringList &parts, const QString &separator = partSeparator()) {
    QString text;
    for (const QString &part : parts) {
        if (part.trimmed().isEmpty())
            continue;
        if (!text.isEmpty())
            text += separator;
        text += part;
    }
    return text;
}

inline QString joinedParts(std::initializer_list<QString> parts, const QString &separator = partSeparator()) {
    return joinedParts(QStringList(parts), separator);
}

// "text (note)"; the text alone when the note is empty, the note alone in brackets when the text is.
inline QString withNote(const QString &text, const QString &note) {
    if (note.trimmed().isEmpty())
        return text;
    const QString bracketed = QLatin1Char('(') + note + QLatin1Char(')');
    return text.trimmed().isEmpty() ? bracketed : text + QLatin1Char(' ') + bracketed;
}

} // namespace kelm
