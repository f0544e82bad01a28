#include "team/conversation/team_transcript_view.h"

#include "ui/focus/tab_order.h"

#include <QEvent>
#include <QLayout>
#include <QScrollBar>
#include <QSet>
#include <QStyle>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace kelm {

namespace {

struct HeightKey {
    QString conversationID;
    QString id;
    QString version;
    int width = 0;

    bool operator==(const HeightKey &) const = default;
};

size_t qHash(const HeightKey &key, size_t seed = 0) {
    return qHashMulti(seed, key.conversationID, key.id, key.version, key.width);
}

// Measured heights outlive the view, like the remembered places they give meaning to: a place saved
// over measured rows reads back over the same heights.
class HeightCache {
public:
    static constexpr qsizetype limit = 50000;

    std::optional<int> find(const HeightKey &key) const {
        const auto found = m_heights.constFind(key);
        return found == m_heights.cend() ? std::nullopt : std::optional<int>(*found);
    }
    void insert(const HeightKey &key, int height) {
        if (m_heights.size() >= limit)
            m_heights.clear();
        m_heights.insert(key, height);
    }
    void clear() { m_heights.clear(); }

private:
    QHash<HeightKey, int> m_heights;
};

HeightCache &heightCache() {
    static HeightCache cache;
    return cache;
}

constexpr const char *rowIdProperty = "transcriptRowId";

HeightKey heightKey(const std::optional<QString> &conversationID, const QString &id, const QString &version,
                    int width) {
    return HeightKey{conversationID.value_or(QString()), id, version, width};
}

} // namespace

TeamTranscriptView::TeamTranscriptView(TranscriptRowFactory &factory, TeamScrollPositions *positions,
                                       QWidget *parent)
    : QAbstractScrollArea(parent)
    , m_factory(factory)
    , m_positions(positions) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setBackgroundRole(QPalette::Base);
    verticalScrollBar()->setSingleStep(24);
    m_tops.push_back(0);
    m_idle = new QTimer(this);
    m_idle->setSingleShot(true);
    m_idle->setInterval(0);
    connect(m_idle, &QTimer::timeout, this, &TeamTranscriptView::idleStep);
    m_save = new QTimer(this);
    m_save->setSingleShot(true);
    m_save->setInterval(placeSaveMilliseconds);
    connect(m_save, &QTimer::timeout, this, &TeamTranscriptView::savePosition);
}

TeamTranscriptView::~TeamTranscriptView() {
    savePosition();
}

void TeamTranscriptView::forgetMeasuredHeights() {
    heightCache().clear();
}

void TeamTranscriptView::update(const TranscriptUpdate &next) {
    bool restored = false;
    const bool opening = next.conversationID != m_conversationID;
    if (opening) {
        savePosition();
        std::optional<TeamScrollPositions::Position> place;
        if (next.conversationID && m_positions)
            place = m_positions->value(*next.conversationID);
        m_anchor.reset();
        m_anchorShort = false;
        if (place && place->version == next.contentVersion) {
            m_follows = place->follows;
            m_readerY = place->y;
            restored = !m_follows;
            if (restored && !place->row.isEmpty())
                m_anchor = Anchor{place->row, static_cast<int>(std::lround(place->rowOffset))};
        } else {
            m_follows = true;
            m_readerY = 0;
        }
        // Row ids repeat between conversations; nothing built for the last one belongs to this one.
        for (const QPointer<QWidget> &widget : std::as_const(m_widgets))
            delete widget.data();
        m_widgets.clear();
        m_widgetVersions.clear();
        m_held.reset();
        m_rows.clear();
        m_index.clear();
        m_firstMessageID.reset();
        m_above.clear();
        m_conversationID = next.conversationID;
        m_jump = next.jumpToLatest; // a counter that moves with the switch is no jump
    }
    if (m_jump != next.jumpToLatest) {
        m_follows = true;
        m_jump = next.jumpToLatest;
    }
    m_contentVersion = next.contentVersion;
    // Earlier messages arriving above: a reader at the top stands on the rows above the messages (the
    // "Load earlier messages" row), which stay first, or go with the first page. The message that was
    // below them keeps its place on screen, and the messages that came show above it.
    if (!m_follows && next.conversationID == m_conversationID && next.firstMessageID != m_firstMessageID &&
        m_anchor) {
        QSet<QString> lead = m_above;
        for (const TranscriptRowKey &key : next.above)
            lead.insert(key.id);
        if (lead.contains(m_anchor->id)) {
            for (size_t i = 0; i < m_rows.size(); ++i)
                if (!lead.contains(m_rows[i].id)) {
                    m_anchor = Anchor{m_rows[i].id, scrollOffset() - m_tops[i]};
                    break;
                }
        }
    }
    setRows(next);
    m_firstMessageID = next.firstMessageID;
    m_above.clear();
    for (const TranscriptRowKey &key : next.above)
        m_above.insert(key.id);
    if (restored && !m_anchor) {
        // The remembered offset reads over the same heights it was saved over.
        recomputeTops();
        captureAnchor();
    }
    // A conversation opening shows its rows in sight in its first frame, whatever they cost: bare ground
    // there would be a picture of nothing before the one the owner came for.
    reflow(opening ? QDeadlineTimer(QDeadlineTimer::Forever) : next.buildDeadline);
    if (!opening && !m_follows && !m_save->isActive())
        m_save->start(); // the place now stands on this version of the transcript
}

