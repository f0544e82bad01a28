/*
 * Draws the rows of an outline pane and supplies the editor for their titles. Both painting and
 * editor placement go through layout(), which splits a cell into icon, title, marks and buttons,
 * so the editor lies where the title is drawn. The pane supplies the buttons, the shown title and
 * the badge text, and receives the edited field when editing ends. Fonts, text widths, symbols and
 * button images are cached across rows, and fonts() drops those that depend on the application
 * font when that font changes.
 */
#include "outline/views/entry_outline_delegate.h"

#include "outline/views/entry_title_field.h"
#include "outline/views/keyboard_outline.h"
#include "outline/views/native_outline.h"
#include "outline/views/outline_tree_model.h"
#include "platform/icons.h"
#include "ui/theme/kelm_theme.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>

namespace kelm {

namespace {

constexpr int iconSize = 16;
constexpr int notesSize = 14;
constexpr int contentSpacing = 7;
constexpr int actionSpacing = 5;
constexpr int buttonSize = 22;

// Label colours in the palette's text colour, as the system's secondary and tertiary labels.
QColor labelColour(const QPalette &palette, qreal alpha = 1.0) {
    // The factor multiplies the alpha the palette colour already has: a text colour at 0.5 gives a
    // secondary label at 0.275.
    QColor colour = palette.color(QPalette::Text);
    colour.setAlphaF(float(colour.alphaF() * alpha));
    return colour;
}

QColor secondaryLabel(const QPalette &palette) {
    return labelColour(palette, 0.55);
}

QColor tertiaryLabel(const QPalette &palette) {
    return labelColour(palette, 0.3);
}

QColor systemPurple(const QPalette &palette) {
    return KelmTheme::isDark(palette) ? QColor(191, 90, 242) : QColor(175, 82, 222);
}

// A font of the application at `points` on the system's 13-point scale.
QFont scaledFont(qreal points, QFont::Weight weight = QFont::Normal) {
    QFont font = QApplication::font();
    // A font sized in pixels reports a point size of -1; it keeps its size and takes only the
    // weight. With a 10-point application font, 13 stays at 10 points and 11 becomes about 8.5.
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * points / 13.0);
    font.setWeight(weight);
    return font;
}

// Being a task comes first, so a task with children still shows the check mark and not the folder.
QString kindSymbol(const OutlineNode &node) {
    if (node.entry.isTask)
        return QStringLiteral("checkmark.square");
    return node.children.isEmpty() ? QStringLiteral("text.alignleft") : QStringLiteral("folder");
}

} // namespace

// The pane is held by reference and asked on each layout and paint, so it must outlive the
// delegate.
EntryOutlineDelegate::EntryOutlineDelegate(NativeOutline &pane, QObject *parent)
    : QStyledItemDelegate(parent)
    , m_pane(pane) {
    // Kept layouts name glyphs of the font engines they were shaped with.
    connect(qApp, &QGuiApplication::fontDatabaseChanged, this, [this] { m_texts.clear(); });
}

// Makes the fonts on first use and again whenever the application font differs from the one they
// were made from. Callers should come through here rather than read m_fonts, since this check is
// what keeps measured widths in step with the font.
const EntryOutlineDelegate::Fonts &EntryOutlineDelegate::fonts() const {
    const QFont base = QApplication::font();
    // A default QFont is the application's font already: only the flag tells fonts never made.
    if (!m_fonts.made || m_fonts.base != base) {
        // Button images are kept under the numbers in m_fonts.buttonIds. The assignment below
        // empties that table and numbering starts at 0 again, so images left here would turn up
        // under other titles.
        m_buttons = {};
        m_texts.clear();
        m_fonts = {base,
                   scaledFont(13),
                   scaledFont(13, QFont::Medium),
                   scaledFont(10),
                   scaledFont(10, QFont::Medium),
                   scaledFont(11)};
        m_fonts.titleHeight = QFontMetrics(m_fonts.title).height();
        m_fonts.mediumTitleHeight = QFontMetrics(m_fonts.mediumTitle).height();
        m_fonts.badgeHeight = QFontMetrics(m_fonts.badge).height();
        m_fonts.mediumBadgeHeight = QFontMetrics(m_fonts.mediumBadge).height();
        m_fonts.made = true;
    }
    return m_fonts;
}

