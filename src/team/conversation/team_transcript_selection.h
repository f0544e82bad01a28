// A selection that runs across the prose views of one transcript: a drag that leaves the view it began
// in extends into the others (and scrolls the transcript while the pointer is held past its top or
// bottom); select-all and copy take the whole transcript, rows never built included. The selection is
// held as places in the conversation (a row, one of its prose runs, a character), not as widgets, so
// rows let go while it grows are copied all the same and show it again when built.
#pragma once

#include "ui/markdown/prose_selection.h"

#include <QPoint>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QClipboard;
class QMimeData;
class QTextDocument;

namespace kelm {

class TeamProseTextView;
class TeamTranscriptView;

class TeamTranscriptSelection : public ProseSelection {
    Q_OBJECT
public:
    // A place in the conversation: a row, the index of one of its prose views top to bottom, and a
    // character in that view's text.
    struct Position {
        QString row;
        int part = 0;
        int offset = 0;

        bool operator==(const Position &) const = default;
    };

    explicit TeamTranscriptSelection(TeamTranscriptView *view);
    ~TeamTranscriptSelection() override;

    // The selection of the transcript that holds `widget`, or null outside a transcript.
    static TeamTranscriptSelection *find(const QWidget *widget);

    // The range [start, end) of view k when a drag from view `anchor` at `anchorIndex` reaches view
    // `focus` at `focusIndex`, for a view of `length` characters.
    static std::pair<int, int> range(int k, int anchor, int anchorIndex, int focus, int focusIndex,
                                     int length);

    // Takes what the whole transcript is made of, as it is now, and returns what makes it a document in
    // reading order, for select-all and copy; that maker runs on a worker thread.
    using DocumentMaker = std::function<std::unique_ptr<QTextDocument>()>;
    std::function<DocumentMaker()> wholeTranscript;
    // One row's text as the transcript shows it, from the row's data, so rows not built are copied too;
    // null for a row without text to copy.
    std::function<std::unique_ptr<QTextDocument>(const QString &row)> rowDocument;

    // The built prose views, top to bottom.
    QList<TeamProseTextView *> views() const;
    void begin(TeamProseTextView *view, const QPoint &viewPoint) override;
    // `viewportPoint` in the transcript viewport's coordinates.
    void extend(const QPoint &viewportPoint);
    void extendToGlobal(const QPoint &globalPoint) override;
    void end() override;
    void collapse(TeamProseTextView *view) override;
    void selectAll() override;
    bool spansViews() const override { return m_spans && current(); }
    bool selectsAll() const { return m_all; }
    std::optional<Position> anchor() const { return current() ? m_anchor : std::nullopt; }
    std::optional<Position> focus() const { return current() && m_spans ? m_focus : std::nullopt; }
    // The combined selection as plain text and RTF.
    QMimeData *mimeData() const;
    // A whole transcript is made into text on a worker thread and reaches the clipboard when ready,
    // unless another copy came meanwhile; any other selection is copied at once.
    void copy(QClipboard *clipboard = nullptr) const override;
    bool copyPending() const { return m_copying > 0; }

    // While the button is held past the top or bottom, scrolls the transcript one step toward the
    // pointer and extends the selection there. The autoscroll timer calls it.
    void autoscrollStep();
    bool tracking() const { return m_tracking; }

private:
    struct Snapshot {
        QString row;
        QList<std::shared_ptr<QTextDocument>> parts;
    };

    // Whether the selection belongs to the conversation shown.
    bool current() const;
    QList<TeamProseTextView *> parts(QWidget *row) const;
    // The selected range of part `part` of the row at `index`, for a text of `length` characters.
    std::pair<int, int> share(int index, int part, int length) const;
    void show(const QString &row, QWidget *widget);
    void showAll();
    void remember(const QString &row, QWidget *widget, Snapshot &snapshot);
    void clearOthers(const TeamProseTextView *keep);

    QPointer<TeamTranscriptView> m_view;
    std::optional<QString> m_conversation;
    std::optional<Position> m_anchor;
    std::optional<Position> m_focus;
    QPointer<TeamProseTextView> m_anchorView;
    // The text of the rows at either end, for when their widgets have gone.
    Snapshot m_anchorText;
    Snapshot m_focusText;
    QPoint m_pointer; // global, where the pointer was last seen while the button is held
    bool m_spans = false;
    bool m_all = false;
    bool m_tracking = false;
    QTimer m_autoscroll;
    mutable quint64 m_copies = 0; // moves on with every copy, so an older one in flight is dropped
    mutable int m_copying = 0;
};

} // namespace kelm
