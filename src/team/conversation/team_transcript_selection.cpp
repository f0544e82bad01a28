/*
 * Carries one text selection across the many separate text views of a virtualized transcript. A
 * drag calls begin for the anchor and extend for the focus, each kept as a row id, a part within
 * the row and a character offset, so the selection does not depend on a row's widget staying
 * built. share turns the two ends into a character range for one view, and show applies it, both
 * on each move and when a row is built. The conversation is noted at the start, and a drag's
 * selection counts only while the view still shows it. Copying joins the selected pieces into one
 * document, on a background thread for the whole transcript.
 */
#include "team/conversation/team_transcript_selection.h"

#include "platform/background_pool.h"
#include "team/conversation/team_rtf_writer.h"
#include "team/conversation/team_transcript_view.h"
#include "ui/markdown/team_selectable_prose_text_view.h"

#include <QClipboard>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QMimeData>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <tuple>

namespace kelm {

namespace {

// What a copy puts on the clipboard, made on any thread; the mime data itself is made where it is used.
struct Copied {
    QString text;
    QByteArray rtf;

    // Plain and rich text are taken from the same document, so the two clipboard formats hold the
    // same words.
    static Copied of(const QTextDocument &combined) {
        return Copied{combined.toPlainText(), TeamRtfWriter::write(combined)};
    }
    // Makes a new object without a parent on each call; the caller owns it until it hands it to
    // the clipboard, which takes ownership.
    QMimeData *mimeData() const {
        auto *data = new QMimeData;
        data->setText(text);
        data->setData(QStringLiteral("text/rtf"), rtf);
        return data;
    }
};

// Runs `make` on the calling thread, which lets copy() move the whole layout to the pool.
Copied wholeCopied(const TeamTranscriptSelection::DocumentMaker &make) {
    const std::unique_ptr<QTextDocument> whole = make();
    QTextDocument combined;
    QTextCursor(&combined).insertFragment(QTextDocumentFragment(whole.get()));
    return Copied::of(combined);
}

// Leaves the view alone when it already shows the range, as showAll comes here for each built view
// on every move of a drag. The new cursor always sits at `end`, even for a drag upwards, and equal
// ends clear the selection.
void select(TeamProseTextView *view, int start, int end) {
    const QTextCursor current = view->textCursor();
    if (current.selectionStart() == start && current.selectionEnd() == end &&
        (start == end || current.hasSelection()))
        return;
    QTextCursor cursor(view->document());
    cursor.setPosition(start);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    view->setTextCursor(cursor);
}

// characterCount includes the final paragraph separator: "Hello" counts 6 and gives 5, an empty
// document counts 1 and gives 0.
int lengthOf(const QTextDocument *document) {
    return std::max(document->characterCount() - 1, 0);
}

int lengthOf(const TeamProseTextView *view) {
    return lengthOf(view->document());
}

// Appends `document`'s characters [start, end), a blank line apart from what came before.
void append(QTextCursor &cursor, bool &first, const QTextDocument *document, int start, int end) {
    // An empty range returns before `first` changes, so it adds no stray separator: "ab", nothing,
    // "cd" become "ab", a blank line, "cd".
    if (start >= end)
        return;
    // QTextCursor wants a mutable document, but here it only marks and reads a range.
    QTextCursor selected(const_cast<QTextDocument *>(document));
    selected.setPosition(start);
    selected.setPosition(end, QTextCursor::KeepAnchor);
    if (!first)
        cursor.insertText(QStringLiteral("\n\n"));
    first = false;
    cursor.insertFragment(selected.selection());
}

} // namespace

TeamTranscriptSelection::TeamTranscriptSelection(TeamTranscriptView *view)
    : ProseSelection(view)
    , m_view(view) {
    setObjectName(QStringLiteral("transcriptSelection"));
    m_autoscroll.setInterval(16);
    connect(&m_autoscroll, &QTimer::timeout, this, &TeamTranscriptSelection::autoscrollStep);
    // A row built again, or brought up to new content, shows its share of the selection.
    connect(view, &TeamTranscriptView::rowBuilt, this, &TeamTranscriptSelection::show);
}

TeamTranscriptSelection::~TeamTranscriptSelection() = default;

// Stops at the nearest transcript view above `widget`, or `widget` itself, and gives null outside
// one. Only direct children are searched, so the selection must stay parented to its view.
TeamTranscriptSelection *TeamTranscriptSelection::find(const QWidget *widget) {
    for (const QWidget *parent = widget; parent; parent = parent->parentWidget())
        if (qobject_cast<const TeamTranscriptView *>(parent))
            return parent->findChild<TeamTranscriptSelection *>(QString(), Qt::FindDirectChildrenOnly);
    return nullptr;
}

// Gives view `k` its half-open range, whichever way the drag went. With anchor 2 at 5, focus 4 at
// 3 and length 10, view 2 gets 5 to 10, view 3 gets 0 to 10 and view 4 gets 0 to 3; swapping
// anchor and focus gives the same.
std::pair<int, int> TeamTranscriptSelection::range(int k, int anchor, int anchorIndex, int focus,
                                                   int focusIndex, int length) {
    int start = 0;
    int end = 0;
    if (k == anchor && k == focus) {
        start = std::min(anchorIndex, focusIndex);
        end = std::max(anchorIndex, focusIndex);
    } else if (k < std::min(anchor, focus) || k > std::max(anchor, focus)) {
        start = end = 0;
    } else if (k == anchor) {
        start = anchor < focus ? anchorIndex : 0;
        end = anchor < focus ? length : anchorIndex;
    } else if (k == focus) {
        start = anchor < focus ? 0 : focusIndex;
        end = anchor < focus ? focusIndex : length;
    } else {
        start = 0;
        end = length;
    }
    start = std::clamp(start, 0, length);
    end = std::clamp(end, 0, length);
    return {start, std::max(start, end)};
}

// Row ids are looked up in whatever the view shows now, so an anchor taken in another conversation
// must not be used.
bool TeamTranscriptSelection::current() const {
    return m_view && m_conversation == m_view->conversationID();
}

QList<TeamProseTextView *> TeamTranscriptSelection::views() const {
    QList<TeamProseTextView *> result;
    if (!m_view)
        return result;
    QWidget *viewport = m_view->viewport();
    // Asks about visibility relative to the viewport, so hidden views are left out while a hidden
    // window makes no difference.
    for (TeamProseTextView *view : viewport->findChildren<TeamProseTextView *>())
        if (view->isVisibleTo(viewport))
            result.append(view);
    std::stable_sort(result.begin(), result.end(), [viewport](const QWidget *a, const QWidget *b) {
        return a->mapTo(viewport, QPoint(0, 0)).y() < b->mapTo(viewport, QPoint(0, 0)).y();
    });
    return result;
}

// The place in this list is the `part` of a Position. Anchor, focus, highlighting and copying all
// count by it, so a change of order here would move selections to other text.
QList<TeamProseTextView *> TeamTranscriptSelection::parts(QWidget *row) const {
    // In creation order where the row is not laid out yet, which is the order the row shows them in.
    QList<TeamProseTextView *> result;
    for (TeamProseTextView *view : row->findChildren<TeamProseTextView *>())
        if (view->isVisibleTo(row))
            result.append(view);
    std::stable_sort(result.begin(), result.end(), [row](const QWidget *a, const QWidget *b) {
        return a->mapTo(row, QPoint(0, 0)).y() < b->mapTo(row, QPoint(0, 0)).y();
    });
    return result;
}

// Gives the range of one part of one row. With the anchor at row 5, part 1, offset 8 and the focus
// at row 3, part 0, offset 4, the ends swap: row 3 part 0 runs from 4 to its end, row 4 is whole,
// row 5 part 0 is whole, part 1 runs from 0 to 8 and part 2 gets nothing.
std::pair<int, int> TeamTranscriptSelection::share(int index, int part, int length) const {
    if (m_all)
        return {0, length};
    if (!m_anchor || !m_focus || !m_spans || !current())
        return {0, 0};
    // Indexes are looked up afresh each time, so rows added above leave the selection on the same
    // rows. If either end's row has gone, nothing is selected.
    const int anchorIndex = m_view->rowIndex(m_anchor->row);
    const int focusIndex = m_view->rowIndex(m_focus->row);
    if (anchorIndex < 0 || focusIndex < 0)
        return {0, 0};
    auto start = std::make_tuple(anchorIndex, m_anchor->part, m_anchor->offset);
    auto end = std::make_tuple(focusIndex, m_focus->part, m_focus->offset);
    if (end < start)
        std::swap(start, end);
    const auto here = std::make_pair(index, part);
    const auto from = std::make_pair(std::get<0>(start), std::get<1>(start));
    const auto to = std::make_pair(std::get<0>(end), std::get<1>(end));
    if (here < from || to < here)
        return {0, 0};
    // An offset may come from longer text than the view now holds, so both ends are clamped and
    // the range never runs backwards.
    const int first = std::clamp(here == from ? std::get<2>(start) : 0, 0, length);
    const int last = std::clamp(here == to ? std::get<2>(end) : length, 0, length);
    return {first, std::max(first, last)};
}

void TeamTranscriptSelection::show(const QString &row, QWidget *widget) {
    // Without a selection of ours, each view's own selection stands, through updates too.
    if (!m_view || !widget || (!m_spans && !m_all))
        return;
    const int index = m_view->rowIndex(row);
    const QList<TeamProseTextView *> list = parts(widget);
    for (int k = 0; k < list.size(); ++k) {
        // Empty shares are applied too; that clears a view the drag has moved back out of.
        const auto [start, end] = share(index, k, lengthOf(list[k]));
        select(list[k], start, end);
    }
}

// Reaches built rows only; the others get their share through rowBuilt.
void TeamTranscriptSelection::showAll() {
    if (!m_view)
        return;
    for (QWidget *row : m_view->builtRows())
        show(m_view->rowIdOf(row), row);
}

// Clones the documents, since the originals go with their widgets and mimeData may need the text
// later. Cloning costs a full copy, so extend does it only on reaching another row.
void TeamTranscriptSelection::remember(const QString &row, QWidget *widget, Snapshot &snapshot) {
    snapshot.row = row;
    snapshot.parts.clear();
    for (TeamProseTextView *view : parts(widget))
        snapshot.parts.append(std::shared_ptr<QTextDocument>(view->document()->clone()));
}

void TeamTranscriptSelection::clearOthers(const TeamProseTextView *keep) {
    for (TeamProseTextView *other : views())
        if (other != keep)
            select(other, 0, 0);
}

// Sets the anchor but selects nothing yet: m_spans stays false until extend gets beyond the
// pressed view, whose own drag selection stands till then. A view in no built row leaves no
// anchor, and extend then does nothing.
void TeamTranscriptSelection::begin(TeamProseTextView *view, const QPoint &viewPoint) {
    end();
    clearOthers(view);
    m_spans = false;
    m_all = false;
    m_focus.reset();
    m_anchor.reset();
    m_anchorView = view;
    if (!m_view)
        return;
    const QString row = m_view->rowIdOf(view);
    QWidget *widget = m_view->rowWidget(row);
    if (row.isEmpty() || !widget)
        return;
    m_conversation = m_view->conversationID();
    m_anchor = Position{row, static_cast<int>(parts(widget).indexOf(view)),
                        view->cursorForPosition(viewPoint).position()};
    remember(row, widget, m_anchorText);
    m_focusText = Snapshot();
    // Kept in global coordinates, so each autoscroll step can map it back into the viewport while
    // the mouse rests.
    m_pointer = view->viewport()->mapToGlobal(viewPoint);
    m_tracking = true;
    // The pressed view holds the mouse until the button comes up: its row stays however far the drag
    // scrolls.
    m_view->holdRow(row);
    m_autoscroll.start();
}

// Stops the drag but keeps anchor, focus and flags, so the selection stays shown and can still be
// copied.
void TeamTranscriptSelection::end() {
    m_tracking = false;
    m_autoscroll.stop();
    if (m_view)
        m_view->holdRow(std::nullopt);
}

// Unlike begin, this keeps the anchor, so a later extend can grow from it again.
void TeamTranscriptSelection::collapse(TeamProseTextView *view) {
    end();
    clearOthers(view);
    m_spans = false;
    m_all = false;
    m_focus.reset();
}

void TeamTranscriptSelection::extend(const QPoint &viewportPoint) {
    if (!m_anchor || !current())
        return;
    QWidget *viewport = m_view->viewport();
    if (m_tracking)
        m_pointer = viewport->mapToGlobal(viewportPoint);
    // Past the top or bottom the nearest row in view is the one reached.
    const int y = std::clamp(viewportPoint.y(), 0, std::max(viewport->height() - 1, 0));
    // In a viewport 600 high, a y of 650 counts as 599 and one of -30 as 0. Where no row is found,
    // the last one is taken.
    QString row = m_view->rowAt(m_view->scrollOffset() + y);
    if (row.isEmpty() && m_view->rowCount() > 0)
        row = m_view->rowID(m_view->rowCount() - 1);
    QWidget *widget = m_view->rowWidget(row);
    if (!widget)
        return; // not built yet: the next move or step reaches it
    const QList<TeamProseTextView *> list = parts(widget);
    // A row without text views can still be the focus; the selection then reaches up to it and
    // takes nothing from it.
    Position focus{row, 0, 0};
    if (!list.isEmpty()) {
        // Takes the first part whose bottom is at or below the point, else the last. With bottoms
        // at 100 and 220, a y of 110 in the gap picks the second part, and so does 300.
        int j = static_cast<int>(list.size()) - 1;
        for (int k = 0; k < list.size(); ++k) {
            if (viewportPoint.y() <= list[k]->mapTo(viewport, QPoint(0, list[k]->height())).y()) {
                j = k;
                break;
            }
        }
        TeamProseTextView *view = list[j];
        focus.part = j;
        focus.offset = view->cursorForPosition(view->viewport()->mapFrom(viewport, viewportPoint)).position();
        if (view == m_anchorView && !m_spans)
            return; // inside the anchor the text view's own drag stands
    }
    // A move that lands on the same character changes nothing, so the rows are not gone through
    // again.
    if (!m_focusText.parts.isEmpty() && m_focusText.row == row && m_focus == focus && m_spans)
        return;
    if (m_focusText.row != row)
        remember(row, widget, m_focusText);
    m_focus = focus;
    // Must be set before showAll, because show returns at once while both flags are false.
    m_spans = true;
    m_all = false;
    showAll();
}

void TeamTranscriptSelection::extendToGlobal(const QPoint &globalPoint) {
    if (m_view)
        extend(m_view->viewport()->mapFromGlobal(globalPoint));
}

// Anchor and focus are left as they are; m_all makes share give every view its full length,
// including rows built later.
void TeamTranscriptSelection::selectAll() {
    end();
    m_conversation = m_view ? m_view->conversationID() : std::nullopt;
    m_spans = true;
    m_all = true;
    showAll();
}

QMimeData *TeamTranscriptSelection::mimeData() const {
    if (m_all && wholeTranscript)
        return wholeCopied(wholeTranscript()).mimeData();
    QTextDocument combined;
    if (m_anchor && m_focus && m_spans && current()) {
        QTextCursor cursor(&combined);
        bool first = true;
        int from = m_view->rowIndex(m_anchor->row);
        int to = m_view->rowIndex(m_focus->row);
        if (from > to)
            std::swap(from, to);
        // `from` is the smaller index, so it is -1 when either end's row is missing, and nothing
        // is copied.
        for (int index = from; from >= 0 && index <= to; ++index) {
            const QString row = m_view->rowID(index);
            const bool edge = index == from || index == to;
            // The rows between are copied whole from their data, built or not; the rows at either end
            // from their views, or from the text they showed when their widgets have gone.
            QList<const QTextDocument *> texts;
            QWidget *widget = m_view->rowWidget(row);
            // Declared outside the branches because `texts` only points at it: it has to live
            // until the pieces are appended.
            std::unique_ptr<QTextDocument> data;
            if (!edge && rowDocument) {
                data = rowDocument(row);
                if (data)
                    texts.append(data.get());
            } else if (widget) {
                for (TeamProseTextView *view : parts(widget))
                    texts.append(view->document());
            } else {
                // The anchor's snapshot is tried first, and the focus's only if that gave nothing,
                // so one row named by both is not copied twice.
                for (const Snapshot *snapshot : {&m_anchorText, &m_focusText})
                    if (snapshot->row == row && texts.isEmpty())
                        for (const std::shared_ptr<QTextDocument> &part : snapshot->parts)
                            texts.append(part.get());
                if (texts.isEmpty() && rowDocument)
                    data = rowDocument(row);
                if (data)
                    texts.append(data.get());
            }
            for (int k = 0; k < texts.size(); ++k) {
                const int length = lengthOf(texts[k]);
                // Only the end rows are cut by share, where `k` must follow the order of parts();
                // rows between go in whole.
                const auto [start, end] = edge ? share(index, k, length) : std::make_pair(0, length);
                append(cursor, first, texts[k], start, end);
            }
        }
    }
    return Copied::of(combined).mimeData();
}

void TeamTranscriptSelection::copy(QClipboard *clipboard) const {
    // Numbers each copy so that a slow one cannot overwrite a newer one: if whole copy 1 is still
    // running when copy 2 sets the clipboard, 1 no longer equals m_copies and its result is
    // dropped.
    const quint64 copy = ++m_copies;
    QClipboard *target = clipboard ? clipboard : QGuiApplication::clipboard();
    if (!(m_all && wholeTranscript)) {
        target->setMimeData(mimeData());
        return;
    }
    // A megabyte of replies takes a second to lay out as rich text: never in a frame.
    ++m_copying;
    // As a child of the selection, the watcher goes with it, and the finished handler then never
    // runs on a dead object.
    auto *watcher = new QFutureWatcher<Copied>(const_cast<TeamTranscriptSelection *>(this));
    connect(watcher, &QFutureWatcherBase::finished, this,
            [this, watcher, copy, guarded = QPointer<QClipboard>(target)] {
                watcher->deleteLater();
                --m_copying;
                if (copy == m_copies && guarded)
                    guarded->setMimeData(watcher->future().result().mimeData());
            });
    // Set after the connection, so a quick finish is not missed. wholeTranscript() is called here
    // on the current thread; only the maker it returns runs on the pool, so that maker must hold
    // its own copies.
    watcher->setFuture(
        QtConcurrent::run(&backgroundPool(), [make = wholeTranscript()] { return wholeCopied(make); }));
}

// Runs on each timer tick and stops the timer itself once the drag is over or the conversation has
// changed.
void TeamTranscriptSelection::autoscrollStep() {
    if (!m_tracking || !current()) {
        end();
        return;
    }
    // Held past the top or bottom, the transcript scrolls and the selection keeps growing.
    QWidget *viewport = m_view->viewport();
    const QPoint point = viewport->mapFromGlobal(m_pointer);
    QScrollBar *bar = m_view->verticalScrollBar();
    // Speed follows the distance past the edge, up to 40 a tick: 12 above scrolls by 12, 100 above
    // by 40.
    if (point.y() < 0)
        bar->setValue(bar->value() - std::min(-point.y(), 40));
    else if (point.y() > viewport->height())
        bar->setValue(bar->value() + std::min(point.y() - viewport->height(), 40));
    else
        return;
    // The pointer has not moved but the rows beneath it have, so the focus is worked out again
    // from the same point.
    extend(point);
}

} // namespace kelm
