// Draws the rows of a native outline (kind icon, title, notes mark, badges and, while the row is hovered
// or selected, its action buttons) without a widget per row, and makes the title editor of a row. The
// layout of a row is one function, so painting, the editor's place and the hit tests of clicks agree.
#pragma once

#include "outline/views/outline_node.h"
#include "outline/views/shape_image_cache.h"
#include "outline/views/shaped_text_cache.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QList>
#include <QPixmap>
#include <QRect>
#include <QString>
#include <QStyledItemDelegate>

#include <optional>

namespace kelm {

class EntryTitleField;
class NativeOutline;

// One action button of a row.
struct OutlineRowButton {
    QString command; // an outline command, or "recordNote"
    QString title;
    QString symbol; // empty: the title is shown instead
    bool enabled = true;
    QString toolTip;
};

struct OutlineRowLayout {
    struct Badge {
        QRect rect;
        QString text;
        QColor colour;
        bool medium = false;
    };
    struct Button {
        QRect rect;
        OutlineRowButton button;
    };
    QRect icon;
    QRect title;
    QRect notes; // empty without notes
    QList<Badge> badges;
    QList<Button> buttons;
};

class EntryOutlineDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int rowHeight = 34;
    static constexpr int rowSpacing = 2;

    explicit EntryOutlineDelegate(NativeOutline &pane, QObject *parent = nullptr);

    // Where the parts of a row stand in its cell. Button states (enabled, tool tips) are worked out only
    // with `withButtonState`, since they cost a pass over the collection.
    OutlineRowLayout layout(const QRect &cell, const OutlineNode &node, bool withButtonState) const;

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override;

    const QFont &titleFont(const OutlineNode &node) const;

protected:
    // The title editor handles its own keys and focus; the generic editor handling would end the edit on
    // Tab, Return and Escape before the outline sees them.
    bool eventFilter(QObject *object, QEvent *event) override;

private:
    // The fonts of a row, made again when the application's font changes.
    struct Fonts {
        QFont base, title, mediumTitle, badge, mediumBadge, button;
        bool made = false;
        int titleHeight = 0, mediumTitleHeight = 0, badgeHeight = 0, mediumBadgeHeight = 0;
        // The widths of text buttons' titles in `button`, and of badges' texts in `badge` and
        // `mediumBadge`, measured once: measuring shapes the text.
        mutable QHash<QString, int> buttonAdvances;
        mutable QHash<QString, int> badgeAdvances, mediumBadgeAdvances;
        // A number for each text button's title, naming its image in `m_buttons`.
        mutable QHash<QString, int> buttonIds;
    };
    const Fonts &fonts() const;
    // A symbol drawn in one colour at one size, kept once drawn: rows repaint often.
    void paintSymbol(QPainter *painter, const QString &symbol, const QColor &tint, const QRect &rect) const;
    void paintButtons(QPainter *painter, const OutlineRowLayout &layout, const QPalette &palette,
                      std::optional<QRgb> ground) const;

    NativeOutline &m_pane;
    mutable ShapeImageCache m_buttons;
    struct SymbolKey {
        QString symbol;
        QRgb tint;
        QSize size;
        qreal ratio;
        bool operator==(const SymbolKey &other) const {
            return symbol == other.symbol && tint == other.tint && size == other.size && ratio == other.ratio;
        }
    };
    friend size_t qHash(const SymbolKey &key, size_t seed = 0) {
        return qHashMulti(seed, key.symbol, key.tint, key.size.width(), key.size.height(), key.ratio);
    }

    mutable Fonts m_fonts;
    mutable QHash<SymbolKey, QPixmap> m_symbols;
    // Titles and badges, elided and shaped.
    mutable ShapedTextCache m_texts;
};

} // namespace kelm
