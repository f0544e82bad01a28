/*
 * Draws the rows of a work view as list lines, board cards or headers, gives them their heights,
 * and turns clicks and hovering into signals and help. An entry's geometry comes from listParts or
 * boardParts, worked out anew from the row's rectangle, content and font for each paint, click and
 * tool tip, so that what is hit is what was drawn. sizeHint adds up heights separately and has to
 * agree with the margins and gaps used there and in paintHeader. Fonts come from a one-slot cache,
 * circles and symbols from QPixmapCache. The delegate itself remembers only whether the next left
 * release belongs to a double click.
 */
#include "work/compact_work_entry.h"

#include "model/relative_date.h"
#include "model/timestamps.h"
#include "ui/text/elided_label.h"
#include "ui/widgets/project_group_surface.h"
#include "ui/widgets/work_symbols.h"
#include "work/work_list_model.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QTextLayout>
#include <QToolTip>
#include <algorithm>
#include <functional>
#include <optional>

namespace kelm {

namespace {

constexpr int kRowPadding = 20;
constexpr int kMainSpacing = 10;
// The size of the area that takes the click, not of the symbol: paintDetails draws a 13-point mark
// in the middle of it.
constexpr int kDetailsWidth = 22;
constexpr int kDetailsHeight = 24;
constexpr int kIcon = 20;
constexpr int kAvatar = 24;
// A fixed width rather than the text's own, so the ages and the columns to their left line up from
// row to row. Cards measure the age text instead.
constexpr int kAgeWidth = 76;
constexpr int kCardPaddingH = 14;
constexpr int kCardPaddingV = 10;

using Kind = WorkListRow::Kind;

// Sizes are given against a 13-point body font and follow the user's font size.
QFont scaled(const QFont &base, qreal points, QFont::Weight weight = QFont::Normal) {
    QFont font = base;
    // pointSizeF() is -1 for a font sized in pixels; 10 points stand in for it then. With a
    // 10-point body font the 18-point project size becomes 10 * 18 / 13, about 13.8 points.
    const qreal body = base.pointSizeF() > 0 ? base.pointSizeF() : 10.0;
    font.setPointSizeF(body * points / 13.0);
    font.setWeight(weight);
    return font;
}

// The fonts of the entries and headers, made once for the view's font: a font made anew for each drawing
// would look its glyphs up anew too.
struct EntryFonts {
    // The font the others were derived from, kept as the cache's key: fontsFor compares it with
    // the font asked for.
    QFont base;
    QFont title, badge, stage, mark, caption, caption2, callout, project;