const QFont &EntryOutlineDelegate::titleFont(const OutlineNode &node) const {
    return node.entry.isTask ? fonts().mediumTitle : fonts().title;
}

void EntryOutlineDelegate::paintSymbol(QPainter *painter, const QString &symbol, const QColor &tint,
                                       const QRect &rect) const {
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    // The key holds all that shapes the pixmap, the device pixel ratio included, so a window on a
    // screen with another scale gets its own sharp copy.
    const SymbolKey key{symbol, tint.rgba(), rect.size(), ratio};
    auto found = m_symbols.find(key);
    if (found == m_symbols.end())
        found = m_symbols.insert(key, Icons::tinted(symbol, tint).pixmap(rect.size(), ratio));
    painter->drawPixmap(rect, *found);
}

// Works inwards from both edges: buttons from the right, the icon from the left, and the title
// gets what the marks after it leave over. It only measures and paints nothing.
OutlineRowLayout EntryOutlineDelegate::layout(const QRect &cell, const OutlineNode &node,
                                              bool withButtonState) const {
    OutlineRowLayout result;
    const int middle = cell.center().y();
    const QPalette palette = m_pane.palette();

    const Fonts &fonts = this->fonts();

    // Action buttons from the trailing edge; their room is kept even while they are hidden.
    int right = cell.right() - 8;
    QList<OutlineRowButton> buttons = m_pane.rowButtons(node, withButtonState);
    result.buttons.resize(buttons.size());
    // Going backwards puts the last button at the trailing edge, while result.buttons keeps the
    // pane's order, so its first element is the leftmost.
    for (qsizetype i = buttons.size() - 1; i >= 0; --i) {
        OutlineRowButton &button = buttons[i];
        int width = buttonSize;
        if (button.symbol.isEmpty()) {
            auto advance = fonts.buttonAdvances.constFind(button.title);
            // The width is measured once for each title and then kept until the fonts are made
            // again.
            if (advance == fonts.buttonAdvances.cend())
                advance = fonts.buttonAdvances.insert(
                    button.title, QFontMetrics(fonts.button).horizontalAdvance(button.title));
            width = *advance + 12;
        }
        // Here right is the last column the button covers, hence the + 1. With cell.right() at
        // 299, right starts at 291 and a symbol button covers 270 to 291; the next one ends at
        // 264, which leaves five free columns.
        result.buttons[i] = {QRect(right - width + 1, middle - buttonSize / 2, width, buttonSize),
                             std::move(button)};
        right -= width + actionSpacing;
    }
    // The last column free for the title and its marks. Continuing with one button whose left edge
    // is 270, this is 262; without buttons it is 284.
    const int contentRight = result.buttons.isEmpty()
                                 ? cell.right() - 8 - contentSpacing
                                 : result.buttons.first().rect.left() - 1 - contentSpacing;

    const int left = cell.left() + 2;
    result.icon = QRect(left, middle - iconSize / 2, iconSize, iconSize);

    // After the title, in order: notes mark, origin badge, milestone badge, context badge.
    const Entry &entry = node.entry;
    QList<OutlineRowLayout::Badge> badges;
    // A pending suggestion hides the origin: an agent's entry that is still pending shows
    // "Suggestion" and no "Agent" badge.
    if (entry.suggestion == QLatin1String("pending"))
        badges.append({{}, QStringLiteral("Suggestion"), systemPurple(palette), true});
    else if (entry.origin == QLatin1String("agent"))
        badges.append({{}, QStringLiteral("Agent"), secondaryLabel(palette), false});
    if (entry.isMilestone())
        badges.append({{},
                       QStringLiteral("\u2691 ") + entry.targetDate.value_or(QStringLiteral("Milestone")),
                       secondaryLabel(palette),
                       false});
    if (node.context)
        badges.append({{}, m_pane.contextBadge(node), tertiaryLabel(palette), false});
    const bool hasNotes = !entry.notes.trimmed().isEmpty();

    // The marks are measured before any is placed, because the title's right edge depends on their
    // total width. Until the last loop the badges' rects hold a size and a height in the row, but
    // x is still 0.
    int trailing = 0;
    if (hasNotes)
        trailing += notesSize + contentSpacing;
    for (OutlineRowLayout::Badge &badge : badges) {
        QHash<QString, int> &advances = badge.medium ? fonts.mediumBadgeAdvances : fonts.badgeAdvances;
        auto advance = advances.constFind(badge.text);
        if (advance == advances.cend()) {
            // Context badges name task runs' states and milestones their dates: a long session can
            // show many, and a handful is on screen at once.
            if (advances.size() >= 256)
                advances.clear();
            advance = advances.insert(
                badge.text,
                QFontMetrics(badge.medium ? fonts.mediumBadge : fonts.badge).horizontalAdvance(badge.text));
        }
        const int height = badge.medium ? fonts.mediumBadgeHeight : fonts.badgeHeight;
        badge.rect = QRect(0, middle - height / 2, *advance + 1, height);
        trailing += badge.rect.width() + contentSpacing;
    }
    const int titleLeft = result.icon.right() + 1 + contentSpacing;
    // With cell.left() at 0 the icon covers 2 to 17 and the title starts at 25. If contentRight is
    // 262 and there is only a notes mark, trailing is 21 and the title ends at 241; the mark then
    // covers 249 to 262. However little room is left, the title keeps 25 columns.
    const int titleRight = std::max(titleLeft + 24, contentRight - trailing);
    const int titleHeight = (node.entry.isTask ? fonts.mediumTitleHeight : fonts.titleHeight) + 6;
    result.title = QRect(titleLeft, middle - titleHeight / 2, titleRight - titleLeft + 1, titleHeight);

    int x = result.title.right() + 1 + contentSpacing;
    if (hasNotes) {
        result.notes = QRect(x, middle - notesSize / 2, notesSize, notesSize);
        x += notesSize + contentSpacing;
    }
    for (OutlineRowLayout::Badge &badge : badges) {
        badge.rect.moveLeft(x);
        x += badge.rect.width() + contentSpacing;
        result.badges.append(badge);
    }
    return result;
}

