#include "team/conversation/team_transcript_selection.h"

#include "team/conversation/team_rtf_writer.h"
#include "team/conversation/team_transcript_view.h"
#include "ui/team_selectable_prose_text_view.h"

#include <QClipboard>
#include <QCursor>
#include <QGuiApplication>
#include <QMimeData>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>

#include <algorithm>

namespace kelm {

namespace {

void select(TeamProseTextView *view, int start, int end) {
    QTextCursor cursor(view->document());
    cursor.setPosition(start);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    view->setTextCursor(cursor);
}

int lengthOf(const TeamProseTextView *view) {
    return std::max(view->document()->characterCount() - 1, 0);
}

} // namespace

TeamTranscriptSelection::TeamTranscriptSelection(TeamTranscriptView *view)
    : ProseSelection(view)
    , m_view(view) {
    setObjectName(QStringLiteral("transcriptSelection"));
    m_autoscroll.setInterval(16);
    connect(&m_autoscroll, &QTimer::timeout, this, &TeamTranscriptSelection::tick);
}

TeamTranscriptSelection *TeamTranscriptSelection::find(const QWidget *widget) {
    for (const QWidget *parent = widget; parent; parent = parent->parentWidget())
        if (qobject_cast<const TeamTranscriptView *>(parent))
            return parent->findChild<TeamTranscriptSelection *>(QString(), Qt::FindDirectChildrenOnly);
    return nullptr;
}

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

QList<TeamProseTextView *> TeamTranscriptSelection::views() const {
    QList<TeamProseTextView *> result;
    if (!m_view)
        return result;
    QWidget *viewport = m_view->viewport();
    for (TeamProseTextView *view : viewport->findChildren<TeamProseTextView *>())
        if (view->isVisibleTo(viewport))
            result.append(view);
    std::stable_sort(result.begin(), result.end(), [viewport](const QWidget *a, const QWidget *b) {
        return a->mapTo(viewport, QPoint(0, 0)).y() < b->mapTo(viewport, QPoint(0, 0)).y();
    });
    return result;
}

void TeamTranscriptSelection::begin(TeamProseTextView *view, const QPoint &viewPoint) {
    end();
    for (TeamProseTextView *other : views())
        if (other != view)
            select(other, 0, 0);
    m_spans = false;
    m_all = false;
    m_anchor = view;
    m_anchorIndex = view->cursorForPosition(viewPoint).position();
    m_tracking = true;
    m_autoscroll.start();
}

void TeamTranscriptSelection::end() {
    m_tracking = false;
    m_autoscroll.stop();
}

void TeamTranscriptSelection::collapse(TeamProseTextView *view) {
    end();
    for (TeamProseTextView *other : views())
        if (other != view)
            select(other, 0, 0);
    m_spans = false;
    m_all = false;
}

void TeamTranscriptSelection::extend(const QPoint &viewportPoint) {
    if (!m_anchor || !m_view)
        return;
    const QList<TeamProseTextView *> list = views();
    const int i = static_cast<int>(list.indexOf(m_anchor.data()));
    if (i < 0)
        return;
    QWidget *viewport = m_view->viewport();
    int j = static_cast<int>(list.size()) - 1;
    for (int k = 0; k < list.size(); ++k) {
        const int bottom = list[k]->mapTo(viewport, QPoint(0, list[k]->height())).y();
        if (viewportPoint.y() <= bottom) {
            j = k;
            break;
        }
    }
    if (j == i && !m_spans)
        return; // inside the anchor the text view's own drag stands
    m_spans = true;
    m_all = false;
    TeamProseTextView *focus = list[j];
    const int f = focus->cursorForPosition(focus->viewport()->mapFrom(viewport, viewportPoint)).position();
    for (int k = 0; k < list.size(); ++k) {
        const auto [start, end] = range(k, i, m_anchorIndex, j, f, lengthOf(list[k]));
        select(list[k], start, end);
    }
}

void TeamTranscriptSelection::extendToGlobal(const QPoint &globalPoint) {
    if (m_view)
        extend(m_view->viewport()->mapFromGlobal(globalPoint));
}

void TeamTranscriptSelection::selectAll() {
    end();
    m_spans = true;
    m_all = true;
    for (TeamProseTextView *view : views())
        select(view, 0, lengthOf(view));
}

QMimeData *TeamTranscriptSelection::mimeData() const {
    QTextDocument combined;
    if (m_all && wholeTranscript) {
        const std::unique_ptr<QTextDocument> whole = wholeTranscript();
        QTextCursor(&combined).insertFragment(QTextDocumentFragment(whole.get()));
    } else {
        QTextCursor cursor(&combined);
        bool first = true;
        for (TeamProseTextView *view : views()) {
            const QTextCursor selected = view->textCursor();
            if (!selected.hasSelection())
                continue;
            if (!first)
                cursor.insertText(QStringLiteral("\n\n"));
            first = false;
            cursor.insertFragment(selected.selection());
        }
    }
    auto *data = new QMimeData;
    data->setText(combined.toPlainText());
    data->setData(QStringLiteral("text/rtf"), TeamRtfWriter::write(combined));
    return data;
}

void TeamTranscriptSelection::copy(QClipboard *clipboard) const {
    (clipboard ? clipboard : QGuiApplication::clipboard())->setMimeData(mimeData());
}

void TeamTranscriptSelection::tick() {
    if (!m_tracking || !m_view || !(QGuiApplication::mouseButtons() & Qt::LeftButton)) {
        end();
        return;
    }
    // Held past the top or bottom, the transcript scrolls and the selection keeps growing.
    QWidget *viewport = m_view->viewport();
    const QPoint point = viewport->mapFromGlobal(QCursor::pos());
    QScrollBar *bar = m_view->verticalScrollBar();
    if (point.y() < 0)
        bar->setValue(bar->value() - std::min(-point.y(), 40));
    else if (point.y() > viewport->height())
        bar->setValue(bar->value() + std::min(point.y() - viewport->height(), 40));
    else
        return;
    extend(point);
}

} // namespace kelm