    explicit EntryFonts(const QFont &font)
        : base(font)
        , title(scaled(font, 13, QFont::Medium))
        , badge(scaled(font, 10, QFont::Medium))
        , stage(scaled(font, 11))
        , mark(scaled(font, 9, QFont::DemiBold))
        , caption(scaled(font, 12))
        , caption2(scaled(font, 11))
        , callout(scaled(font, 12, QFont::DemiBold))
        , project(scaled(font, 18, QFont::DemiBold)) {}
};

// Keeps one set, for the last font asked for. A call with a different font rebuilds the set in
// place, so a returned reference must not be held across such a call. Nothing locks the static, so
// calls have to come from one thread.
const EntryFonts &fontsFor(const QFont &base) {
    static std::optional<EntryFonts> fonts;
    // Font equality leaves out the resolve mask, which records the attributes that were set
    // explicitly. Comparing it too stops a set made from one font from serving another that looks
    // equal but inherits differently.
    if (!fonts || fonts->base != base || fonts->base.resolveMask() != base.resolveMask())
        fonts.emplace(base);
    return *fonts;
}

const QFont &titleFont(const QFont &base) {
    return fontsFor(base).title;
}
const QFont &badgeFont(const QFont &base) {
    return fontsFor(base).badge;
}
const QFont &stageFont(const QFont &base) {
    return fontsFor(base).stage;
}
const QFont &markFont(const QFont &base) {
    return fontsFor(base).mark;
}
const QFont &captionFont(const QFont &base) {
    return fontsFor(base).caption;
}
const QFont &caption2Font(const QFont &base) {
    return fontsFor(base).caption2;
}
const QFont &calloutBold(const QFont &base) {
    return fontsFor(base).callout;
}
const QFont &projectFont(const QFont &base) {
    return fontsFor(base).project;
}

// Shades are the palette's text colour at a lower opacity, so they follow light and dark palettes
// without colours of their own. The given alpha replaces the one the text colour had.
QColor tone(const QPalette &palette, qreal alpha) {
    QColor colour = palette.color(QPalette::Text);
    colour.setAlphaF(float(alpha));
    return colour;
}
QColor secondary(const QPalette &palette) {
    return tone(palette, 0.62);
}

// The 12 points are the 6 on each side that paintStatusBadge takes off again before drawing;
// changing one without the other cuts the status short or leaves it loose in its frame.
int statusBadgeWidth(const WorkEntryContent &content, const QFont &font) {
    return QFontMetrics(badgeFont(font)).horizontalAdvance(content.status) + 12;
}
int statusBadgeHeight(const QFont &font) {
    return QFontMetrics(badgeFont(font)).height() + 6;
}
int stageBadgeHeight(const QFont &font) {
    return QFontMetrics(stageFont(font)).height() + 8;
}

// The title's lines in a card: one or two, the second cut short.
int titleLines(const QString &title, const QFont &font, int width) {
    // A title squeezed to no width still counts as one line, so the card keeps the height of a
    // one-line card.
    if (width <= 0)
        return 1;
    // Font and wrap mode must be those paintEntry lays the title out with. The height reserved
    // from this count is the room its two lines are drawn in.
    QTextLayout layout(title, titleFont(font));
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int lines = 0;
    // Stopping at two keeps a very long title from being broken to its end just to learn that it
    // needs more than one line.
    while (lines < 2) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The width has to be set before the next createLine(), since that line starts at the
        // character where this one ended.
        line.setLineWidth(width);
        ++lines;
    }
    layout.endLayout();
    return qMax(1, lines);
}

// Must equal the title width boardParts arrives at, or boardHeight would wrap the title
// differently from the painted card. A card 300 wide leaves 300 - 28 - 20 - 24 - 16 = 212: both
// paddings, the icon, the avatar and an 8-point gap beside each.
int boardTitleWidth(int cardWidth) {
    return cardWidth - 2 * kCardPaddingH - kIcon - kAvatar - 2 * 8;
}

void fillRounded(QPainter *painter, const QRectF &rect, qreal radius, const QColor &colour) {
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    painter->fillPath(path, colour);
}

void drawText(QPainter *painter, const QRect &rect, const QFont &font, const QColor &colour,
              const QString &text, Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter) {
    // Narrow rows squeeze parts down to zero width; these draw nothing, not even an ellipsis.
    if (rect.width() <= 0)
        return;
    painter->setFont(font);
    painter->setPen(colour);
    // Parts are measured in whole points: a text that fits by that measure is drawn whole rather than cut
    // for a fraction of a point.
    const QFontMetrics metrics(font);
    const bool fits = metrics.horizontalAdvance(text) <= rect.width();
    painter->drawText(rect, int(alignment) | (fits ? int(Qt::TextDontClip) : 0),
                      fits ? text : ui::ElidedLabel::elided(text, metrics, rect.width()));
}

// Circles and symbols are drawn once for each size, colour and scale and then copied: filling their
// curves for every row of every paint costs the raster engine many times a copy.
void drawCached(QPainter *painter, const QRect &rect, const QString &key,
                const std::function<void(QPainter &, const QRectF &)> &draw) {
    // On a screen with a ratio of 1.5 a 20 by 20 icon gets a pixmap of 30 by 30 pixels, while the
    // drawing function still works in the 20 by 20 logical area.
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    // The size and ratio are added here; whatever else the drawing depends on, such as symbol and
    // colours, must already be in the caller's key. Otherwise one drawing would be shown in place
    // of another.
    const QString fullKey = key + QStringLiteral(":%1x%2@%3").arg(rect.width()).arg(rect.height()).arg(ratio);
    QPixmap pixmap;
    if (!QPixmapCache::find(fullKey, &pixmap)) {
        pixmap = QPixmap(rect.size() * ratio);
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter drawing(&pixmap);
        drawing.setRenderHint(QPainter::Antialiasing);
        draw(drawing, QRectF(QPointF(0, 0), QSizeF(rect.size())));
        // Painting has to end before the pixmap is handed to the cache and drawn from, as both
        // would otherwise meet a pixmap with a painter still active on it.
        drawing.end();
        QPixmapCache::insert(fullKey, pixmap);
    }
    painter->drawPixmap(rect.topLeft(), pixmap);
}

// rgba() includes the alpha, which is what tells the shades made by tone apart: they share the
// text colour's red, green and blue. A palette change gives new keys, so old pixmaps are simply no
// longer found.
QString colourKey(const QColor &colour) {
    return QString::number(colour.rgba(), 16);
}

void paintStatusIcon(QPainter *painter, const QRect &rect, const QPalette &palette, const QString &symbol) {
    const QColor fill = tone(palette, 0.055);
    const QColor mark = secondary(palette);
    drawCached(painter, rect,
               QStringLiteral("kelm-work-status:") + symbol + u':' + colourKey(fill) + u':' + colourKey(mark),
               [&](QPainter &drawing, const QRectF &area) {
                   drawing.setPen(Qt::NoPen);
                   drawing.setBrush(fill);
                   drawing.drawEllipse(area);
                   // Five points off each side leave a 10-point symbol in the 20-point circle.
                   WorkSymbols::paint(&drawing, area.adjusted(5, 5, -5, -5), symbol, mark);
               });
}

void paintStatusBadge(QPainter *painter, const QRect &rect, const QPalette &palette, const QFont &font,
                      const QString &status) {
    QPainterPath path;
    // The half point puts the middle of the 1-point pen on pixel centres at a ratio of 1, so the
    // frame is one crisp line lying within the rectangle rather than a blur across two.
    path.addRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    painter->setPen(QPen(tone(palette, 0.18), 1));
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(path);
    drawText(painter, rect.adjusted(6, 0, -6, 0), badgeFont(font), secondary(palette), status,
             Qt::AlignCenter);
}

void paintStageBadge(QPainter *painter, const QRect &rect, const QPalette &palette, const QFont &font,
                     const QString &stage) {
    fillRounded(painter, rect, 4, tone(palette, 0.055));
    // The 7 points on each side match the 14 that listParts and boardParts add to the stage's text
    // width. Where the badge was held to less than that, drawText cuts the stage short.
    drawText(painter, rect.adjusted(7, 0, -7, 0), stageFont(font), palette.color(QPalette::Text), stage);
}

void paintAvatar(QPainter *painter, const QRect &rect, const QPalette &palette, const QFont &font,
                 const QString &initials) {
    const QColor fill = tone(palette, 0.075);
    // Only the circle is cached. The initials are drawn over it each time, so one pixmap serves
    // avatars whatever letters they carry.
    drawCached(painter, rect, QStringLiteral("kelm-work-avatar:") + colourKey(fill),
               [&](QPainter &drawing, const QRectF &area) {
                   drawing.setPen(Qt::NoPen);
                   drawing.setBrush(fill);
                   drawing.drawEllipse(area);
               });
    painter->setFont(markFont(font));
    painter->setPen(secondary(palette));
    painter->drawText(rect, Qt::AlignCenter, initials);
}

void paintDetails(QPainter *painter, const QRect &rect, const QPalette &palette) {
    const QColor mark = secondary(palette);
    // In the 22 by 24 details area at the origin, center() is (10, 11), which puts the symbol at
    // (4, 5) and covers 4 to 16 across and 5 to 17 down.
    const QRect symbol(rect.center().x() - 6, rect.center().y() - 6, 13, 13);
    drawCached(painter, symbol, QStringLiteral("kelm-work-details:") + colourKey(mark),
               [&](QPainter &drawing, const QRectF &area) {
                   WorkSymbols::paint(&drawing, area, QStringLiteral("info.circle"), mark);
               });
}

void paintDivider(QPainter *painter, const QRect &rect, const QPalette &palette, int inset = 0) {
    // QRect::bottom() is the last row inside the rectangle, so the line stays within the item and
    // the next row does not paint over it.
    painter->fillRect(QRect(rect.left() + inset, rect.bottom(), rect.width() - 2 * inset, 1),
                      tone(palette, 0.1));
}

void paintEntry(QPainter *painter, const QStyleOptionViewItem &option, const WorkListRow &row) {
    const WorkEntryContent content = row.content();
    const QPalette &palette = option.palette;
    const QFont &font = option.font;
    const bool board = row.board;
    // partsOf takes off the same point. If the two differed, clicks and help would be worked out
    // from other rectangles than those drawn here.
    const QRect entry = option.rect.adjusted(0, 0, 0, -1); // the divider below
    if (option.state & QStyle::State_MouseOver)
        painter->fillRect(entry, tone(palette, 0.045));
    const CompactWorkEntry::Parts parts = board ? CompactWorkEntry::boardParts(entry, content, font)
                                                : CompactWorkEntry::listParts(entry, content, font);

    paintStatusIcon(painter, parts.statusIcon, palette, content.symbol);
    if (board) {
        painter->setFont(titleFont(font));
        painter->setPen(palette.color(QPalette::Text));
        // Laid out again as in titleLines, this time to learn where the first line breaks. The
        // layout itself is not drawn: the two pieces of text are, so that the second can be
        // elided.
        QTextLayout layout(content.title, titleFont(font));
        QTextOption textOption;
        textOption.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(textOption);
        layout.beginLayout();
        QTextLine first = layout.createLine();
        QTextLine second;
        if (first.isValid()) {
            first.setLineWidth(parts.title.width());
            second = layout.createLine();
            if (second.isValid()) {
                second.setLineWidth(parts.title.width());
                second.setPosition(QPointF(0, first.height()));
            }
        }
        layout.endLayout();
        if (first.isValid()) {
            // The piece is drawn on its own because the break was found by the layout; drawing the
            // whole title here would run past it.
            const QString firstText = content.title.mid(first.textStart(), first.textLength());
            painter->drawText(
                QRectF(parts.title.left(), parts.title.top(), parts.title.width(), first.height()),
                Qt::AlignLeft | Qt::AlignTop, firstText);
        }
        if (second.isValid()) {
            const QFontMetrics metrics(titleFont(font));
            // Takes the title from the second line's start to its very end, not just what fits on
            // that line, so that elided() sees there is more and can mark the cut. simplified()
            // turns line breaks and runs of spaces into single spaces, which keeps the rest on one
            // line.
            const QString rest = content.title.mid(second.textStart()).simplified();
            painter->drawText(QRectF(parts.title.left(), parts.title.top() + first.height(),
                                     parts.title.width(), second.height()),
                              Qt::AlignLeft | Qt::AlignTop,
                              ui::ElidedLabel::elided(rest, metrics, parts.title.width()));
        }
    } else {
        drawText(painter, parts.title, titleFont(font), palette.color(QPalette::Text), content.title);
    }
    // A part that is not shown has a null rectangle, so this test and those below follow what
    // listParts or boardParts decided and no breakpoint is repeated here.
    if (!parts.statusBadge.isNull())
        paintStatusBadge(painter, parts.statusBadge, palette, font, content.status);
    paintStageBadge(painter, parts.stageBadge, palette, font, content.stage);
    paintAvatar(painter, parts.avatar, palette, font, content.initials());
    if (!parts.agentName.isNull())
        drawText(painter, parts.agentName, captionFont(font), palette.color(QPalette::Text), content.agent);
    if (!parts.context.isNull())
        drawText(painter, parts.context, caption2Font(font), secondary(palette), content.context);
    if (!parts.age.isNull())
        drawText(painter, parts.age, caption2Font(font), secondary(palette), relativeDate(content.date),
                 Qt::AlignRight | Qt::AlignVCenter);
    paintDetails(painter, parts.details, palette);
    // Uses the full option.rect, not entry: the divider lies in the one point that entry leaves
    // free. List dividers span the row, card dividers stop at the card's padding.
    paintDivider(painter, option.rect, palette, board ? kCardPaddingH : 0);
}

void paintHeader(QPainter *painter, const QStyleOptionViewItem &option, const WorkListRow &row) {
    const QPalette &palette = option.palette;
    const QFont &font = option.font;
    const QRect rect = option.rect;
    switch (row.kind) {
    case Kind::QueuedHeader:
        painter->fillRect(rect, tone(palette, 0.04));
        drawText(painter, rect.adjusted(kRowPadding, 0, -kRowPadding, 0), calloutBold(font),
                 palette.color(QPalette::Text), QStringLiteral("Queued sessions"));
        break;
    case Kind::GroupHeader:
        ProjectGroupSurface::paintHeader(painter, rect, palette, font, row.title,
                                         ProjectGroupSurface::countText(row.count), row.collapsed,
                                         option.state & QStyle::State_MouseOver);
        break;
    case Kind::ProjectHeader: {
        // These margins are added to the name's height in sizeHint, 14 + 6 or 24 + 12; changing
        // them in one place only would cut the text or shift it.
        const int top = row.compact ? 14 : 24;
        const int bottom = row.compact ? 6 : 12;
        const QRect text = rect.adjusted(kRowPadding, top, -kRowPadding, -bottom);
        const QFont nameFont = projectFont(font);
        const QFontMetrics nameMetrics(nameFont);
        // Holds back 80 points for the task count that follows the name. In a text area 300 wide
        // the name is elided at 220, and the count starts 10 points after whatever width the name
        // really takes.
        const QString name = ui::ElidedLabel::elided(row.title, nameMetrics, qMax(0, text.width() - 80));
        painter->setFont(nameFont);
        painter->setPen(palette.color(QPalette::Text));
        // The name and the smaller count are drawn from one baseline. Drawn into boxes of their
        // own they would be centred or topped separately and sit at different heights.
        const int baseline = text.top() + nameMetrics.ascent();
        painter->drawText(QPoint(text.left(), baseline), name);
        painter->setFont(captionFont(font));
        painter->setPen(secondary(palette));
        painter->drawText(QPoint(text.left() + nameMetrics.horizontalAdvance(name) + 10, baseline),
                          WorkListRow::taskCountText(row.count));
        break;
    }
    case Kind::CollectionHeader: {
        // The strip left above the band, 6 or 12 points, stays unpainted as the gap to the row
        // before. sizeHint adds the same amount.
        const QRect band = rect.adjusted(0, row.compact ? 6 : 12, 0, 0);
        painter->fillRect(band, tone(palette, 0.04));
        const QRect content = band.adjusted(kRowPadding, 0, -kRowPadding, 0);
        // One past the last column, since QRect::right() is left + width - 1. The attention text
        // and its symbol are taken off from this edge leftwards, and the name and count get what
        // remains.
        int right = content.right() + 1;
        if (row.attention > 0) {
            const QFont caption = captionFont(font);
            const QString text = WorkListRow::attentionText(row.attention);
            const int textWidth = QFontMetrics(caption).horizontalAdvance(text);
            drawText(painter, QRect(right - textWidth, content.top(), textWidth, content.height()), caption,
                     secondary(palette), text);
            right -= textWidth + 4;
            const int symbol = QFontMetrics(caption).height() - 2;
            WorkSymbols::paint(
                painter, QRectF(right - symbol, content.center().y() - symbol / 2.0 + 0.5, symbol, symbol),
                QStringLiteral("exclamationmark.circle"), secondary(palette));
            right -= symbol + 8;
        }
        const QFont nameFont = calloutBold(font);
        const QString count = QString::number(row.count);
        const int countWidth = QFontMetrics(captionFont(font)).horizontalAdvance(count);
        // The 16 points cover the 8 between name and count and some air after the count. With 400
        // points of room and a count 20 wide, the name gets 364; a name of that width puts the
        // count at 372, and its box ends at 393.
        const int nameRoom = qMax(0, right - content.left() - countWidth - 16);
        const QString name = ui::ElidedLabel::elided(row.title, QFontMetrics(nameFont), nameRoom);
        const int nameWidth = QFontMetrics(nameFont).horizontalAdvance(name);
        drawText(painter, QRect(content.left(), content.top(), nameWidth + 1, content.height()), nameFont,
                 palette.color(QPalette::Text), name);
        drawText(painter,
                 QRect(content.left() + nameWidth + 8, content.top(), countWidth + 1, content.height()),
                 captionFont(font), secondary(palette), count);
        break;
    }
    case Kind::Empty:
        drawText(painter, rect, captionFont(font), tone(palette, 0.4), QStringLiteral("No tasks"),
                 Qt::AlignCenter);
        break;
    // Spacer rows come here and stay blank. Entries do not, as paint sends them to paintEntry.
    default:
        break;
    }
}

// The row behind an index: read in place from a WorkListModel, copied out of any other model.
struct RowAccess {
    // Filled only for a model that is not a WorkListModel; row then points at it. A copied
    // RowAccess would still point into the one it was copied from, so it is made where it is used
    // and not passed on by value.
    WorkListRow copy;
    const WorkListRow *row = nullptr;