// The same height for each row, whatever its content, so a hint needs neither the node nor any
// text measuring.
QSize EntryOutlineDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const {
    return QSize(180, rowHeight + rowSpacing);
}

void EntryOutlineDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                 const QModelIndex &index) const {
    const OutlineNode *node = m_pane.treeModel()->node(index);
    if (!node)
        return;
    const QPalette &palette = option.palette;
    // The view has looked the selection up for this row already; each lookup walks every selected range.
    const bool selected = option.state.testFlag(QStyle::State_Selected);
    const bool actions = m_pane.showsActions(index, selected);
    const OutlineRowLayout row = layout(option.rect, *node, actions);
    // The early return stands before this, so each save meets its restore. The pen, font and
    // render hint set below therefore do not leak into what the view paints next.
    painter->save();

    // Context wins over task: a task shown only for orientation gets the faint tint, not the
    // accent.
    QColor iconTint = secondaryLabel(palette);
    if (node->context)
        iconTint = tertiaryLabel(palette);
    else if (node->entry.isTask)
        iconTint = KelmTheme::accent(palette);
    paintSymbol(painter, kindSymbol(*node), iconTint, row.icon);

    // The open editor covers the title; underneath, the row keeps drawing the draft it shows.
    painter->setFont(titleFont(*node));
    painter->setPen(node->context ? secondaryLabel(palette) : labelColour(palette));
    m_texts.drawLeft(painter, row.title.adjusted(2, 0, -2, 0), m_pane.displayTitle(*node), true);

    if (!row.notes.isEmpty())
        paintSymbol(painter, QStringLiteral("note.text"),
                    node->context ? tertiaryLabel(palette) : secondaryLabel(palette), row.notes);
    for (const OutlineRowLayout::Badge &badge : row.badges) {
        painter->setFont(badge.medium ? fonts().mediumBadge : fonts().badge);
        painter->setPen(badge.colour);
        m_texts.drawLeft(painter, badge.rect, badge.text, false);
    }
    // An unselected row passes no ground, which makes paintButtons draw its text buttons directly.
    if (actions)
        paintButtons(painter, row, palette, selected ? m_pane.view()->selectedRowGround() : std::nullopt);
    painter->restore();
}

