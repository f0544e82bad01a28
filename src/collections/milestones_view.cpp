/*
 * Shows a collection's milestones as cards above a search for other entries to plan. Each snapshot
 * change runs rebuild(), which renews the shared entry list, remakes the cards if their content
 * differs, and then refreshes the search results from that same list. A card's Edit button and a
 * search result both lead to edit(), which looks the id up in the list and opens a single planning
 * sheet. That sheet refreshes the model after a save, and the cards follow through the snapshot
 * signal.
 */
#include "collections/milestones_view.h"

#include "collections/entry_planning_view.h"
#include "model/milestone_progress.h"
#include "model/text_parts.h"
#include "platform/icons.h"
#include "state/app_model.h"
#include "ui/focus/tab_order.h"
#include "ui/keys/return_key.h"
#include "ui/sheets/sheet_drafts.h"
#include "ui/text/elided_label.h"
#include "ui/text/ui_style.h"
#include "ui/theme/tinted_box.h"

#include <QCryptographicHash>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kelm {

namespace {

// Each search result carries its entry's id under this role, since two entries may share a title.
constexpr int entryIDRole = Qt::UserRole + 1;

QLabel *secondaryLabel(const QString &text, QWidget *parent, bool caption) {
    QLabel *label = ui::plainLabel(text, parent);
    if (caption)
        label->setFont(ui::font(ui::TextStyle::Caption, label->font()));
    ui::makeSecondary(label);
    return label;
}

// A card's surface: a rounded rectangle in a faint fill.
class CardFrame : public QFrame {
public:
    using QFrame::QFrame;

protected:
    // The color is read from the palette at each paint, so a changed palette shows at the next one
    // without rebuilding the cards.
    void paintEvent(QPaintEvent *) override {
        ui::paintTintedBox(*this, palette().color(QPalette::WindowText), 0.06, 10);
    }
};

} // namespace