    explicit RowAccess(const QModelIndex &index) {
        if (const auto *model = qobject_cast<const WorkListModel *>(index.model())) {
            // Points into the model's own storage, which saves a copy per paint but holds only
            // while the model is left unchanged.
            row = &model->row(index.row());
        } else {
            // Another model, such as a proxy, has to pass RowRole on; without it value() yields a
            // default-constructed row.
            copy = index.data(WorkListModel::RowRole).value<WorkListRow>();
            row = &copy;
        }
    }
    const WorkListRow &operator*() const { return *row; }
    const WorkListRow *operator->() const { return row; }
};

CompactWorkEntry::Parts partsOf(const QStyleOptionViewItem &option, const WorkListRow &row,
                                const WorkEntryContent &content) {
    const QRect entry = option.rect.adjusted(0, 0, 0, -1);
    return row.board ? CompactWorkEntry::boardParts(entry, content, option.font)
                     : CompactWorkEntry::listParts(entry, content, option.font);
}

} // namespace

// Columns are placed from the right edge inwards, with `right` as the exclusive edge of what is
// still free, and the title gets the remainder. For a row 500 wide at the origin, details take 458
// to 480 and main 20 to 450. Age is left out, the agent takes 426 to 450 and the stage 301 to 416.
// The title, starting after the icon at 50, then ends at 291 and is 241 wide.
CompactWorkEntry::Parts CompactWorkEntry::listParts(const QRect &rect, const WorkEntryContent &content,
                                                    const QFont &font) {
    Parts parts;
    const int width = rect.width();
    const int top = rect.top();
    const QRect padded =
        QRect(rect.left(), top, width, kListHeight).adjusted(kRowPadding, 0, -kRowPadding, 0);
    parts.details = QRect(padded.right() + 1 - kDetailsWidth, top + (kListHeight - kDetailsHeight) / 2,
                          kDetailsWidth, kDetailsHeight);
    // Ends 8 points before the details button, so the two click areas do not touch; a click in the
    // gap does nothing.
    parts.main = QRect(padded.left(), top, qMax(0, parts.details.left() - 8 - padded.left()), kListHeight);
    int left = parts.main.left();
    parts.statusIcon = QRect(left, top + (kListHeight - kIcon) / 2, kIcon, kIcon);
    left += kIcon + kMainSpacing;
    int right = parts.main.right() + 1;
    if (listShowsAge(width)) {
        parts.age = QRect(right - kAgeWidth, top, kAgeWidth, kListHeight);
        right -= kAgeWidth + kMainSpacing;
    }
    const int agentWidth = listAgentWidth(width);
    parts.agent = QRect(right - agentWidth, top, agentWidth, kListHeight);
    parts.avatar = QRect(parts.agent.left(), top + (kListHeight - kAvatar) / 2, kAvatar, kAvatar);
    // From 1100 on, the agent column is 120 wide: 24 for the avatar, 6 of gap and 90 for the name.
    // Below that it is exactly the avatar's 24.
    if (listShowsAgentName(width)) {
        const int nameLeft = parts.avatar.right() + 1 + 6;
        parts.agentName = QRect(nameLeft, top, parts.agent.right() + 1 - nameLeft, kListHeight);
    }
    right -= agentWidth + kMainSpacing;
    const int stageWidth = listStageWidth(width);
    parts.stage = QRect(right - stageWidth, top, stageWidth, kListHeight);
    const int stageHeight = stageBadgeHeight(font);
    const int stageText = QFontMetrics(stageFont(font)).horizontalAdvance(content.stage) + 14;
    // The badge is as wide as its text needs but never wider than the column, and starts at the
    // column's left edge. Since the column's width depends only on the row's, badges line up down
    // the list.
    parts.stageBadge = QRect(parts.stage.left(), top + (kListHeight - stageHeight) / 2,
                             qMin(stageText, stageWidth), stageHeight);
    right -= stageWidth + kMainSpacing;
    if (listShowsStatusBadge(width, content.showStatus)) {
        const int badgeWidth = statusBadgeWidth(content, font);
        const int badgeHeight = statusBadgeHeight(font);
        parts.statusBadge =
            QRect(right - badgeWidth, top + (kListHeight - badgeHeight) / 2, badgeWidth, badgeHeight);
        right -= badgeWidth + kMainSpacing;
    }
    // Clamped because the columns can take more than a narrow row has; a title of zero width is
    // then skipped by drawText.
    parts.title = QRect(left, top, qMax(0, right - left), kListHeight);
    return parts;
}

