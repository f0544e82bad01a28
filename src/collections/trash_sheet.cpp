/*
 * Shows trashed collections and entries in one flat list and restores the row that is picked.
 * reload() turns the model's snapshot into rows, which TrashListModel holds and TrashDelegate
 * measures and paints, while placeRestoreButtons() lays real buttons over them where the delegate
 * leaves room. A click or Space leads to restore(), which raises the list model's restoring flag
 * and starts the coroutine runRestore(). The flag disables the rows and buttons, so one restore
 * runs at a time; when it ends, the flag falls and a row that has left the list is announced.
 */
#include "collections/trash_sheet.h"

#include "model/timestamps.h"
#include "model/trash_roots.h"
#include "platform/detached_task.h"
#include "platform/icons.h"
#include "state/app_model.h"
#include "ui/keys/return_key.h"
#include "ui/sheets/stacked_page.h"
#include "ui/text/announced_label.h"
#include "ui/text/elided_label.h"
#include "ui/text/ui_style.h"
#include "ui/widgets/empty_state.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>

namespace kelm {

namespace {

const QString collectionsCaption =
    QStringLiteral("Restored collections keep their workflow. Review their Intake links in Loops.");
// sizeHint() adds this twice to a row's height and paint() trims it from each side, so both must
// keep using the same value.
constexpr int kPadding = 8;

QJsonObject collectionRestoreParams(const TrashRow &row) {
    QJsonObject params;
    params.insert(QStringLiteral("id"), row.id);
    params.insert(QStringLiteral("expectedRevision"), row.revision);
    return params;
}

// The single test for rows that can be acted on. Painting, item flags, button placement and
// restore() all ask it, so a new kind of restorable row has to be named here.
bool hasRestore(TrashRow::Kind kind) {
    return kind == TrashRow::Kind::Collection || kind == TrashRow::Kind::Entry;
}

// Draws each kind of row and places its "Restore" button.
class TrashDelegate final : public QStyledItemDelegate {
public:
    explicit TrashDelegate(QListView *view)
        : QStyledItemDelegate(view)
        , m_view(view) {}

    // The one source of the button's place, for painting, layout and restoreButtonRect() alike.
    // For a row 500 wide and 42 high at the origin, with a text 50 wide and a font 16 high, the
    // button is 78 by 26: its left is 499 - 8 - 78 = 413 and its top is 20 - 13 = 7.
    static QRect buttonRect(const QRect &row, const QFont &font) {
        const QFontMetrics metrics(font);
        const int width = metrics.horizontalAdvance(QStringLiteral("Restore")) + 28;
        const int height = metrics.height() + 10;
        return {row.right() - kPadding - width, row.center().y() - height / 2, width, height};
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override {
        // The floor of 100 keeps the caption's wrapping width positive, at 84 or more, even while
        // the viewport is still very narrow.
        const int width = std::max(100, m_view->viewport()->width());
        const QFontMetrics body(option.font);
        const QFontMetrics caption(ui::font(ui::TextStyle::Caption, option.font));
        switch (kindOf(index)) {
        case TrashRow::Kind::Heading:
            return {width, body.height() + kPadding * 2};
        case TrashRow::Kind::Caption: {
            // The height of 10000 merely leaves the wrapped text room to grow; only the resulting
            // height is used. Font, wrapping and padding have to match what paint() does, or the
            // last line would be cut off.
            const QRect text = caption.boundingRect(QRect(0, 0, width - kPadding * 2, 10000),
                                                    Qt::TextWordWrap, index.data(Qt::DisplayRole).toString());
            return {width, text.height() + kPadding * 2};
        }
        case TrashRow::Kind::Collection:
            // The 10 is the same extra height buttonRect() gives the button, so the button just
            // fits between the paddings.
            return {width, body.height() + 10 + kPadding * 2};
        case TrashRow::Kind::Entry:
            // Two lines of text with a gap of 2 between them, the same gap paint() leaves above
            // the detail line.
            return {width, body.height() + caption.height() + 2 + kPadding * 2};
        }
        // Reached only when the stored number matches none of the kinds above.
        return {width, body.height()};
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override {
        painter->save();
        const QRect rect = option.rect.adjusted(kPadding, kPadding, -kPadding, -kPadding);
        const QColor primary = option.palette.color(QPalette::Text);
        const QColor secondary = ui::secondaryTextColor(m_view);
        const TrashRow::Kind kind = kindOf(index);
        const QString text = index.data(Qt::DisplayRole).toString();
        const QFont caption = ui::font(ui::TextStyle::Caption, option.font);
        // Where the text has to end. A row with a button gives up the button's width and one more
        // padding, so that a long title is elided in front of the button and does not run beneath
        // it.
        int right = rect.right();
        // The row's "Restore" is a button of its own (the view's index widget), which the toolkit draws.
        if (hasRestore(kind))
            right = buttonRect(option.rect, option.font).left() - kPadding;
        switch (kind) {
        case TrashRow::Kind::Heading: {
            QFont heading = option.font;
            heading.setWeight(QFont::DemiBold);
            painter->setFont(heading);
            painter->setPen(secondary);
            painter->drawText(rect, Qt::AlignLeft | Qt::AlignVCenter, text);
            break;
        }
        case TrashRow::Kind::Caption:
            painter->setFont(caption);
            painter->setPen(secondary);
            painter->drawText(rect, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text);
            break;
        case TrashRow::Kind::Collection: {
            const int iconSize = 16;
            const QRect iconRect(rect.left(), rect.center().y() - iconSize / 2, iconSize, iconSize);
            Icons::icon(QStringLiteral("square.stack")).paint(painter, iconRect);
            painter->setFont(option.font);
            painter->setPen(primary);
            // QRect::right() is the last pixel inside the rectangle. An icon starting at 8 ends at
            // 23, so the text begins at 31, and its width is what remains up to `right`.
            const QRect textRect(iconRect.right() + 8, rect.top(), right - iconRect.right() - 8,
                                 rect.height());
            painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                              ui::ElidedLabel::elided(text, QFontMetrics(option.font), textRect.width()));
            break;
        }
        case TrashRow::Kind::Entry: {
            const QFontMetrics body(option.font);
            painter->setFont(option.font);
            painter->setPen(primary);
            const int width = right - rect.left();
            // Drawing at a point places the baseline, not the top of the text, so the ascent is
            // added to the top of the line. The detail line below does the same with the caption's
            // own metrics.
            painter->drawText(QPoint(rect.left(), rect.top() + body.ascent()),
                              ui::ElidedLabel::elided(text, body, width));
            painter->setFont(caption);
            painter->setPen(secondary);
            const QFontMetrics small(caption);
            painter->drawText(
                QPoint(rect.left(), rect.top() + body.height() + 2 + small.ascent()),
                ui::ElidedLabel::elided(index.data(TrashListModel::DetailRole).toString(), small, width));
            break;
        }
        }
        painter->restore();
    }

    // The view asks the delegate to place index widgets as well as editors. Without this override
    // the buttons would not sit where paint() left room for them.
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &) const override {
        editor->setGeometry(buttonRect(option.rect, option.font));
    }

private:
    static TrashRow::Kind kindOf(const QModelIndex &index) {
        return TrashRow::Kind(index.data(TrashListModel::KindRole).toInt());
    }