void TeamTranscriptView::savePosition() {
    m_save->stop();
    if (!m_conversationID || !m_positions)
        return;
    TeamScrollPositions::Position place{m_contentVersion, m_readerY, m_follows, {}, 0};
    if (!m_follows) {
        if (m_anchor) {
            place.row = m_anchor->id;
            place.rowOffset = m_anchor->offset;
        } else if (const int index = indexAt(scrollOffset()); index >= 0) {
            place.row = m_rows[index].id;
            place.rowOffset = scrollOffset() - m_tops[index];
        }
    }
    m_positions->save(*m_conversationID, place);
}

int TeamTranscriptView::documentHeight() const {
    return m_tops.back();
}

QWidget *TeamTranscriptView::rowWidget(const QString &id) const {
    return m_widgets.value(id).data();
}

int TeamTranscriptView::rowTop(const QString &id) const {
    const auto found = m_index.constFind(id);
    return found == m_index.cend() ? -1 : m_tops[*found];
}

QString TeamTranscriptView::rowAt(int documentY) const {
    const int index = indexAt(documentY);
    return index < 0 ? QString() : m_rows[index].id;
}

QString TeamTranscriptView::rowIdOf(const QWidget *widget) const {
    for (const QWidget *row = widget; row; row = row->parentWidget())
        if (row->parentWidget() == viewport())
            return row->property(rowIdProperty).toString();
    return QString();
}

QList<QWidget *> TeamTranscriptView::builtRows() const {
    QList<QWidget *> rows;
    rows.reserve(m_widgets.size());
    for (const QPointer<QWidget> &widget : m_widgets)
        if (widget)
            rows.append(widget.data());
    return rows;
}

int TeamTranscriptView::scrollOffset() const {
    return static_cast<int>(std::lround(m_readerY));
}

void TeamTranscriptView::rowGeometryChanged(QWidget *row) {
    for (auto it = m_widgets.cbegin(); it != m_widgets.cend(); ++it) {
        if (it.value() != row)
            continue;
        const auto found = m_index.constFind(it.key());
        if (found == m_index.cend())
            return;
        Row &entry = m_rows[*found];
        const int height = measureRow(entry, row);
        if (height == entry.height) {
            placeWidgets(); // a stand-in's widget changes height within the row's room
            return;
        }
        if (!m_follows && !m_updating && !m_anchorShort)
            captureAnchor();
        // The rows below move with it at once, or the grown row would draw over them.
        const int delta = height - std::exchange(entry.height, height);
        for (size_t i = static_cast<size_t>(*found) + 1; i < m_tops.size(); ++i)
            m_tops[i] += delta;
        // Only places rows again: rows this uncovers are built when idle, not inside whatever frame
        // delivered the change.
        reflow(QDeadlineTimer(0));
        return;
    }
}

void TeamTranscriptView::resizeEvent(QResizeEvent *event) {
    QAbstractScrollArea::resizeEvent(event);
    // A new width measures the visible rows again at once; a new height (the scroll bar appearing
    // with a long transcript, a taller window) leaves the rows it uncovers to the idle steps.
    reflow(contentWidth() == m_width ? QDeadlineTimer(0) : QDeadlineTimer(frameBuildMilliseconds));
}

