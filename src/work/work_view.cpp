/*
 * Runs the Work screen: it turns the model's snapshot, the search text and the stored filters into
 * one of four pages, namely loading, empty, list or board. Changes of snapshot, search, filter or
 * layout all end in rebuild(), which lists the work afresh and picks the page; the filter and
 * layout setters first store their value and bring the controls in line through
 * applyPreferences(). List and board hand their clicks to the same openEntry(), openDetails() and
 * showMenu(), each working on a WorkListRow. The catalog behind the listing is kept between
 * rebuilds and dropped when the snapshot changes.
 */
#include "work/work_view.h"

#include "model/text_parts.h"
#include "model/work_search.h"
#include "model/work_sections.h"
#include "platform/defaults.h"
#include "state/app_model.h"
#include "ui/focus/tab_order.h"
#include "ui/lists/scroll_anchor.h"
#include "ui/sheets/stacked_page.h"
#include "ui/text/elided_label.h"
#include "ui/text/ui_style.h"
#include "ui/widgets/empty_state.h"
#include "ui/widgets/project_group_surface.h"
#include "ui/widgets/work_symbols.h"
#include "work/compact_work_entry.h"
#include "work/grouped_work_sections.h"
#include "work/work_board.h"
#include "work/work_legend.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QShortcut>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace kelm {

namespace {

constexpr int kSearchMinimumWidth = 180;
constexpr int kControlsSpacing = 18;
constexpr int kHeaderPadding = 20;

// The alpha, from 0 to 1, replaces the role colour's own instead of multiplying it.
QColor tone(const QPalette &palette, QPalette::ColorRole role, qreal alpha) {
    QColor colour = palette.color(role);
    colour.setAlphaF(float(alpha));
    return colour;
}

// The search field's frame: the text background in a rounded, outlined rectangle.
class SearchFrame : public QWidget {
public:
    explicit SearchFrame(QWidget *parent)
        : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // Inset by half a pixel so that the 1-pixel outline is drawn whole inside the widget.
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        painter.fillPath(path, palette().color(QPalette::Base));
        painter.setPen(QPen(tone(palette(), QPalette::Text, 0.18), 1));
        painter.drawPath(path);
    }
};

// A one-point line across the screen.
class Divider : public QWidget {
public:
    explicit Divider(QWidget *parent)
        : QWidget(parent) {
        setFixedHeight(1);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter(this).fillRect(rect(), tone(palette(), QPalette::WindowText, 0.12));
    }
};

// Sizes are given relative to a 13-point body and scaled to the font's real size: 25 on a 10-point
// font gives 10 * 25 / 13, about 19.2. A font set in pixels reports a point size of -1, and 10 is
// used for it.
QFont withPoints(QFont font, qreal points, QFont::Weight weight = QFont::Normal) {
    const qreal body = font.pointSizeF() > 0 ? font.pointSizeF() : 10.0;
    font.setPointSizeF(body * points / 13.0);
    font.setWeight(weight);
    return font;
}

} // namespace

