// Where the owner was in each conversation's transcript. Places away from the end also outlive the
// application when kept in the user defaults.
#pragma once

#include <QHash>
#include <QString>

#include <optional>

namespace kelm {

class Defaults;

class TeamScrollPositions {
public:
    struct Position {
        QString version; // the transcript's content version when the place was saved
        double y = 0;    // from the top of the document to the top of the visible area
        bool follows = true;
        // The row at the top of the visible area and how far into it the area starts: the place itself,
        // which `y` gives only over the heights it was saved over. Rows laid out again at another width,
        // or measured only now, move `y` but not the row.
        QString row;
        double rowOffset = 0;

        bool operator==(const Position &) const = default;
    };

    static constexpr qsizetype limit = 100;

    const QHash<QString, Position> &values() const { return m_values; }
    std::optional<Position> value(const QString &conversationID) const;
    // A 101st conversation forgets all the others at once: there is no order of use to keep.
    void save(const QString &conversationID, const Position &position);
    void remove(const QString &conversationID);

    // Reads the places saved under `key` in `defaults`, and from now on saves there every place that is
    // not the end (the end is where a conversation opens anyway). A saved place that does not read as one
    // is left out; the others still count.
    void keepIn(Defaults &defaults, const QString &key);

private:
    void write() const;

    QHash<QString, Position> m_values;
    Defaults *m_defaults = nullptr;
    QString m_key;
};

} // namespace kelm
