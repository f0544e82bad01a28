/*
 * Lists the recent activity of a fixed set of entity ids in a dialog. On opening and after each
 * snapshot change, reload picks the matching records out of the snapshot and hands them to
 * ActivityListModel, from which ActivityDelegate paints two-line rows. The text can be copied
 * whole through the Copy action or in part through a read-only field that opens in the row.
 * Nothing is written back to the records.
 */
#include "collections/entry_history.h"

#include "model/activity_history.h"
#include "model/text_parts.h"
#include "model/timestamps.h"
#include "state/app_model.h"
#include "ui/keys/return_key.h"
#include "ui/sheets/sheet_drafts.h"
#include "ui/text/elided_label.h"
#include "ui/text/ui_style.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace kelm {

namespace {

constexpr int kLineGap = 5;   // between a row's two lines
constexpr int kRowGap = 18;   // between rows, the divider in its middle
constexpr int kTextInset = 2; // room for the editor's frame when the text is selected

// Two lines a record: who, what kind and when in small print, then the record's text, wrapped.
class ActivityDelegate final : public QStyledItemDelegate {
public:
    // The view is both the delegate's parent and the source of the width at which text is wrapped.
    explicit ActivityDelegate(QListView *view)
        : QStyledItemDelegate(view)
        , m_view(view) {}

    // The height has to add up the same pieces that paint lays out, or text is cut off. With a
    // caption of 14 and wrapped text of 32 it is 14 + 5 + 32 + 18 + 4 = 73.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override {
        const int width = textWidth();
        const QFontMetrics caption(ui::font(ui::TextStyle::Caption, option.font));
        const QFontMetrics callout(ui::font(ui::TextStyle::Callout, option.font));
        // The large height leaves the wrapped text unbounded downwards, so only the width shapes
        // it.
        const QRect text = callout.boundingRect(QRect(0, 0, width, 100000), Qt::TextWordWrap,
                                                index.data(ActivityListModel::TextRole).toString());
        return {width, caption.height() + kLineGap + text.height() + kRowGap + kTextInset * 2};
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override {
        painter->save();
        // The bottom is not inset, because the text's end and the divider are measured from the
        // row's full rectangle.
        const QRect rect = option.rect.adjusted(kTextInset, kTextInset, -kTextInset, 0);
        const QFont captionFont = ui::font(ui::TextStyle::Caption, option.font);
        QFont actorFont = captionFont;
        actorFont.setWeight(QFont::Medium);
        const QColor secondary = ui::secondaryTextColor(m_view);
        const QColor primary = option.palette.color(QPalette::Text);
        const QFontMetrics captionMetrics(captionFont);

        // First line: actor, kind, and the date at the trailing edge.
        int x = rect.left();
        // Drawing text at a point places its baseline there, not its top, so the ascent is added.
        const int baseline = rect.top() + captionMetrics.ascent();
        const QString actor = index.data(ActivityListModel::ActorRole).toString();
        painter->setFont(actorFont);
        painter->setPen(primary);
        painter->drawText(QPoint(x, baseline), actor);
        x += QFontMetrics(actorFont).horizontalAdvance(actor) + 8;
        const QString date = index.data(ActivityListModel::DateRole).toString();
        const int dateWidth = captionMetrics.horizontalAdvance(date);
        painter->setFont(captionFont);
        painter->setPen(secondary);
        // The kind gets what the actor and date leave over, and is elided to fit. With the right
        // edge at 600, a date 80 wide and x at 100, that is 600 - 80 - 8 - 100 = 412. A long actor
        // could make it negative, hence the floor of 0.
        const QString kind =
            ui::ElidedLabel::elided(index.data(ActivityListModel::KindRole).toString(), captionMetrics,
                                    std::max(0, rect.right() - dateWidth - 8 - x));
        painter->drawText(QPoint(x, baseline), kind);
        painter->drawText(QPoint(rect.right() - dateWidth, baseline), date);

        // Second line: the record's own text.
        painter->setFont(ui::font(ui::TextStyle::Callout, option.font));
        painter->setPen(primary);
        const int top = rect.top() + captionMetrics.height() + kLineGap;
        // The text area ends at the divider. In a row 73 high starting at 0 with a caption of 14,
        // top is 2 + 14 + 5 = 21 and the height 72 - 21 - 9 = 42, so it ends at 63, where the
        // divider is drawn.
        const QRect textRect(rect.left(), top, rect.width(), option.rect.bottom() - top - kRowGap / 2);
        painter->drawText(textRect, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop,
                          index.data(ActivityListModel::TextRole).toString());

        // The divider under the row.
        QColor divider = secondary;
        divider.setAlphaF(0.25f);
        painter->setPen(divider);
        const int y = option.rect.bottom() - kRowGap / 2;
        painter->drawLine(option.rect.left(), y, option.rect.right(), y);
        painter->restore();
    }