// Collection and project narrow the screen when given; with neither it covers all work. The
// widgets are built first, because applyPreferences() and rebuild() at the end use the header's
// controls and every page of the stack.
WorkView::WorkView(AppModel &model, std::optional<Collection> collection, std::optional<Project> project,
                   bool compact, QWidget *parent, URLOpener openURL)
    : QWidget(parent)
    , m_model(&model)
    , m_collection(std::move(collection))
    , m_project(std::move(project))
    , m_compact(compact)
    , m_openURL(openURL ? std::move(openURL)
                        : URLOpener([](const QUrl &url) { QDesktopServices::openUrl(url); })) {
    setObjectName(QStringLiteral("workView"));
    Defaults &defaults = model.defaults();
    // With nothing stored, the filters are off and the layout is the list.
    m_needsAttention = defaults.boolean(QString::fromLatin1(needsAttentionKey)).value_or(false);
    m_showCompleted = defaults.boolean(QString::fromLatin1(includeCompletedKey)).value_or(false);
    m_showCancelled = defaults.boolean(QString::fromLatin1(includeCancelledKey)).value_or(false);
    m_layout = defaults.string(QString::fromLatin1(layoutKey)).value_or(QStringLiteral("list"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *header = new QWidget(this);
    buildHeader(header);
    layout->addWidget(header);
    layout->addWidget(new Divider(this));

    m_stack = new QStackedWidget(this);
    layout->addWidget(m_stack, 1);

    m_loading = new QWidget(m_stack);
    auto *loadingLayout = new QVBoxLayout(m_loading);
    loadingLayout->setSpacing(12);
    loadingLayout->addStretch(1);
    auto *bar = new QProgressBar(m_loading);
    // An equal minimum and maximum make the bar run without showing a share done.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedSize(160, 6);
    loadingLayout->addWidget(bar, 0, Qt::AlignHCenter);
    auto *loadingText = new QLabel(QStringLiteral("Loading work\u2026"), m_loading);
    loadingText->setObjectName(QStringLiteral("progressText"));
    ui::makeSecondary(loadingText);
    loadingLayout->addWidget(loadingText, 0, Qt::AlignHCenter);
    loadingLayout->addStretch(1);
    m_stack->addWidget(m_loading);

    m_list = new QListView(m_stack);
    m_list->setObjectName(QStringLiteral("workList"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setResizeMode(QListView::Adjust);
    m_list->setMouseTracking(true);
    m_list->viewport()->setAttribute(Qt::WA_Hover);
    // Needed for customContextMenuRequested to be emitted at all.
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_listModel = new WorkListModel(m_list);
    m_list->setModel(m_listModel);
    // A scattered change comes as a reset: the rows are found again by key.
    ui::keepRowsStill(*m_list, WorkListModel::KeyRole);
    m_delegate = new CompactWorkEntry(m_list);
    m_list->setItemDelegate(m_delegate);
    m_stack->addWidget(m_list);
    connect(m_delegate, &CompactWorkEntry::openRequested, this,
            [this](const QModelIndex &index) { openEntry(m_listModel->row(index.row())); });
    connect(m_delegate, &CompactWorkEntry::detailsRequested, this,
            [this](const QModelIndex &index) { openDetails(m_listModel->row(index.row())); });
    connect(m_delegate, &CompactWorkEntry::toggleRequested, this, [this](const QModelIndex &index) {
        const WorkListRow &row = m_listModel->row(index.row());
        if (!m_model || row.kind != WorkListRow::Kind::GroupHeader)
            return;
        // The collapsed state lives in Defaults, not in the row: the opposite value is written
        // there, and rebuild() passes the same Defaults to GroupedWorkSections::rows(). Do not use
        // the row after rebuild(), which replaces the model's rows.
        const QString key = ProjectGroupSurface::collapsedKey(
            QString::fromLatin1(GroupedWorkSections::surface), row.bucketID);
        m_model->defaults().setValue(key, !row.collapsed);
        rebuild();
    });
    connect(m_list, &QListView::activated, this, [this](const QModelIndex &index) {
        const WorkListRow &row = m_listModel->row(index.row());
        // Rows that carry neither a run nor a queued item, such as the header above the queued
        // items, do not respond.
        if (row.run || row.queued)
            openEntry(row);
    });
    connect(m_list, &QListView::customContextMenuRequested, this, [this](const QPoint &position) {
        // For a scroll area the position comes in viewport coordinates, which suits indexAt() and
        // is why the viewport does the mapping to the screen.
        const QModelIndex index = m_list->indexAt(position);
        if (index.isValid())
            showMenu(m_listModel->row(index.row()), m_list->viewport()->mapToGlobal(position));
    });

    m_board = new WorkBoard(m_stack);
    m_stack->addWidget(m_board);
    connect(m_board, &WorkBoard::openRequested, this, &WorkView::openEntry);
    connect(m_board, &WorkBoard::detailsRequested, this, &WorkView::openDetails);
    connect(m_board, &WorkBoard::menuRequested, this, &WorkView::showMenu);

    m_emptyHolder = new QWidget(m_stack);
    // showEmpty() adds its widget through this layout, so it must exist before the first
    // rebuild().
    auto *emptyLayout = new QVBoxLayout(m_emptyHolder);
    emptyLayout->setContentsMargins(0, 0, 0, 0);
    m_stack->addWidget(m_emptyHolder);

    auto *footer = new QWidget(this);
    // Kept so that showEmpty() can put its later-made button ahead of the footer in the tab order.
    m_footer = footer;
    auto *footerLayout = new QHBoxLayout(footer);
    footerLayout->setContentsMargins(20, 10, 20, 10);
    footerLayout->setSpacing(6);
    auto *note = new QLabel(QStringLiteral("Progress reflects reports and recorded owner actions."), footer);
    note->setFont(ui::font(ui::TextStyle::Caption, note->font()));
    ui::makeSecondary(note);
    footerLayout->addWidget(note);
    footerLayout->addStretch(1);
    auto *legend = new WorkLegend(footer);
    legend->setFont(ui::font(ui::TextStyle::Caption, legend->font()));
    footerLayout->addWidget(legend);
    layout->addWidget(footer);

    auto *find = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), this);
    // The shortcut works only while the focus is on this screen or a widget inside it, leaving
    // Ctrl+F free for others elsewhere.
    find->setContext(Qt::WidgetWithChildrenShortcut);
    connect(find, &QShortcut::activated, this, [this] {
        m_search->setFocus(Qt::ShortcutFocusReason);
        m_search->selectAll();
    });

    connect(&model, &AppModel::snapshotChanged, this, &WorkView::snapshotChanged);
    // Goes straight to rebuild() and keeps the catalog: only the loaded state has changed, and
    // that decides between the loading and empty pages.
    connect(&model, &AppModel::workLoadedChanged, this, &WorkView::rebuild);
    applyPreferences();
    rebuild();
}

WorkView::~WorkView() = default;

void WorkView::buildHeader(QWidget *header) {
    auto *layout = new QVBoxLayout(header);
    layout->setContentsMargins(kHeaderPadding, kHeaderPadding, kHeaderPadding, kHeaderPadding);
    layout->setSpacing(14);

    auto *titleBlock = new QVBoxLayout;
    titleBlock->setSpacing(4);
    // A long project or collection name ends in "…" rather than widening the screen.
    m_title = new ui::ElidedLabel({}, header);
    m_title->setObjectName(QStringLiteral("workTitle"));
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(withPoints(m_title->font(), 25, QFont::DemiBold));
    titleBlock->addWidget(m_title);
    m_subtitle = new QLabel(QStringLiteral("All collections"), header);
    m_subtitle->setObjectName(QStringLiteral("workSubtitle"));
    m_subtitle->setFont(ui::font(ui::TextStyle::Callout, m_subtitle->font()));
    ui::makeSecondary(m_subtitle);
    // Shown for a project without a collection, where the work of all its collections is listed.
    // Neither value changes after construction in this code, so it is set once.
    m_subtitle->setVisible(m_project.has_value() && !m_collection);
    titleBlock->addWidget(m_subtitle);
    layout->addLayout(titleBlock);

    m_searchBox = new SearchFrame(header);
    m_searchBox->setMinimumWidth(kSearchMinimumWidth);
    auto *searchLayout = new QHBoxLayout(m_searchBox);
    searchLayout->setContentsMargins(9, 6, 9, 6);
    searchLayout->setSpacing(7);
    auto *magnifier = new QLabel(m_searchBox);
    magnifier->setPixmap(WorkSymbols::icon(QStringLiteral("magnifyingglass")).pixmap(14, 14));
    searchLayout->addWidget(magnifier);
    m_search = new QLineEdit(m_searchBox);
    m_search->setObjectName(QStringLiteral("workSearch"));
    m_search->setFrame(false);
    m_search->setPlaceholderText(QStringLiteral("Search work\u2026"));
    m_search->setAccessibleName(QStringLiteral("Search work"));
    // A see-through base lets the background that SearchFrame paints show behind the text.
    QPalette searchPalette = m_search->palette();
    searchPalette.setColor(QPalette::Base, Qt::transparent);
    m_search->setPalette(searchPalette);
    searchLayout->addWidget(m_search, 1);
    m_clearSearch = new QToolButton(m_searchBox);
    m_clearSearch->setObjectName(QStringLiteral("workClearSearch"));
    m_clearSearch->setIcon(WorkSymbols::icon(QStringLiteral("xmark.circle.fill")));
    m_clearSearch->setIconSize(QSize(13, 13));
    // No taller than the text, so that the field keeps its height when the button shows.
    m_clearSearch->setFixedSize(16, 16);
    m_clearSearch->setAutoRaise(true);
    m_clearSearch->setToolTip(QStringLiteral("Clear search"));
    m_clearSearch->setAccessibleName(QStringLiteral("Clear search"));
    m_clearSearch->setCursor(Qt::ArrowCursor);
    m_clearSearch->hide();
    searchLayout->addWidget(m_clearSearch);
    // textChanged also follows changes made by code, so setSearch() and the clear button rebuild
    // through here without a call of their own.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_clearSearch->setVisible(!text.isEmpty());
        rebuild();
    });
    connect(m_clearSearch, &QToolButton::clicked, this, [this] { m_search->clear(); });

    m_filters = buildFilters(header);
    // Starts side by side; arrangeControls() compares against this direction and turns it once the
    // width is too small.
    m_controls = new QBoxLayout(QBoxLayout::LeftToRight);
    m_controls->setSpacing(kControlsSpacing);
    m_controls->addWidget(m_searchBox, 1);
    m_controls->addWidget(m_filters, 0);
    layout->addLayout(m_controls);
}