// Stacks three lines: icon, title and avatar; stage and status badges, 8 points below; context,
// age and details, 5 below that. The agent and agentName rectangles stay null, so a card names its
// agent only by the avatar's initials and its help. Heights and gaps here must add up to
// boardHeight.
CompactWorkEntry::Parts CompactWorkEntry::boardParts(const QRect &rect, const WorkEntryContent &content,
                                                     const QFont &font) {
    Parts parts;
    const QRect inner = rect.adjusted(kCardPaddingH, kCardPaddingV, -kCardPaddingH, -kCardPaddingV);
    const int top = inner.top();
    parts.statusIcon = QRect(inner.left(), top, kIcon, kIcon);
    parts.avatar = QRect(inner.right() + 1 - kAvatar, top, kAvatar, kAvatar);
    const int titleLeft = parts.statusIcon.right() + 1 + 8;
    const int titleWidth = qMax(0, parts.avatar.left() - 8 - titleLeft);
    const int lineHeight = QFontMetrics(titleFont(font)).lineSpacing();
    const int titleHeight = titleLines(content.title, font, titleWidth) * lineHeight;
    parts.title = QRect(titleLeft, top, titleWidth, titleHeight);
    // A one-line title is usually lower than the 24-point avatar, which then sets the line's
    // height; a two-line title usually sets it itself.
    const int firstLine = std::max({kIcon, kAvatar, titleHeight});

    const int secondTop = top + firstLine + 8;
    const int stageHeight = stageBadgeHeight(font);
    const int badgeHeight = statusBadgeHeight(font);
    const int secondLine = content.showStatus ? qMax(stageHeight, badgeHeight) : stageHeight;
    int right = inner.right() + 1;
    if (content.showStatus) {
        const int badgeWidth = statusBadgeWidth(content, font);
        parts.statusBadge =
            QRect(right - badgeWidth, secondTop + (secondLine - badgeHeight) / 2, badgeWidth, badgeHeight);
        right -= badgeWidth + 6;
    }
    const int stageText = QFontMetrics(stageFont(font)).horizontalAdvance(content.stage) + 14;
    // The status badge is placed first and keeps its full width; the stage is cut to what is left
    // before it, down to nothing.
    parts.stageBadge = QRect(inner.left(), secondTop + (secondLine - stageHeight) / 2,
                             qMax(0, qMin(stageText, right - inner.left())), stageHeight);
    parts.stage = parts.stageBadge;
    parts.main = QRect(inner.left(), top, inner.width(), firstLine + 8 + secondLine);

    // The 5-point gap belongs neither to main nor to footer, so a click in it is taken but opens
    // nothing.
    const int footerTop = parts.main.bottom() + 1 + 5;
    const int footerHeight = qMax(QFontMetrics(caption2Font(font)).height(), kDetailsHeight);
    parts.details = QRect(inner.right() + 1 - kDetailsWidth, footerTop + (footerHeight - kDetailsHeight) / 2,
                          kDetailsWidth, kDetailsHeight);
    parts.footer =
        QRect(inner.left(), footerTop, qMax(0, parts.details.left() - 8 - inner.left()), footerHeight);
    // The age gets the width of its own text and the context all the rest, so a long context is
    // what gets cut. The 2 extra points keep the measured text from being elided.
    const int ageWidth = QFontMetrics(caption2Font(font)).horizontalAdvance(relativeDate(content.date)) + 2;
    parts.age = QRect(parts.footer.right() + 1 - ageWidth, footerTop, ageWidth, footerHeight);
    parts.context =
        QRect(inner.left(), footerTop, qMax(0, parts.age.left() - 8 - inner.left()), footerHeight);
    return parts;
}