void TeamTranscriptView::scrollContentsBy(int, int) {
    if (m_updating)
        return; // our own scrolling is not the owner's
    m_readerY = verticalScrollBar()->value();
    const int visibleBottom = scrollOffset() + viewport()->height();
    // The bottom of a row that is still to grow is not the end: following from there would throw the
    // reader to the real end once the row is laid out. The anchor keeps their place across the growth.
    m_follows =
        std::max(documentHeight(), viewport()->height()) - visibleBottom <= 0.5 && !provisionalInView();
    m_anchorShort = false;
    captureAnchor();
    reflow();
    m_save->start();
}

bool TeamTranscriptView::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::LayoutRequest) {
        // A row's own layout changed: measure it again once the change has settled.
        QPointer<QWidget> row = qobject_cast<QWidget *>(watched);
        QTimer::singleShot(0, this, [this, row] {
            if (row)
                rowGeometryChanged(row);
        });
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}

void TeamTranscriptView::setRows(const TranscriptUpdate &update) {
    const qsizetype above = update.above.size();
    const qsizetype count = above + update.rows.size() + update.below.size();
    const auto key = [&](size_t index) -> const TranscriptRowKey & {
        const auto i = static_cast<qsizetype>(index);
        if (i < above)
            return update.above[i];
        if (i - above < update.rows.size())
            return update.rows[i - above];
        return update.below[i - above - update.rows.size()];
    };
    // The common update keeps every row in its place, changes a few versions and adds rows at the end:
    // the shared front is compared in place, and only what follows it is matched by id.
    const size_t shared = std::min(m_rows.size(), static_cast<size_t>(count));
    const size_t trusted =
        std::min(static_cast<size_t>(std::max<qsizetype>(update.unchangedRows, 0)), shared);
    size_t common = trusted;
    while (common < shared && m_rows[common].id == key(common).id)
        ++common;
    const int width = contentWidth();
    for (size_t i = trusted; i < common; ++i) {
        Row &row = m_rows[i];
        const QString &version = key(i).version;
        if (row.version == version)
            continue;
        row.version = version;
        // The old height is the best guess until the row is measured again.
        const std::optional<int> cached =
            heightCache().find(heightKey(m_conversationID, row.id, version, width));
        row.measured = cached.has_value();
        if (cached)
            row.height = *cached;
    }

    QHash<QString, Row> previous;
    previous.reserve(static_cast<qsizetype>(m_rows.size() - common));
    for (size_t i = common; i < m_rows.size(); ++i) {
        m_index.remove(m_rows[i].id);
        previous.insert(m_rows[i].id, std::move(m_rows[i]));
    }
    m_rows.resize(common);
    for (size_t i = common; i < static_cast<size_t>(count); ++i) {
        const TranscriptRowKey &next = key(i);
        // Ids arrive unique from a sound core; a repeated one (two messages of one sequence number)
        // still gets a row of its own rather than sharing a widget.
        QString id = next.id;
        for (int n = 1; m_index.contains(id); ++n)
            id = next.id + QStringLiteral("#%1").arg(n);
        Row row{id, next.version, 0, false};
        const auto kept = previous.constFind(id);
        if (const std::optional<int> cached =
                heightCache().find(heightKey(m_conversationID, id, next.version, width))) {
            row.height = *cached;
            row.measured = true;
        } else if (kept != previous.cend()) {
            row.height = kept->height;
        } else {
            row.height = m_factory.estimatedHeight(next.id, width);
        }
        m_index.insert(id, static_cast<int>(m_rows.size()));
        m_rows.push_back(std::move(row));
    }
    for (auto it = previous.cbegin(); it != previous.cend(); ++it)
        if (!m_index.contains(it.key()))
            releaseWidget(it.key());
    recomputeTops();
}

void TeamTranscriptView::releaseWidget(const QString &id) {
    const auto found = m_widgets.find(id);
    if (found == m_widgets.end())
        return;
    delete found.value().data();
    m_widgets.erase(found);
    m_widgetVersions.remove(id);
}