// Builds the layout switch, the attention box and the status menu without their states:
// applyPreferences() sets the checks and the menu's label afterwards.
QWidget *WorkView::buildFilters(QWidget *parent) {
    auto *filters = new QWidget(parent);
    auto *layout = new QHBoxLayout(filters);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    const QFont caption = ui::font(ui::TextStyle::Caption, filters->font());

    auto *segments = new QWidget(filters);
    segments->setAccessibleName(QStringLiteral("Layout"));
    segments->setFixedWidth(130);
    auto *segmentLayout = new QHBoxLayout(segments);
    segmentLayout->setContentsMargins(0, 0, 0, 0);
    segmentLayout->setSpacing(0);
    auto *group = new QButtonGroup(segments);
    // Checking one segment unchecks the other, so the two cannot both appear chosen.
    group->setExclusive(true);
    const auto segment = [&](const QString &title, const QString &name) {
        auto *button = new QToolButton(segments);
        button->setObjectName(name);
        button->setText(title);
        button->setCheckable(true);
        button->setFont(caption);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        group->addButton(button);
        segmentLayout->addWidget(button);
        return button;
    };
    m_listButton = segment(QStringLiteral("List"), QStringLiteral("workLayoutList"));
    m_boardButton = segment(QStringLiteral("Board"), QStringLiteral("workLayoutBoard"));
    connect(m_listButton, &QToolButton::clicked, this, [this] { setWorkLayout(QStringLiteral("list")); });
    connect(m_boardButton, &QToolButton::clicked, this, [this] { setWorkLayout(QStringLiteral("board")); });
    layout->addWidget(segments);

    m_attentionBox = new QCheckBox(QStringLiteral("Needs attention"), filters);
    m_attentionBox->setObjectName(QStringLiteral("workNeedsAttention"));
    m_attentionBox->setFont(caption);
    // Listens to clicked, not toggled, so that setChecked() in applyPreferences() does not call
    // the setter again.
    connect(m_attentionBox, &QCheckBox::clicked, this, &WorkView::setNeedsAttention);
    layout->addWidget(m_attentionBox);

    m_statusMenu = new QPushButton(filters);
    m_statusMenu->setObjectName(QStringLiteral("workStatusFilter"));
    m_statusMenu->setAccessibleName(QStringLiteral("Work status filter"));
    m_statusMenu->setFont(caption);
    auto *menu = new QMenu(m_statusMenu);
    m_completedAction = menu->addAction(QStringLiteral("Include completed"));
    m_completedAction->setCheckable(true);
    m_cancelledAction = menu->addAction(QStringLiteral("Include cancelled"));
    m_cancelledAction->setCheckable(true);
    // triggered likewise comes from the user's choice and not from setChecked().
    connect(m_completedAction, &QAction::triggered, this, &WorkView::setShowCompleted);
    connect(m_cancelledAction, &QAction::triggered, this, &WorkView::setShowCancelled);
    m_statusMenu->setMenu(menu);
    layout->addWidget(m_statusMenu);
    return filters;
}