MilestonesView::MilestonesView(AppModel &model, Collection collection, QWidget *parent)
    : QDialog(parent)
    , m_model(&model)
    , m_collection(std::move(collection))
    , m_cards(new QWidget)
    , m_cardLayout(new QVBoxLayout(m_cards))
    , m_filter(new QLineEdit(this))
    , m_matches(new QListWidget(this))
    , m_done(new QPushButton(QStringLiteral("Done"), this)) {
    ui::focusReturn(*this);
    setWindowTitle(QStringLiteral("Milestones"));
    // Its one field is a filter: nothing here is a draft.
    SheetDrafts::keepsNothing(*this);
    SheetDrafts::neverKeep(*m_filter);
    resize(780, 580);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(16);

    auto *header = new QHBoxLayout;
    // A long collection name ends in "…" before the Done button rather than widening the window.
    auto *title = new ui::ElidedLabel(joinedParts({m_collection.name, QStringLiteral("Milestones")}), this);
    title->setObjectName(QStringLiteral("milestonesTitle"));
    QFont titleFont = ui::font(ui::TextStyle::Title2, title->font());
    titleFont.setBold(true);
    title->setFont(titleFont);
    header->addWidget(title, 1);
    header->addStretch(1);
    header->addWidget(m_done);
    // Otherwise Return typed in the filter could press Done and close the whole sheet.
    m_done->setAutoDefault(false);
    connect(m_done, &QPushButton::clicked, this, &QDialog::accept);
    layout->addLayout(header);

    layout->addWidget(secondaryLabel(
        QStringLiteral("Plan across months with targets on any level of the outline. Progress counts task "
                       "boundaries once; nested milestone totals overlap and should not be added together."),
        this, false));

    m_cardLayout->setContentsMargins(0, 0, 8, 0);
    m_cardLayout->setSpacing(18);
    // This stretch stays the last item for good and pushes the cards to the top. rebuild() inserts
    // before it and stops clearing when it alone is left.
    m_cardLayout->addStretch(1);
    auto *scroll = new QScrollArea(this);
    scroll->setAccessibleName(QStringLiteral("Milestones"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The scroll area takes ownership of m_cards, which was created without a parent.
    scroll->setWidget(m_cards);
    layout->addWidget(scroll, 1);
    // The field and the list below were made before Done and the cards: Tab reads from the top.
    ui::tabBefore(*m_done, *m_filter);
    ui::tabBefore(*scroll, *m_filter);

    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    layout->addWidget(line);

    m_filter->setObjectName(QStringLiteral("milestoneFilter"));
    m_filter->setPlaceholderText(QStringLiteral("Find an entry to plan\u2026"));
    m_filter->setAccessibleName(QStringLiteral("Find an entry to plan"));
    m_filter->setClearButtonEnabled(true);
    layout->addWidget(m_filter);

    m_matches->setObjectName(QStringLiteral("milestoneMatches"));
    m_matches->setAccessibleName(QStringLiteral("Entries to plan"));
    m_matches->setFixedHeight(110);
    m_matches->setFrameShape(QFrame::NoFrame);
    m_matches->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_matches->setVisible(false);
    layout->addWidget(m_matches);
    // Activation covers the keyboard and clicking covers the mouse. Where one click sends both
    // signals, the second call to edit() returns at once because the sheet is already open.
    connect(m_matches, &QListWidget::itemActivated, this,
            [this](QListWidgetItem *item) { edit(item->data(entryIDRole).toString()); });
    connect(m_matches, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *item) { edit(item->data(entryIDRole).toString()); });
    connect(m_filter, &QLineEdit::textChanged, this, &MilestonesView::refilter);

    layout->addWidget(secondaryLabel(
        QStringLiteral(
            "The Roadmap\u2019s Dates view forecasts task starts from the daily allowance. It does "
            "not estimate finish dates; milestones remain targets until effort and capacity "
            "estimates are available."),
        this, true));

    connect(&model, &AppModel::snapshotChanged, this, &MilestonesView::rebuild);
    // The signal reports only later changes, so the first filling is done here.
    rebuild();
}

// Runs at each snapshot change. The entry list and the search results are always renewed; the
// cards are replaced only when the signature differs.
void MilestonesView::rebuild() {
    if (!m_model)
        return;
    const Snapshot &snapshot = m_model->snapshot();
    // Renewed even if the cards stay as they are: edit() hands out entries from this list, and the
    // planning sheet sends the revision found in them.
    m_entries = MilestoneProgress::plannable(snapshot.entries, m_collection.id);
    const QList<Entry> milestones = MilestoneProgress::milestones(m_entries);

    // The cards are few, but a refresh arrives every 30 seconds: they are rebuilt only when what they
    // show changed.
    QList<MilestoneProgress> progress;
    QCryptographicHash hash(QCryptographicHash::Sha1);
    for (const Entry &milestone : milestones) {
        const MilestoneProgress counts(milestone, m_entries, snapshot.runs);
        progress.append(counts);
        // The null character keeps neighboring fields apart, so "ab" and "c" do not hash like "a"
        // and "bc". Anything more that a card comes to show has to join this list, or the card
        // would keep its old value.
        hash.addData(QStringList{milestone.id, milestone.title, milestone.targetDate.value_or(QString()),
                                 counts.summary(), QString::number(counts.uncoveredLeaves)}
                         .join(QChar(0))
                         .toUtf8());
    }
    // The 20 bytes of SHA-1 are followed by the count as text, so three milestones give 21 bytes
    // ending in "3". With none the signature still ends in "0" and differs from the empty
    // m_signature at the start, so the first call always fills the area.
    const QByteArray signature = hash.result() + QByteArray::number(milestones.size());
    if (signature != m_signature) {
        m_signature = signature;
        // takeAt() only detaches an item, so the widget and then its layout item are deleted by
        // hand. Three cards and the stretch make four items: three rounds, and the stretch
        // remains.
        while (m_cardLayout->count() > 1) {
            QLayoutItem *item = m_cardLayout->takeAt(0);
            delete item->widget();
            delete item;
        }
        if (milestones.isEmpty()) {
            auto *none =
                secondaryLabel(QStringLiteral("No milestones yet. Choose an outline entry below to add one."),
                               m_cards, false);
            none->setObjectName(QStringLiteral("noMilestones"));
            m_cardLayout->insertWidget(0, none);
        }
        for (qsizetype i = 0; i < milestones.size(); ++i)
            m_cardLayout->insertWidget(int(i), card(milestones[i], m_entries));
        // New widgets join the end of the tab chain, so fresh cards have to be moved ahead of the
        // filter again.
        ui::tabBefore(*m_cards, *m_filter);
    }
    // Outside the signature check, because an entry that is no milestone can change the results
    // without changing a card.
    refilter();
}

// Builds one card as a child of m_cards, working out the progress from the current snapshot. It
// uses m_model unchecked, so the caller has to make sure the model exists, as rebuild() does.
QWidget *MilestonesView::card(const Entry &milestone, const QList<Entry> &entries) {
    const MilestoneProgress counts(milestone, entries, m_model->snapshot().runs);
    auto *frame = new CardFrame(m_cards);
    frame->setObjectName(QStringLiteral("milestoneCard"));
    frame->setProperty("entryID", milestone.id);
    auto *layout = new QVBoxLayout(frame);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(8);

    auto *top = new QHBoxLayout;
    auto *flag = new QLabel(frame);
    flag->setPixmap(Icons::icon(QStringLiteral("flag")).pixmap(16, 16));
    top->addWidget(flag);
    // A long title wraps in the card, beside the date and Edit, rather than pushing them past its edge.
    QLabel *title = ui::plainLabel(milestone.title, frame);
    title->setObjectName(QStringLiteral("milestoneTitle"));
    title->setFont(ui::font(ui::TextStyle::Headline, title->font()));
    top->addWidget(title, 1);
    auto *target = new QLabel(milestone.targetDate.value_or(QStringLiteral("No target date")), frame);
    target->setObjectName(QStringLiteral("milestoneTarget"));
    target->setTextFormat(Qt::PlainText);
    QFont digits = target->font();
    digits.setStyleHint(QFont::Monospace);
    digits.setFamily(QStringLiteral("monospace"));
    target->setFont(digits);
    top->addWidget(target, 0, Qt::AlignTop);
    auto *editButton = new QPushButton(QStringLiteral("Edit"), frame);
    editButton->setAutoDefault(false);
    // Copied for the button's handler, which runs long after the reference to the milestone has
    // ended.
    const QString id = milestone.id;
    connect(editButton, &QPushButton::clicked, this, [this, id] { edit(id); });
    top->addWidget(editButton, 0, Qt::AlignTop);
    layout->addLayout(top);

    // A QProgressBar with the range 0 to 0 shows a busy animation, so a milestone without tasks
    // gets no bar. With 3 of 8 tasks completed the range is 0 to 8 and the value 3.
    if (counts.taskTotal() >= 1) {
        auto *bar = new QProgressBar(frame);
        bar->setObjectName(QStringLiteral("milestoneProgress"));
        bar->setRange(0, int(counts.taskTotal()));
        bar->setValue(int(counts.completed));
        bar->setTextVisible(false);
        bar->setFixedHeight(6);
        layout->addWidget(bar);
    }
    auto *summary = secondaryLabel(counts.summary(), frame, true);
    summary->setObjectName(QStringLiteral("milestoneSummary"));
    layout->addWidget(summary);
    if (counts.uncoveredLeaves >= 1) {
        auto *uncovered = new QLabel(QString::number(counts.uncoveredLeaves) +
                                         QStringLiteral(" leaf entries are not covered by a task."),
                                     frame);
        uncovered->setObjectName(QStringLiteral("milestoneUncovered"));
        uncovered->setFont(ui::font(ui::TextStyle::Caption, uncovered->font()));
        QPalette palette = uncovered->palette();
        palette.setColor(QPalette::WindowText, ui::attentionColor());
        uncovered->setPalette(palette);
        layout->addWidget(uncovered);
    }
    return frame;
}

// Fills the results with entries whose title contains the text in either case, in the order of
// m_entries. An empty filter hides the list instead of offering everything.
void MilestonesView::refilter() {
    const QString filter = m_filter->text();
    m_matches->setVisible(!filter.isEmpty());
    // This deletes the items, and it happens on every snapshot change too, so a pointer to an item
    // must not be kept between calls.
    m_matches->clear();
    if (filter.isEmpty())
        return;
    int count = 0;
    for (const Entry &entry : std::as_const(m_entries)) {
        if (!entry.title.contains(filter, Qt::CaseInsensitive))
            continue;
        // Constructing the item with the list as its parent also appends it.
        auto *item = new QListWidgetItem(entry.title, m_matches);
        item->setData(entryIDRole, entry.id);
        // Counted after the item is added: the 30th match is kept and the loop ends before a 31st
        // is looked for.
        if (++count == maximumMatches)
            break;
    }
}

// Null when no sheet is open, since the guarded pointer clears itself when the sheet is deleted.
EntryPlanningView *MilestonesView::planningSheet() const {
    return m_planning;
}

// Children are found in the order they were created. That is the order on screen, because
// rebuild() always makes the whole set anew from first to last.
QStringList MilestonesView::cardTitles() const {
    QStringList titles;
    for (const QLabel *label : m_cards->findChildren<QLabel *>(QStringLiteral("milestoneTitle")))
        titles.append(label->text());
    return titles;
}

// Does nothing while a planning sheet is open, or when the id is no longer among the collection's
// entries.
void MilestonesView::edit(const QString &entryID) {
    if (!m_model || m_planning)
        return;
    for (const Entry &entry : std::as_const(m_entries)) {
        if (entry.id != entryID)
            continue;
        // The sheet gets its own copy of the entry, so it does not matter that a rebuild replaces
        // m_entries meanwhile. Passing false leaves the milestone switch at what the entry already
        // is.
        m_planning = new EntryPlanningView(*m_model, entry, false, this);
        // Deleting the sheet on close is what empties m_planning; if it were merely hidden, the
        // check at the top would turn away every later edit.
        m_planning->setAttribute(Qt::WA_DeleteOnClose);
        m_planning->setWindowModality(Qt::WindowModal);
        // open() returns at once, so snapshots keep arriving and the cards may be rebuilt behind
        // the sheet.
        m_planning->open();
        return;
    }
}

} // namespace kelm