void TeamTranscriptView::recomputeTops() {
    m_tops.resize(m_rows.size() + 1);
    int top = 0;
    for (size_t i = 0; i < m_rows.size(); ++i) {
        m_tops[i] = top;
        top += m_rows[i].height;
    }
    m_tops[m_rows.size()] = top;
}

int TeamTranscriptView::indexAt(int documentY) const {
    if (m_rows.empty() || documentY >= m_tops.back())
        return -1;
    const auto found = std::upper_bound(m_tops.begin(), m_tops.end() - 1, std::max(documentY, 0));
    return static_cast<int>(std::distance(m_tops.begin(), found)) - 1;
}

int TeamTranscriptView::measure(QWidget *widget, int width) const {
    widget->ensurePolished();
    if (QLayout *layout = widget->layout())
        layout->activate();
    const int height =
        widget->hasHeightForWidth() ? widget->heightForWidth(width) : widget->sizeHint().height();
    return std::max(height, 0);
}

int TeamTranscriptView::contentWidth() const {
    // Rows are laid out for the width left beside the scroll bar, shown or not, so the bar coming and
    // going with the transcript's length never lays every row out again.
    // Whether the bar takes its room is asked of this view, not the screen: a transcript hidden (another
    // screen shown, a window not shown yet) would otherwise lay its rows out a bar narrower, and keep
    // them so once shown, as nothing resizes it then.
    int width = viewport()->width();
    if (!verticalScrollBar()->isVisibleTo(this))
        width -= style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, verticalScrollBar());
    return std::max(width, 1);
}

void TeamTranscriptView::captureAnchor() {
    if (m_follows) {
        m_anchor.reset();
        return;
    }
    const int index = indexAt(scrollOffset());
    if (index < 0) {
        m_anchor.reset();
        return;
    }
    m_anchor = Anchor{m_rows[index].id, scrollOffset() - m_tops[index]};
}

bool TeamTranscriptView::kept(const QString &id) const {
    // The row of a place not reached yet keeps its widget: let go of, a stand-in would never be laid out
    // and grow to hold the place.
    return id == m_held || (m_anchorShort && m_anchor && m_anchor->id == id);
}

bool TeamTranscriptView::rowProvisional(int index) const {
    const Row &row = m_rows[static_cast<size_t>(index)];
    const QWidget *widget = m_widgets.value(row.id).data();
    return !row.measured || (widget && m_factory.heightProvisional(row.id, widget));
}

bool TeamTranscriptView::provisionalInView() const {
    const auto [first, last] = band(0);
    for (int i = first; i <= last; ++i) {
        const QString &id = m_rows[static_cast<size_t>(i)].id;
        if (const QWidget *widget = m_widgets.value(id).data();
            widget && m_factory.heightProvisional(id, widget))
            return true;
    }
    return false;
}

void TeamTranscriptView::reflow(QDeadlineTimer deadline) {
    const bool wasUpdating = std::exchange(m_updating, true);
    const int width = contentWidth();
    if (width != m_width) {
        m_width = width;
        for (Row &row : m_rows) {
            const std::optional<int> cached =
                heightCache().find(heightKey(m_conversationID, row.id, row.version, width));
            row.measured = cached.has_value();
            if (cached)
                row.height = *cached;
        }
        recomputeTops();
    }
    settle(deadline);
    m_updating = wasUpdating;
    if (idleWorkPending())
        m_idle->start();
}

void TeamTranscriptView::settle(QDeadlineTimer deadline) {
    // Building the visible rows measures them, which can move the place again; a few rounds settle it.
    // Past the deadline the rest of them wait for the idle steps, which start at once: the end first
    // while following, so what the owner reads is drawn first.
    for (int round = 0; round < 4; ++round) {
        placeReader();
        const auto [first, last] = band(0);
        bool changed = false;
        bool stopped = false;
        for (int n = 0; n <= last - first; ++n) {
            const int i = m_follows ? last - n : first + n;
            if (deadline.hasExpired()) {
                stopped = true;
                break;
            }
            changed = buildRow(i) || changed;
        }
        // A place past the end of a row only guessed at waits for that row, wherever the guess put it.
        if (!stopped && m_anchorShort && m_anchor) {
            const int anchor = m_index.value(m_anchor->id, -1);
            if (anchor >= 0 && !m_rows[static_cast<size_t>(anchor)].measured)
                changed = buildRow(anchor) || changed;
        }
        if (changed)
            recomputeTops();
        if (!changed || stopped)
            break;
    }
    placeReader();
    followWhenAllFits();
    syncScrollBar();
    placeWidgets();
    publish();
}

