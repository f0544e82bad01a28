// A selection that runs across the prose views of one transcript: a drag that leaves the view it began
// in extends into the others (and scrolls the transcript while the pointer is held past its top or
// bottom); select-all and copy take the whole transcript, rows never built included.
#pragma once

#include "ui/prose_selection.h"

#include <QPointer>
#include <QTimer>

#include <functional>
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
    explicit TeamTranscriptSelection(TeamTranscriptView *view);

    // The selection of the transcript that holds `widget`, or null outside a transcript.
    static TeamTranscriptSelection *find(const QWidget *widget);

    // The range [start, end) of view k when a drag from view `anchor` at `anchorIndex` reaches view
    // `focus` at `focusIndex`, for a view of `length` characters.
    static std::pair<int, int> range(int k, int anchor, int anchorIndex, int focus, int focusIndex,
                                     int length);

    // The whole transcript as a document, in reading order, for select-all and copy.
    std::function<std::unique_ptr<QTextDocument>()> wholeTranscript;

    // The built prose views, top to bottom.
    QList<TeamProseTextView *> views() const;
    void begin(TeamProseTextView *view, const QPoint &viewPoint) override;
    // `viewportPoint` in the transcript viewport's coordinates.
    void extend(const QPoint &viewportPoint);
    void extendToGlobal(const QPoint &globalPoint) override;
    void end() override;
    void collapse(TeamProseTextView *view) override;
    void selectAll() override;
    bool spansViews() const override { return m_spans; }
    bool selectsAll() const { return m_all; }
    // The combined selection as plain text and RTF.
    QMimeData *mimeData() const;
    void copy(QClipboard *clipboard = nullptr) const override;

private:
    void tick();

    QPointer<TeamTranscriptView> m_view;
    QPointer<TeamProseTextView> m_anchor;
    int m_anchorIndex = 0;
    bool m_spans = false;
    bool m_all = false;
    bool m_tracking = false;
    QTimer m_autoscroll;
};

} // namespace kelm
