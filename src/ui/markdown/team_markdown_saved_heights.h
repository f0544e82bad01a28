// The heights of the rows of long texts laid out in full, kept in a file across runs: a long reply opened
// after a restart is placed where the reader left it as soon as it is parsed, where measuring a megabyte of
// text again would first take a second. The newest texts are kept, each at its last few widths; heights
// count only for the font and the code box and divider sizes they were measured with. The file is read and
// written on workers; everything else happens on the main thread.
#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace kelm {

class TeamMarkdownSavedHeights {
public:
    static constexpr qsizetype textLimit = 16;
    static constexpr qsizetype widthLimit = 3;

    // What the heights depend on besides the text and the width.
    struct Measure {
        QString font;
        int codeBox = 0;
        int divider = 0;
        bool drawsDiagrams = false;
        qsizetype pieceLength = 0;

        bool operator==(const Measure &) const = default;
    };
    struct AtWidth {
        int width = 0;
        QList<int> heights; // one a row, in order

        bool operator==(const AtWidth &) const = default;
    };

    // Keeps heights in the file at `path`, reading what it holds on a worker (what is saved meanwhile
    // stays). Another file replaces this one; detaching the file attached stops keeping and forgets.
    static void attach(const QString &path);
    static void detach(const QString &path);
    static bool attached();
    // Whether the file has been read (or found missing or unreadable).
    static bool loaded();

    // What names a text here: its hash and its length.
    static QString key(const QString &source);
    // The heights kept for the text, newest width first; empty when none were kept with `measure`.
    static QList<AtWidth> find(const QString &key, const Measure &measure);
    // Keeps the heights of a text laid out in full at a width; written to the file a moment later.
    static void save(const QString &key, const Measure &measure, const AtWidth &heights);
    // Whether the file has been read and everything saved is written (or nothing is attached).
    static bool idle();
};

} // namespace kelm