void EntryOutlineDelegate::paintButtons(QPainter *painter, const OutlineRowLayout &layout,
                                        const QPalette &palette, std::optional<QRgb> ground) const {
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setFont(fonts().button);
    for (const OutlineRowLayout::Button &button : layout.buttons) {
        const QColor ink = button.button.enabled ? secondaryLabel(palette) : tertiaryLabel(palette);
        if (!button.button.symbol.isEmpty()) {
            // Four pixels off each side leave a 14-pixel symbol in a 22-pixel button. Symbols have
            // their own cache in paintSymbol, so they skip the button images.
            paintSymbol(painter, button.button.symbol, ink, button.rect.adjusted(4, 4, -4, -4));
            continue;
        }
        const QColor edge = tertiaryLabel(palette);
        // Sets the pens, brush and font itself, because it is handed a painter and must not rely
        // on what was set on the row's own.
        const auto draw = [&](QPainter &into) {
            QPainterPath frame;
            // The half pixels put the one-pixel pen on pixel centres, so the straight edges stay
            // crisp under antialiasing.
            frame.addRoundedRect(QRectF(button.rect).adjusted(0.5, 2.5, -0.5, -2.5), 5, 5);
            into.setPen(QPen(edge, 1));
            into.setBrush(Qt::NoBrush);
            into.drawPath(frame);
            into.setFont(fonts().button);
            into.setPen(ink);
            into.drawText(button.rect, Qt::AlignCenter, button.button.title);
        };
        // On a selected row's plain ground the whole button is copied, composed with that ground: its
        // outline and its shaped title cost more than the rest of the row. Anywhere else (a translucent
        // hairline copied from a clear image rounds differently) it is drawn in place.
        if (ground) {
            // A new title takes the table's current size as its number: 0 for the first, 1 for the
            // second. Numbers stay unique because fonts() empties the table as a whole, together
            // with the images.
            auto id = fonts().buttonIds.constFind(button.button.title);
            if (id == fonts().buttonIds.cend())
                id = fonts().buttonIds.insert(button.button.title, int(fonts().buttonIds.size()));
            // The colours and the ground go along with the number because the title alone does not
            // settle the look: the same button has a fainter ink when disabled.
            m_buttons.paintOnGround(painter, button.rect, *id, edge.rgba(), ink.rgba(), *ground, draw);
        } else {
            draw(*painter);
        }
    }
}

QWidget *EntryOutlineDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &,
                                            const QModelIndex &index) const {
    const OutlineNode *node = m_pane.treeModel()->node(index);
    // Without an editor the view opens none, which keeps context rows read-only.
    if (!node || node->context)
        return nullptr;
    // The field gets the entry's id rather than the index, as an index only describes a place in
    // the model. The pane hears of the field last, once its font, palette and texts are set.
    auto *field = new EntryTitleField(node->entry.id, parent);
    field->setFont(titleFont(*node));
    // The view paints its selection itself and clears the palette's highlight; the editor keeps the
    // application's, so selected text shows.
    field->setPalette(QApplication::palette(field));
    field->setAccessibleName(QStringLiteral("Entry title: ") + node->entry.title);
    field->setToolTip(
        QStringLiteral("Edit title \u00b7 Return: next entry \u00b7 Tab: indent \u00b7 Shift-Tab: "
                       "outdent \u00b7 Alt-Return: child"));
    m_pane.editorCreated(field);
    return field;
}

void EntryOutlineDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const {
    auto *field = qobject_cast<EntryTitleField *>(editor);
    // The view calls this again when the model reports changed data under an open editor. Only the
    // first call fills the field, so a later one cannot overwrite what has been typed.
    if (!field || field->filled)
        return;
    field->setText(index.data(Qt::EditRole).toString());
    field->filled = true;
}

void EntryOutlineDelegate::setModelData(QWidget *editor, QAbstractItemModel *, const QModelIndex &) const {
    // The view is about to close the editor: the title goes into the outline queue, never into the model.
    if (auto *field = qobject_cast<EntryTitleField *>(editor))
        m_pane.titleEditingEnded(field, false);
}

void EntryOutlineDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                                const QModelIndex &index) const {
    const OutlineNode *node = m_pane.treeModel()->node(index);
    if (!node)
        return;
    // Button state is not asked for, as only the title's rect is used.
    editor->setGeometry(layout(option.rect, *node, false).title);
}

// The base class would handle Tab, Return, Escape and loss of focus here by committing or closing
// the editor. Returning false lets those events reach the field itself.
bool EntryOutlineDelegate::eventFilter(QObject *, QEvent *) {
    return false;
}

} // namespace kelm