// Needs only the title, so the height can be asked for without building the entry's content. With
// a title line of 16, a stage badge of 22 taller than the status badge and a footer of 24, two
// title lines give 10 + 32 + 8 + 22 + 5 + 24 + 10 = 111. One line gives 103, as the avatar's 24
// replaces the 32.
int CompactWorkEntry::boardHeight(int width, const QString &title, const QFont &font) {
    const int titleHeight =
        titleLines(title, font, boardTitleWidth(width)) * QFontMetrics(titleFont(font)).lineSpacing();
    const int firstLine = std::max({kIcon, kAvatar, titleHeight});
    // Counts the status badge whether it is shown or not, so a card does not change height when
    // its status appears or goes.
    const int secondLine = qMax(stageBadgeHeight(font), statusBadgeHeight(font));
    const int footer = qMax(QFontMetrics(caption2Font(font)).height(), kDetailsHeight);
    return kCardPaddingV + firstLine + 8 + secondLine + 5 + footer + kCardPaddingV;
}

QString CompactWorkEntry::helpAt(const Parts &parts, const WorkEntryContent &content,
                                 const QPoint &position) {
    if (parts.details.contains(position))
        return QStringLiteral("Open task details");
    // The icon says nothing in words, so its help starts with the status; the badge below already
    // shows the status and falls back to it only when there is no further help.
    if (parts.statusIcon.contains(position))
        return content.help.isEmpty() ? content.status : content.status + u'\n' + content.help;
    if (!parts.statusBadge.isNull() && parts.statusBadge.contains(position))
        return content.help.isEmpty() ? content.status : content.help;
    if (parts.stageBadge.contains(position))
        return content.stageHelp;
    if (parts.avatar.contains(position))
        return content.agent;
    if (!parts.age.isNull() && parts.age.contains(position))
        return QStringLiteral("Updated ") + dateLabel(content.date);
    // Gives the full title, which the row may have cut short.
    if (parts.title.contains(position))
        return content.title;
    return {};
}