    QListView *m_view;
};

} // namespace

// ----- TrashListModel -----------------------------------------------------------------------------------

QList<TrashRow> TrashListModel::rowsOf(const QList<Collection> &trashedCollections,
                                       const QList<Entry> &entries) {
    // Heading and caption are added only along with a collection, so an empty trash yields no
    // rows, which reload() takes as the sign to show the empty state. Two collections and one
    // entry give five rows: heading, two collections, caption, entry.
    QList<TrashRow> rows;
    if (!trashedCollections.isEmpty()) {
        rows.append(
            TrashRow{TrashRow::Kind::Heading, QString(), QStringLiteral("Collections"), QString(), 0, {}});
        for (const Collection &collection : trashedCollections)
            rows.append(TrashRow{TrashRow::Kind::Collection,
                                 collection.id,
                                 collection.name,
                                 QString(),
                                 collection.revision,
                                 {}});
        rows.append(TrashRow{TrashRow::Kind::Caption, QString(), collectionsCaption, QString(), 0, {}});
    }
    // These rows also carry the whole entry, because runRestore() hands it to the model; the other
    // kinds leave that part empty.
    for (const Entry &entry : trashRoots(entries))
        rows.append(TrashRow{TrashRow::Kind::Entry, entry.id, entry.title,
                             dateLabel(entry.deletedAt.value_or(QString())), entry.revision, entry});
    return rows;
}

QVariant TrashListModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const TrashRow &row = rowAt(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return row.title;
    case KindRole:
        return int(row.kind);
    case DetailRole:
        return row.detail;
    case IDRole:
        return row.id;
    case Qt::AccessibleTextRole:
        // Gives assistive technologies both painted lines of an entry as one text. Collections,
        // headings and captions have no detail and give the title alone.
        return row.detail.isEmpty() ? row.title : row.title + QStringLiteral(", ") + row.detail;
    default:
        return {};
    }
}