// An item must pass every condition that is set: collection, project, attention, then the search.
// A snapshot without a queued list gives an empty result, the same as an empty list. The completed
// and cancelled filters play no part here.
QList<QueuedWorkItem> WorkView::visibleQueued(const std::optional<QList<QueuedWorkItem>> &queued,
                                              const std::optional<QString> &collectionID,
                                              const std::optional<QString> &projectID, bool needsAttention,
                                              const QString &search) {
    QList<QueuedWorkItem> visible;
    if (!queued)
        return visible;
    // Built once before the loop, since the same search is matched against every item.
    const WorkSearch words(search);
    for (const QueuedWorkItem &item : *queued) {
        if (collectionID && item.collectionId != *collectionID)
            continue;
        if (projectID && item.projectId != *projectID)
            continue;
        if (needsAttention && item.state != QLatin1String("attention"))
            continue;
        if (item.matches(words))
            visible.append(item);
    }
    return visible;
}

// The collection takes precedence when both it and a project are set. Without a match in the
// snapshot, the name given at construction is used, so the title does not go blank when the item
// disappears.
QString WorkView::scopeName() const {
    if (!m_model)
        return {};
    const Snapshot &snapshot = m_model->snapshot();
    // Names as the latest snapshot has them: the screen outlives a rename.
    if (m_collection) {
        // Two lists are searched in turn, and the first one holding the id supplies the name.
        for (const QList<Collection> *list : {&snapshot.collections, &snapshot.work.collections}) {
            for (const Collection &collection : *list) {
                if (collection.id == m_collection->id)
                    return collection.name;
            }
        }
        return m_collection->name;
    }
    if (m_project) {
        for (const Project &project : snapshot.projects) {
            if (project.id == m_project->id)
                return project.name;
        }
        return m_project->name;
    }
    return QStringLiteral("All projects");
}