CompactWorkEntry::CompactWorkEntry(QObject *parent)
    : QStyledItemDelegate(parent) {}

QSize CompactWorkEntry::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const {
    // Reads single roles rather than the whole row. The view may ask for the size of many rows it
    // does not paint, and the content is not needed for a height.
    const auto kind = Kind(index.data(WorkListModel::KindRole).toInt());
    const QFont &font = option.font;
    int height = 0;
    switch (kind) {
    case Kind::QueuedHeader:
        height = QFontMetrics(calloutBold(font)).height() + 14;
        break;
    case Kind::GroupHeader:
        height = ProjectGroupSurface::headerHeight(font);
        break;
    case Kind::ProjectHeader: {
        const bool compact = index.data(WorkListModel::FlagsRole).toInt() & WorkListModel::compactFlag;
        height = QFontMetrics(projectFont(font)).height() + (compact ? 14 + 6 : 24 + 12);
        break;
    }
    case Kind::CollectionHeader: {
        const bool compact = index.data(WorkListModel::FlagsRole).toInt() & WorkListModel::compactFlag;
        height = QFontMetrics(calloutBold(font)).height() + 14 + (compact ? 6 : 12);
        break;
    }
    case Kind::Queued:
    case Kind::Run: {
        const auto *view = qobject_cast<const QAbstractItemView *>(option.widget);
        if (index.data(WorkListModel::FlagsRole).toInt() & WorkListModel::boardFlag) {
            // The title has to be wrapped at the width the card will be drawn at, and the
            // rectangle in a size request need not hold it yet. The viewport's width is therefore
            // used when the view is known.
            const int width = view ? view->viewport()->width() : option.rect.width();
            // DisplayRole must give the same text as the content's title, which boardParts wraps.
            // The added point is the divider that paintEntry takes off again.
            height = boardHeight(width, index.data(Qt::DisplayRole).toString(), font) + 1;
        } else {
            height = kListHeight + 1;
        }
        break;
    }
    case Kind::Spacer:
        height = 18;
        break;
    case Kind::Empty:
        height = QFontMetrics(captionFont(font)).height() + 48;
        break;
    }
    // Only the height is asked for; a width of 0 keeps long titles from widening the view's
    // contents.
    return QSize(0, height);
}