void TeamTranscriptView::followWhenAllFits() {
    // A transcript that fits whole (a window grown taller, rows measured narrower) leaves nothing to scroll
    // to: the reader is at its end, and "Latest" would take them nowhere. Rows still to be measured may yet
    // make it longer.
    if (m_follows || m_rows.empty() || documentHeight() > viewport()->height())
        return;
    for (int i = 0; i < static_cast<int>(m_rows.size()); ++i)
        if (rowProvisional(i))
            return;
    m_follows = true;
    m_anchor.reset();
    m_anchorShort = false;
    m_readerY = 0;
}

void TeamTranscriptView::placeReader() {
    const int bottom = std::max(documentHeight() - viewport()->height(), 0);
    if (m_follows) {
        m_readerY = bottom;
    } else if (m_anchor && m_index.contains(m_anchor->id)) {
        // While the rows are too short to reach the place (rows above it not measured yet), the place
        // is held for when they are, rather than taken from where the clamp put the reader.
        const int index = m_index.value(m_anchor->id);
        const int wanted = m_tops[index] + m_anchor->offset;
        m_readerY = std::clamp(wanted, 0, bottom);
        // So is a place past the bottom of a row whose height is still a stand-in: the reader meets rows
        // below it until it grows, and must not be taken to be among them.
        m_anchorShort =
            wanted != scrollOffset() ||
            (m_anchor->offset >= m_rows[static_cast<size_t>(index)].height && rowProvisional(index));
    } else {
        m_readerY = std::clamp(m_readerY, 0.0, static_cast<double>(bottom));
    }
}

std::pair<int, int> TeamTranscriptView::band(double viewports) const {
    if (m_rows.empty())
        return {0, -1};
    const int height = viewport()->height();
    const int margin = static_cast<int>(height * viewports);
    const int top = scrollOffset();
    const int first = std::max(indexAt(top - margin), 0);
    int last = indexAt(top + height + margin);
    if (last < 0)
        last = static_cast<int>(m_rows.size()) - 1;
    return {first, last};
}

bool TeamTranscriptView::buildRow(int index) {
    Row &row = m_rows[index];
    QPointer<QWidget> &widget = m_widgets[row.id];
    if (!widget) {
        widget = m_factory.createRow(row.id, viewport());
        widget->setProperty(rowIdProperty, row.id);
        widget->installEventFilter(this);
        m_widgetVersions.insert(row.id, row.version);
        row.measured = false;
        row.laidOut = heightCache().find(heightKey(m_conversationID, row.id, row.version, m_width));
        placeInTabOrder(index, *widget);
        emit rowBuilt(row.id, widget);
    } else if (m_widgetVersions.value(row.id) != row.version) {
        m_factory.updateRow(row.id, widget);
        m_widgetVersions.insert(row.id, row.version);
        row.measured = false;
        row.laidOut = heightCache().find(heightKey(m_conversationID, row.id, row.version, m_width));
        placeInTabOrder(index, *widget);
        emit rowBuilt(row.id, widget);
    }
    if (row.measured)
        return false;
    const int height = measureRow(row, widget);
    row.measured = true;
    return std::exchange(row.height, height) != height;
}

int TeamTranscriptView::measureRow(Row &row, QWidget *widget) const {
    const int height = measure(widget, m_width);
    if (!m_factory.heightProvisional(row.id, widget)) {
        row.laidOut.reset();
        heightCache().insert(heightKey(m_conversationID, row.id, row.version, m_width), height);
        return height;
    }
    // A stand-in (a long reply shown as plain text while it is laid out again) neither replaces the real
    // height known at this width nor is kept as one: the row keeps the room it will fill, and the place
    // read inside it is right before the text is. The widget itself takes its own height meanwhile.
    row.standIn = height;
    return row.laidOut.value_or(height);
}