QString WorkView::title() const {
    return m_title->text();
}

QString WorkView::statusLabel() const {
    return m_statusMenu->text();
}

void WorkView::updateTitle() {
    m_title->setText(joinedParts({QStringLiteral("Work"), scopeName()}));
}

// Brings the controls in line with the members and does nothing else. It calls no setter, because
// the controls are wired to signals that only the user's actions emit. A stored layout other than
// "board" counts as the list, as it does in rebuild().
void WorkView::applyPreferences() {
    const bool board = m_layout == QLatin1String("board");
    m_listButton->setChecked(!board);
    m_boardButton->setChecked(board);
    m_attentionBox->setChecked(m_needsAttention);
    m_completedAction->setChecked(m_showCompleted);
    m_cancelledAction->setChecked(m_showCancelled);
    m_statusMenu->setText(workStatusLabel(m_showCompleted, m_showCancelled));
}

// The rebuild follows from textChanged; setting the text already there emits nothing and rebuilds
// nothing.
void WorkView::setSearch(const QString &text) {
    m_search->setText(text);
}

// The member is set first, since applyPreferences() and rebuild() both read it. The value is also
// stored, so a later Work screen reading the same Defaults starts with it.
void WorkView::setNeedsAttention(bool on) {
    m_needsAttention = on;
    if (m_model)
        m_model->defaults().setValue(QString::fromLatin1(needsAttentionKey), on);
    applyPreferences();
    rebuild();
}

void WorkView::setShowCompleted(bool on) {
    m_showCompleted = on;
    if (m_model)
        m_model->defaults().setValue(QString::fromLatin1(includeCompletedKey), on);
    applyPreferences();
    rebuild();
}

void WorkView::setShowCancelled(bool on) {
    m_showCancelled = on;
    if (m_model)
        m_model->defaults().setValue(QString::fromLatin1(includeCancelledKey), on);
    applyPreferences();
    rebuild();
}

void WorkView::setWorkLayout(const QString &layout) {
    m_layout = layout;
    if (m_model)
        m_model->defaults().setValue(QString::fromLatin1(layoutKey), layout);
    applyPreferences();
    rebuild();
}

// Empties the search and the attention filter; the completed and cancelled choices stay as they
// are.
void WorkView::clearFilters() {
    // With the field's signals held back, the page is rebuilt once instead of twice. The
    // textChanged handler does not run either, which is why the clear button is hidden by hand.
    const QSignalBlocker blocker(m_search);
    m_search->clear();
    m_clearSearch->hide();
    setNeedsAttention(false); // rebuilds
}

void WorkView::snapshotChanged() {
    // The catalog was built from the previous snapshot's work and projects; kept any longer, it
    // would go on listing old runs.
    m_catalog.reset();
    rebuild();
}