void CompactWorkEntry::paint(QPainter *painter, const QStyleOptionViewItem &option,
                             const QModelIndex &index) const {
    const RowAccess access(index);
    const WorkListRow &row = *access;
    // The helpers below change font, pen and brush and do not put them back, so the view's painter
    // is restored here for the next row.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (row.kind == Kind::Run || row.kind == Kind::Queued)
        paintEntry(painter, option, row);
    else
        paintHeader(painter, option, row);
    painter->restore();
}

// Acts on the left button's release, not on its press. A double click arrives as press, release,
// double click, release: the first release sends the signal, and m_ignoreRelease swallows the
// second, so that a conversation is not opened twice or a group folded and unfolded at once.
bool CompactWorkEntry::editorEvent(QEvent *event, QAbstractItemModel *, const QStyleOptionViewItem &option,
                                   const QModelIndex &index) {
    switch (event->type()) {
    case QEvent::MouseButtonDblClick:
        m_ignoreRelease = true;
        return true;
    case QEvent::MouseButtonPress:
        // Accepting the press sends nothing yet; the signals wait for the release.
        return static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton;
    case QEvent::MouseButtonRelease:
        break;
    default:
        return false;
    }
    const auto *mouse = static_cast<QMouseEvent *>(event);
    if (mouse->button() != Qt::LeftButton)
        return false;
    // The flag belongs to the delegate, not to a row, so it also swallows a release over a
    // different row from the one double-clicked.
    if (m_ignoreRelease) {
        m_ignoreRelease = false;
        return true;
    }
    const QPoint position = mouse->position().toPoint();
    const RowAccess access(index);
    const WorkListRow &row = *access;
    if (row.kind == Kind::GroupHeader) {
        // Nothing reads the row after a signal is sent: a connected slot may change the model, and
        // `row` can point straight into it.
        emit toggleRequested(index);
        return true;
    }
    if (row.kind != Kind::Run && row.kind != Kind::Queued)
        return false;
    const WorkEntryContent content = row.content();
    const Parts parts = partsOf(option, row, content);
    if (parts.details.contains(position))
        emit detailsRequested(index);
    else if (parts.main.contains(position) || (!parts.footer.isNull() && parts.footer.contains(position)))
        emit openRequested(index);
    // The release counts as handled even where it hit a gap and no signal was sent.
    return true;
}

bool CompactWorkEntry::helpEvent(QHelpEvent *event, QAbstractItemView *view,
                                 const QStyleOptionViewItem &option, const QModelIndex &index) {
    // Other help requests, such as What's This, keep the standard behaviour. Tool tips are
    // answered entirely here, so a model's ToolTipRole is not shown.
    if (event->type() != QEvent::ToolTip)
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const RowAccess access(index);
    const WorkListRow &row = *access;
    QString help;
    if (row.kind == Kind::Run || row.kind == Kind::Queued) {
        const WorkEntryContent content = row.content();
        help = helpAt(partsOf(option, row, content), content, event->pos());
    }
    if (help.isEmpty()) {
        // Moving from a part with help to one without it stays on the same index, so the old tip
        // is taken down here rather than left standing over the wrong part. Headers have no help
        // and end here too.
        QToolTip::hideText();
        event->ignore();
        return false;
    }
    QToolTip::showText(event->globalPos(), help, view);
    return true;
}

} // namespace kelm