    // The text opens in a read-only field, so that a part of it can be selected and copied.
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &,
                          const QModelIndex &index) const override {
        // The text is set here, once, and selected whole, so copying works at once without
        // dragging over it first.
        auto *field = new QLineEdit(parent);
        field->setReadOnly(true);
        field->setFont(ui::font(ui::TextStyle::Callout, field->font()));
        field->setText(index.data(ActivityListModel::TextRole).toString());
        field->selectAll();
        return field;
    }
    // Must stay empty: the default version loads the edit role, for which the model returns
    // nothing, and would blank the field.
    void setEditorData(QWidget *, const QModelIndex &) const override {}
    // Empty so that closing the field never reaches the model.
    void setModelData(QWidget *, QAbstractItemModel *, const QModelIndex &) const override {}
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &) const override {
        // The field starts kTextInset above and to the left of the painted text, which leaves room
        // for its frame. It is one line high however many lines the text wraps to.
        const int top = option.rect.top() +
                        QFontMetrics(ui::font(ui::TextStyle::Caption, option.font)).height() + kLineGap;
        editor->setGeometry(option.rect.left(), top, option.rect.width(), editor->sizeHint().height());
    }

private:
    // The floor of 100 keeps the wrapping width usable while the viewport is still tiny or has no
    // size.
    int textWidth() const { return std::max(100, m_view->viewport()->width() - kTextInset * 2); }

    QListView *m_view;
};

} // namespace

QVariant ActivityListModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const Activity &record = rowAt(index.row());
    switch (role) {
    case ActorRole:
        return record.actor;
    case KindRole:
        return activityKindLabel(record.kind);
    case DateRole:
        return dateLabel(record.createdAt);
    case TextRole:
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return record.text;
    // Gives a screen reader the whole row as one phrase: actor, kind, date, then the text after a
    // colon.
    case Qt::AccessibleTextRole:
        return record.actor + QStringLiteral(", ") + activityKindLabel(record.kind) + QStringLiteral(", ") +
               dateLabel(record.createdAt) + QStringLiteral(": ") + record.text;
    default:
        return {};
    }
}

Qt::ItemFlags ActivityListModel::flags(const QModelIndex &index) const {
    // The view opens a field only for editable items, so the flag is needed even though the field
    // is read-only.
    return KeyedListModel::flags(index) | Qt::ItemIsEditable;
}

// Covers every field that data reads, plus the two ids. A field newly shown in the rows belongs
// here too, so that a change in it counts as a difference.
bool ActivityListModel::same(const Activity &a, const Activity &b) const {
    return a.id == b.id && a.entityId == b.entityId && a.kind == b.kind && a.actor == b.actor &&
           a.text == b.text && a.createdAt == b.createdAt;
}

HistorySheet::HistorySheet(AppModel &model, QStringList entityIDs, QString title, QWidget *parent)
    : QDialog(parent)
    , m_model(&model)
    , m_entityIDs(std::move(entityIDs))
    , m_heading(ui::plainLabel(joinedParts({QStringLiteral("Activity"), title}), this))
    , m_list(new QListView(this))
    , m_rows(new ActivityListModel(this))
    , m_done(new QPushButton(QStringLiteral("Done"), this)) {
    ui::focusReturn(*this);
    setWindowTitle(QStringLiteral("Activity"));
    SheetDrafts::keepsNothing(*this); // its fields show the activity, read-only
    setFixedSize(680, 520);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(16);

    QFont headingFont = ui::font(ui::TextStyle::Title2, m_heading->font());
    headingFont.setBold(true);
    m_heading->setFont(headingFont);
    ui::holdToLines(m_heading);
    layout->addWidget(m_heading);

    m_list->setModel(m_rows);
    // A view does not take ownership of its delegate, so the list is made its parent.
    m_list->setItemDelegate(new ActivityDelegate(m_list));
    // A bar that is always there keeps the viewport's width steady, so the text does not wrap anew
    // when the list outgrows the sheet.
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setResizeMode(QListView::Adjust);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    // A double click, or a click on the row already selected, opens the read-only field.
    m_list->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked);
    m_list->setAccessibleName(QStringLiteral("Activity"));
    // Copy takes the selected record's text.
    auto *copy = new QAction(QStringLiteral("Copy"), m_list);
    copy->setShortcut(QKeySequence::Copy);
    // The shortcut acts only while the list itself has the focus. In an open field the same keys
    // copy the part selected there.
    copy->setShortcutContext(Qt::WidgetShortcut);
    m_list->addAction(copy);
    m_list->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(copy, &QAction::triggered, this, [this] {
        const QModelIndex current = m_list->currentIndex();
        // With no current row the clipboard keeps what it had.
        if (current.isValid())
            QApplication::clipboard()->setText(current.data(ActivityListModel::TextRole).toString());
    });
    layout->addWidget(m_list, 1);

    auto *footer = new QHBoxLayout;
    auto *note =
        new QLabel(QStringLiteral("Recent activity. Full history is retained in the workspace."), this);
    note->setFont(ui::font(ui::TextStyle::Caption, note->font()));
    ui::makeSecondary(note);
    footer->addWidget(note);
    footer->addStretch(1);
    footer->addWidget(m_done);
    layout->addLayout(footer);
    ui::returnPresses(*this, *m_done);
    connect(m_done, &QPushButton::clicked, this, &QDialog::accept);

    connect(&model, &AppModel::snapshotChanged, this, &HistorySheet::reload);
    // The signal covers later snapshots only, so the first filling is done by hand.
    reload();
}

void HistorySheet::reload() {
    // If the app model is gone, the rows last shown stay in place.
    if (m_model)
        m_rows->setRows(activityHistory(m_model->snapshot().activity, m_entityIDs));
}

} // namespace kelm