Qt::ItemFlags TrashListModel::flags(const QModelIndex &index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    const TrashRow &row = rowAt(index.row());
    // Without flags, headings and captions are passed over by the arrow keys, so the keyboard
    // moves between restorable rows only.
    if (!hasRestore(row.kind))
        return Qt::NoItemFlags;
    // Selectable though nothing shows selected: a row the keys can rest on, as assistive technologies see it.
    return m_restoring ? Qt::NoItemFlags : Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

void TrashListModel::setRestoring(bool on) {
    if (on == m_restoring)
        return;
    m_restoring = on;
    // flags() depends on the restoring state, so the whole list is reported as changed. The same
    // signal takes the sheet through placeRestoreButtons(), which switches the buttons. An empty
    // list has no first or last index to report.
    if (rowCount() > 0)
        emit dataChanged(index(0), index(rowCount() - 1));
}

// The prefix keeps a collection and an entry apart even if their ids are equal. Heading and
// caption need no id, since rowsOf() makes at most one of each.
QString TrashListModel::key(const TrashRow &row) const {
    switch (row.kind) {
    case TrashRow::Kind::Heading:
        return QStringLiteral("heading");
    case TrashRow::Kind::Caption:
        return QStringLiteral("caption");
    case TrashRow::Kind::Collection:
        return QStringLiteral("collection:") + row.id;
    case TrashRow::Kind::Entry:
        return QStringLiteral("entry:") + row.id;
    }
    return row.id;
}

// The revision counts although it is not shown, because a restore sends it: a row with the same
// title but a newer revision is a different row here.
bool TrashListModel::same(const TrashRow &a, const TrashRow &b) const {
    return a.kind == b.kind && a.id == b.id && a.title == b.title && a.detail == b.detail &&
           a.revision == b.revision;
}

// ----- TrashSheet ---------------------------------------------------------------------------------------

TrashSheet::TrashSheet(AppModel &model, QWidget *parent)
    : QDialog(parent)
    , m_model(&model)
    , m_rows(new TrashListModel(this))
    , m_body(new QStackedWidget(this))
    , m_list(new QListView(this))
    , m_done(new QPushButton(QStringLiteral("Done"), this)) {
    ui::focusReturn(*this);
    setWindowTitle(QStringLiteral("Trash"));
    setFixedSize(570, 460);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(18);

    auto *title = new QLabel(QStringLiteral("Trash"), this);
    QFont titleFont = ui::font(ui::TextStyle::Title2, title->font());
    titleFont.setBold(true);
    title->setFont(titleFont);
    layout->addWidget(title);
    auto *explanation = new QLabel(
        QStringLiteral("Removed entries and collections stay here with their notes and children."), this);
    explanation->setWordWrap(true);
    ui::makeSecondary(explanation);
    layout->addWidget(explanation);

    // Added first, and so page 0; the list added later is page 1. reload() and showsEmptyState()
    // both rely on this order.
    m_body->addWidget(new EmptyState(QStringLiteral("trash"), QStringLiteral("Trash is empty"),
                                     QStringLiteral("You can restore removed entries here."), nullptr,
                                     m_body));
    m_list->setModel(m_rows);
    m_list->setItemDelegate(new TrashDelegate(m_list));
    m_list->setResizeMode(QListView::Adjust);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setAccessibleName(QStringLiteral("Trash"));
    m_list->setMouseTracking(true);
    // Space restores the focused row, for those who work from the keyboard.
    auto *restoreKey = new QShortcut(QKeySequence(Qt::Key_Space), m_list);
    // Limits the shortcut to the list having the focus itself, so that Space on "Done" still
    // presses that button.
    restoreKey->setContext(Qt::WidgetShortcut);
    connect(restoreKey, &QShortcut::activated, this, [this] {
        if (m_list->currentIndex().isValid())
            restore(m_list->currentIndex().row());
    });
    m_body->addWidget(m_list);
    layout->addWidget(m_body, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_done);
    layout->addLayout(buttons);
    ui::returnPresses(*this, *m_done);
    connect(m_done, &QPushButton::clicked, this, &QDialog::accept);

    connect(&model, &AppModel::snapshotChanged, this, &TrashSheet::reload);
    // Connected before the first reload() below, so that the rows it brings in get their buttons
    // as well.
    connect(m_rows, &QAbstractItemModel::rowsInserted, this, &TrashSheet::placeRestoreButtons);
    connect(m_rows, &QAbstractItemModel::modelReset, this, &TrashSheet::placeRestoreButtons);
    connect(m_rows, &QAbstractItemModel::dataChanged, this, &TrashSheet::placeRestoreButtons);
    reload();
}

// A real button in each row that has one, so that assistive technologies find it in the row and press it as a
// click does. The row keeps the keyboard (Space restores), so the buttons take no focus of their own.
void TrashSheet::placeRestoreButtons() {
    // Goes over the whole list each time and creates, removes or adjusts only what is out of step,
    // so the signals that lead here may overlap freely.
    for (int row = 0; row < m_rows->rowCount(); ++row) {
        const QModelIndex index = m_rows->index(row);
        const TrashRow &shown = m_rows->rowAt(row);
        auto *button = qobject_cast<QPushButton *>(m_list->indexWidget(index));
        if (!hasRestore(shown.kind)) {
            if (button)
                m_list->setIndexWidget(index, nullptr);
            continue;
        }
        if (!button) {
            button = new QPushButton(QStringLiteral("Restore"));
            button->setFocusPolicy(Qt::NoFocus);
            // A persistent index follows its row when others come or go. The button of row 3 finds
            // itself at row 2 once row 1 has left, where a remembered number would restore the
            // wrong item. It turns invalid when its own row is removed.
            const QPersistentModelIndex at(index);
            connect(button, &QPushButton::clicked, this, [this, at] {
                if (at.isValid())
                    restore(at.row());
            });
            // The button is made without a parent; the view takes ownership of it here.
            m_list->setIndexWidget(index, button);
        }
        // Set only when they differ: the toolkit tells assistive technologies of every call, and a restore
        // comes through here for every row.
        if (button->accessibleDescription() != shown.title)
            button->setAccessibleDescription(shown.title);
        // The two are equal exactly when the button is in the wrong state: enabled during a
        // restore, or disabled without one.
        if (button->isEnabled() == m_rows->restoring())
            button->setEnabled(!m_rows->restoring());
    }
}

bool TrashSheet::showsEmptyState() const {
    return m_body->currentIndex() == 0;
}

// The result is in the coordinates of the list's viewport, and empty for a row out of range or
// without a button. The index is tested first because rowAt() needs an existing row.
QRect TrashSheet::restoreButtonRect(int row) const {
    const QModelIndex index = m_rows->index(row);
    if (!index.isValid() || !hasRestore(m_rows->rowAt(row).kind))
        return {};
    return TrashDelegate::buttonRect(m_list->visualRect(index), m_list->font());
}

QPushButton *TrashSheet::restoreButton(int row) const {
    return qobject_cast<QPushButton *>(m_list->indexWidget(m_rows->index(row)));
}

void TrashSheet::reload() {
    if (!m_model)
        return;
    m_rows->setRows(
        TrashListModel::rowsOf(m_model->snapshot().trashedCollections, m_model->snapshot().entries));
    ui::showPage(*m_body, m_rows->rowCount() == 0 ? 0 : 1);
}

void TrashSheet::restore(int row) {
    // Space and button clicks both end here, so a second request during a restore is turned away
    // at this one place.
    if (!m_model || m_rows->restoring() || row < 0 || row >= m_rows->rowCount())
        return;
    // A copy, since the list can be refilled while the restore is still running.
    const TrashRow picked = m_rows->rowAt(row);
    if (!hasRestore(picked.kind))
        return;
    m_rows->setRestoring(true);
    detach(runRestore(picked), "A restore from the trash");
}

QCoro::Task<void> TrashSheet::runRestore(TrashRow row) {
    const QPointer<TrashSheet> self(this);
    const QPointer<AppModel> model = m_model;
    // A collection is restored by id and revision alone, while an entry goes to the model whole.
    // Only rows built from an entry carry one.
    if (row.kind == TrashRow::Kind::Collection) {
        const QString method = QStringLiteral("collection.restore");
        const QJsonObject params = collectionRestoreParams(row);
        co_await model->actAndWait(method, params);
    } else if (row.entry) {
        const QString method = QStringLiteral("entry.restore");
        const Entry entry = *row.entry;
        const QJsonObject noExtra;
        co_await model->entryActionAndWait(method, entry, noExtra);
    }
    if (!self)
        co_return;
    // Lowered without asking how the restore went, so that the remaining rows can be used again
    // after a failure too.
    m_rows->setRestoring(false);
    // The row leaves the list as it comes back, which nothing on screen says; a restore that failed leaves
    // it in place and is told by the main window's alert.
    const bool listed =
        std::any_of(m_rows->rows().cbegin(), m_rows->rows().cend(),
                    [&](const TrashRow &shown) { return shown.kind == row.kind && shown.id == row.id; });
    // Rows are matched by kind and id alone, so one that stayed with a new title or revision still
    // counts as listed and is not announced as restored.
    if (!listed)
        ui::announceText(*m_list, restoredText(row));
}

QString TrashSheet::restoredText(const TrashRow &row) {
    // A title of blanks only becomes empty here and gets the fixed wording, so that no empty pair
    // of quotation marks is read out.
    const QString title = row.title.trimmed();
    return title.isEmpty() ? QStringLiteral("Untitled entry restored")
                           : QStringLiteral("\u201C") + title + QStringLiteral("\u201D restored");
}

} // namespace kelm