// The one path from state to page. Runs come from the catalog and queued items from the snapshot,
// both under the same collection, project, attention and search filters.
void WorkView::rebuild() {
    if (!m_model)
        return;
    const Snapshot &snapshot = m_model->snapshot();
    // Built on first need and then reused, so typing in the search or switching a filter does not
    // build it again.
    if (!m_catalog)
        m_catalog.emplace(snapshot.work, snapshot.projects);
    const QString search = m_search->text();
    WorkFilter filter;
    if (m_collection)
        filter.collectionID = m_collection->id;
    if (m_project)
        filter.projectID = m_project->id;
    filter.query = search;
    filter.needsAttention = m_needsAttention;
    filter.includeCompleted = m_showCompleted;
    filter.includeCancelled = m_showCancelled;
    const WorkCatalog::Listing listing = m_catalog->listSections(filter, currentTime());
    const QList<std::shared_ptr<const WorkItem>> &runs = listing.items;
    const QList<QueuedWorkItem> queued =
        visibleQueued(snapshot.work.queued, filter.collectionID, filter.projectID, m_needsAttention, search);
    updateTitle();

    // Work already at hand is shown even before loading has finished: one queued item is enough
    // for the list. With nothing to show, the page is loading until workLoaded() is true, and
    // empty from then on.
    const bool anything = !runs.isEmpty() || !queued.isEmpty();
    if (!m_model->workLoaded() && !anything)
        m_content = Content::Loading;
    else if (!anything)
        m_content = Content::Empty;
    else
        m_content = m_layout == QLatin1String("board") ? Content::Board : Content::List;

    switch (m_content) {
    case Content::Loading:
        ui::showPage(*m_stack, *m_loading);
        break;
    case Content::Empty:
        // The page is filled before it is brought to the front.
        showEmpty();
        ui::showPage(*m_stack, *m_emptyHolder);
        break;
    case Content::Board:
        m_board->setWork(runs, queued, m_showCompleted, m_showCancelled, !m_project && !m_collection);
        ui::showPage(*m_stack, *m_board);
        break;
    case Content::List: {
        QList<WorkListRow> rows;
        // Queued items come ahead of the runs, under a header that appears only when there are
        // any.
        if (!queued.isEmpty()) {
            WorkListRow header;
            header.kind = WorkListRow::Kind::QueuedHeader;
            header.key = QStringLiteral("qh");
            rows.append(std::move(header));
            for (const QueuedWorkItem &item : queued) {
                WorkListRow row;
                row.kind = WorkListRow::Kind::Queued;
                // Keys must be unique across the list, because rows are found again by them after
                // a reset. The prefixes keep a queued item and a run with the same id apart: id 7
                // gives "q:7" and "r:7".
                row.key = QStringLiteral("q:") + item.id;
                // The row shares ownership of its own copy, since the local list ends with this
                // call while the model keeps the row.
                row.queued = std::make_shared<const QueuedWorkItem>(item);
                rows.append(std::move(row));
            }
        }
        // Inside one collection the runs form a flat list in the catalog's order; elsewhere
        // GroupedWorkSections makes the rows from the listing's sections.
        if (m_collection) {
            for (const std::shared_ptr<const WorkItem> &item : runs) {
                WorkListRow row;
                row.kind = WorkListRow::Kind::Run;
                row.key = QStringLiteral("r:") + item->id();
                row.run = item;
                rows.append(std::move(row));
            }
        } else {
            rows.append(GroupedWorkSections::rows(runs, listing.sections, !m_project, m_compact,
                                                  snapshot.projects, snapshot.projectGroups,
                                                  m_model->defaults()));
        }
        m_listModel->setRows(std::move(rows));
        ui::showPage(*m_stack, *m_list);
        break;
    }
    }
}

void WorkView::showEmpty() {
    const WorkEmptyStateContent content =
        workEmptyState(m_search->text(), m_needsAttention, m_showCompleted, m_showCancelled);
    // The same wording keeps the same widget. Typing another letter into a search that finds
    // nothing changes no text, so the button is not replaced at every key.
    if (m_empty && m_emptyShown == content)
        return;
    // Deleted later and not at once, because this can run inside the click of the very button
    // being replaced: "Clear filters" leads through clearFilters() and rebuild() back to here.
    if (m_empty)
        m_empty->deleteLater();
    auto *action = new QPushButton(content.action);
    action->setObjectName(QStringLiteral("workEmptyAction"));
    // The button's text decides its handler: this one clears the filters, the other asks the model
    // to show the connections.
    if (content.action == QLatin1String("Clear filters")) {
        connect(action, &QPushButton::clicked, this, &WorkView::clearFilters);
    } else {
        connect(action, &QPushButton::clicked, this, [this] {
            if (m_model)
                m_model->setShowingConnections(true);
        });
    }
    m_empty = new EmptyState(content.symbol, content.title, content.message, action, m_emptyHolder);
    m_emptyHolder->layout()->addWidget(m_empty);
    // Made after the footer below it: Tab reads it before the footer's key.
    if (m_footer)
        ui::tabBefore(*m_empty, *m_footer);
    // Remembered for the comparison at the top of the next call.
    m_emptyShown = content;
}