void TeamTranscriptView::placeInTabOrder(int index, QWidget &widget) {
    // A row's controls are made as it comes near the view, after everything else in the window: Tab reads
    // them after those of the nearest row above that has any, or after the transcript itself.
    if (!ui::hasTabStops(widget))
        return;
    QWidget *previous = this;
    for (int above = index - 1; above >= 0; --above) {
        const QPointer<QWidget> built = m_widgets.value(m_rows[above].id);
        // Most rows hold no control: only one that does is looked up in the window's chain.
        const QList<QWidget *> stops =
            built && ui::hasTabStops(*built) ? ui::tabStopsIn(*built) : QList<QWidget *>{};
        if (!stops.isEmpty()) {
            previous = stops.constLast();
            break;
        }
    }
    ui::tabAfter(widget, *previous);
}

bool TeamTranscriptView::idleWorkPending() const {
    const auto [first, last] = band(buildAhead);
    for (int i = first; i <= last; ++i) {
        const Row &row = m_rows[i];
        const QPointer<QWidget> widget = m_widgets.value(row.id);
        if (!widget || !row.measured || m_widgetVersions.value(row.id) != row.version)
            return true;
    }
    // Widgets beyond the kept band wait to be given up.
    const auto [keepFirst, keepLast] = band(2 * buildAhead);
    for (auto it = m_widgets.cbegin(); it != m_widgets.cend(); ++it) {
        const int index = m_index.value(it.key(), -1);
        if (!it.value() || ((index < keepFirst || index > keepLast) && !kept(it.key())))
            return true;
    }
    return false;
}

void TeamTranscriptView::idleStep() {
    if (m_updating)
        return;
    const QDeadlineTimer deadline(idleStepMilliseconds);
    const bool wasUpdating = std::exchange(m_updating, true);
    // Visible rows left over from a busy frame come first, then outward from them, alternately below
    // and above, so the nearest are ready first.
    settle(deadline);
    const auto [first, last] = band(buildAhead);
    const auto [visibleFirst, visibleLast] = band(0);
    int below = visibleLast + 1;
    int above = visibleFirst - 1;
    bool changed = false;
    while ((below <= last || above >= first) && !deadline.hasExpired()) {
        if (below <= last)
            changed = buildRow(below++) || changed;
        if (above >= first)
            changed = buildRow(above--) || changed;
    }
    // Far rows give up their widgets; near ones keep them, and whatever the owner did in them.
    const auto [keepFirst, keepLast] = band(2 * buildAhead);
    QStringList far;
    for (auto it = m_widgets.cbegin(); it != m_widgets.cend(); ++it) {
        const int index = m_index.value(it.key(), -1);
        if (!it.value() || ((index < keepFirst || index > keepLast) && !kept(it.key())))
            far.append(it.key());
    }
    for (const QString &id : std::as_const(far)) {
        if (deadline.hasExpired())
            break;
        releaseWidget(id);
    }
    if (changed) {
        recomputeTops();
        settle(deadline);
    }
    m_updating = wasUpdating;
    if (idleWorkPending())
        m_idle->start();
}

void TeamTranscriptView::placeWidgets() {
    const int offset = scrollOffset();
    for (auto it = m_widgets.cbegin(); it != m_widgets.cend(); ++it) {
        const int index = m_index.value(it.key());
        const Row &row = m_rows[index];
        const QRect geometry(0, m_tops[index] - offset, m_width, row.laidOut ? row.standIn : row.height);
        if (it.value()->geometry() != geometry)
            it.value()->setGeometry(geometry);
        if (it.value()->isHidden())
            it.value()->show();
    }
}

void TeamTranscriptView::syncScrollBar() {
    QScrollBar *bar = verticalScrollBar();
    bar->setPageStep(viewport()->height());
    bar->setRange(0, std::max(documentHeight() - viewport()->height(), 0));
    bar->setValue(scrollOffset());
}

void TeamTranscriptView::publish() {
    if (m_published == m_follows)
        return;
    const bool captured = m_follows;
    QMetaObject::invokeMethod(
        this,
        [this, captured] {
            if (m_follows != captured || m_published == captured)
                return;
            m_published = captured;
            emit followingLatestChanged(captured);
        },
        Qt::QueuedConnection);
}

} // namespace kelm