// Three outcomes: without a session link the details open instead, a link of the application's own
// goes to the model, and any other goes to the opener given at construction.
void WorkView::openEntry(const WorkListRow &row) {
    const WorkEntryContent content = row.content();
    if (!content.sessionURL) {
        openDetails(row);
        return;
    }
    // The scheme as written: QUrl folds "KELM" to "kelm", and only "kelm" is the application's own.
    if (content.sessionText.startsWith(QLatin1String("kelm:"))) {
        if (m_model)
            m_model->openTeamSession(content.sessionText);
        return;
    }
    m_openURL(*content.sessionURL);
}

// A run opens in a dialog here, while a queued item is opened by the model through a link. A row
// with neither does nothing.
void WorkView::openDetails(const WorkListRow &row) {
    if (row.run) {
        open(row.run->id(), std::nullopt);
        return;
    }
    if (!row.queued || !m_model)
        return;
    const QString link = QStringLiteral("kelm://entry/") + row.queued->id;
    if (QUrl(link, QUrl::StrictMode).isValid())
        m_model->openKelmLink(link);
}

void WorkView::open(const QString &runID, const std::optional<QString> &stepID) {
    m_selectedDetail = WorkDetailSelection{runID, stepID};
    // Asking again for the run already on show brings its dialog forward instead of making a
    // second one.
    if (m_detail && m_detail->runID() == runID) {
        m_detail->raise();
        return;
    }
    if (m_detail)
        m_detail->close();
    m_detail = new RunDetail(*m_model, runID, stepID, this);
    // Blocks only this window and its parents while the dialog is up; open() returns at once, so
    // the result arrives through finished.
    m_detail->setWindowModality(Qt::WindowModal);
    connect(m_detail, &QDialog::finished, this, [this, sheet = m_detail.data()] {
        if (m_detail == sheet)
            m_selectedDetail.reset();
        // The dialog is still emitting its signal at this point, so it is deleted from the event
        // loop. The captured pointer makes each dialog remove itself, whatever m_detail holds by
        // then.
        sheet->deleteLater();
    });
    m_detail->open();
}

void WorkView::showMenu(const WorkListRow &row, const QPoint &globalPosition) {
    // Header rows have nothing to open and get no menu.
    if (!row.run && !row.queued)
        return;
    auto *menu = new QMenu(this);
    // popup() does not wait, so the menu has to outlive this call and delete itself on closing.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The actions capture the row by value: a rebuild while the menu is open may replace the
    // model's rows. The conversation entry appears only when there is a link to open.
    if (row.content().sessionURL)
        menu->addAction(QStringLiteral("Open conversation"), this, [this, row] { openEntry(row); });
    menu->addAction(QStringLiteral("Open task details"), this, [this, row] { openDetails(row); });
    menu->popup(globalPosition);
}

// The arrangement depends on the width alone, so it is checked at each change of size.
void WorkView::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    arrangeControls();
}

void WorkView::arrangeControls() {
    // Side by side when the search keeps its minimum width beside the filters, else stacked.
    const int available = width() - 2 * kHeaderPadding;
    // With filters 400 wide, 180 + 18 + 400 = 598 is needed. A screen 638 wide has 638 - 40 = 598
    // and keeps one row; at 637 the filters move below the search.
    const int needed = kSearchMinimumWidth + kControlsSpacing + m_filters->sizeHint().width();
    const auto direction = available >= needed ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    // Most resizes do not cross the limit, and they leave the layout untouched.
    if (m_controls->direction() == direction)
        return;
    m_controls->setDirection(direction);
    m_controls->setSpacing(direction == QBoxLayout::LeftToRight ? kControlsSpacing : 10);
    // When stacked, the filters sit at the left at their own width instead of being stretched
    // across the column.
    m_controls->setAlignment(m_filters,
                             direction == QBoxLayout::LeftToRight ? Qt::AlignVCenter : Qt::AlignLeft);
}

} // namespace kelm
