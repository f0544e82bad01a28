/*
 * Builds one collection's screen, either a backlog alone or a backlog beside a roadmap, and keeps
 * it in step with the app model. The constructor lays out header, banner, panes and footer,
 * connects the model's signals to the sync methods, then runs each sync method once. Edits go to
 * the model and show here after it signals; opening the inspector is handled in the view itself.
 * Planning and detail sheets follow requests held by the model, one slot for each kind, so a sheet
 * that ends must also clear its request.
 */
#include "collections/collection_view.h"

#include "collections/dates_roadmap.h"
#include "collections/entry_detail_sheet.h"
#include "collections/entry_inspector.h"
#include "collections/entry_planning_view.h"
#include "collections/milestones_view.h"
#include "collections/new_entry_sheet.h"
#include "collections/pace_controls.h"
#include "model/text_parts.h"
#include "platform/icons.h"
#include "state/app_model.h"
#include "ui/focus/scroll_focus.h"
#include "ui/keys/key_names.h"
#include "ui/sheets/sheet_owner.h"
#include "ui/sheets/stacked_page.h"
#include "ui/text/announced_label.h"
#include "ui/text/elided_label.h"
#include "ui/text/ui_style.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QShortcut>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolButton>
#include <QTransform>
#include <QVBoxLayout>

#include <functional>
#include <memory>

namespace kelm {

namespace {

// The line has no parent until a layout takes it in. QFrame draws a Plain line in its foreground
// colour, so the Mid role gives a softer rule than the text colour would.
QFrame *divider() {
    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    return line;
}

QLabel *symbolLabel(const QString &symbol, int size) {
    auto *label = new QLabel;
    label->setPixmap(Icons::icon(symbol).pixmap(size, size));
    return label;
}

// An empty symbol gives a button with text only. Auto-default is off so that taking the focus does
// not make a button the default one; makeHeader sets that for New entry alone.
QPushButton *symbolButton(const QString &title, const QString &symbol, const QString &name) {
    auto *button = symbol.isEmpty() ? new QPushButton(title) : new QPushButton(Icons::icon(symbol), title);
    button->setObjectName(name);
    button->setAutoDefault(false);
    return button;
}

// Closes an entry's sheet that is no longer asked for, leaving its request as it is.
template <typename Sheet> void closeQuietly(QPointer<Sheet> &slot, QObject *watcher) {
    // The slot must hold a sheet, which both callers test first. It is emptied before the close so
    // that the caller can fill it again at once.
    Sheet *old = slot;
    slot = nullptr;
    // Must come before close(): closing a visible dialog rejects it and emits finished. This drops
    // the finished and destroyed handlers together, so neither can run `ended` and clear a request
    // that now belongs to another sheet.
    old->disconnect(watcher);
    old->close();
}

// Opens an entry's sheet window-modal in `slot`. `ended` runs when the sheet finishes while `slot` still
// holds it, or when it goes without finishing, with the sheet over which it opened (`owner`).
template <typename Sheet>
void openEntrySheet(QWidget *view, QWidget *owner, Sheet *sheet, QPointer<Sheet> &slot,
                    const std::function<void()> &ended) {
    // Filled before open(), so a sync method that runs while the sheet is up finds it and does not
    // open a second one. The handler below keeps a reference to the slot, which therefore has to
    // live as long as the view.
    slot = sheet;
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    // Shared by both handlers. A QPointer already reads null when destroyed is emitted, so the
    // slot cannot tell there whether the sheet had finished; this flag can.
    const auto finished = std::make_shared<bool>(false);
    QObject::connect(sheet, &QDialog::finished, view, [&slot, sheet, ended, finished] {
        *finished = true;
        // A sheet that has lost its slot must not clear the request of the one that replaced it.
        if (slot == sheet)
            ended();
    });
    // A sheet opened over another sheet can be destroyed along with it without ever finishing, and
    // its request would then stay set. When the view itself is the owner there is no sheet in
    // between, so finished is enough.
    if (owner != view) {
        QObject::connect(sheet, &QObject::destroyed, view, [ended, finished] {
            if (!*finished)
                ended();
        });
    }
    // Unlike exec(), open() returns at once; the outcome arrives through the handlers above.
    sheet->open();
}

// What a pane shows over an empty outline; clicks pass through to the outline beneath.
QWidget *emptyOverlay(const QString &placement) {
    const bool backlog = placement == QLatin1String("backlog");
    auto *overlay = new QWidget;
    // makePane looks the overlay up by this name to store it in the pane, so the two strings must
    // match.
    overlay->setObjectName(QStringLiteral("emptyState"));
    overlay->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *layout = new QVBoxLayout(overlay);
    layout->setSpacing(10);
    // This stretch and the one at the end share the spare height equally and keep the symbol and
    // texts in the middle.
    layout->addStretch(1);
    auto *symbol = symbolLabel(backlog ? QStringLiteral("archivebox") : QStringLiteral("map"), 28);
    symbol->setAlignment(Qt::AlignCenter);
    layout->addWidget(symbol);
    auto *title = new QLabel(backlog ? QStringLiteral("Room for your next idea")
                                     : QStringLiteral("Plan your next task"));
    title->setObjectName(QStringLiteral("emptyTitle"));
    title->setAlignment(Qt::AlignCenter);
    title->setFont(ui::font(ui::TextStyle::Headline, title->font()));
    ui::makeSecondary(title);
    layout->addWidget(title);
    auto *line = new QLabel(backlog ? QStringLiteral("Click here to add an entry and start typing.")
                                    : QStringLiteral("Drag an entry here from the backlog."));
    line->setAlignment(Qt::AlignCenter);
    line->setFont(ui::font(ui::TextStyle::Caption, line->font()));
    ui::makeSecondary(line);
    layout->addWidget(line);
    layout->addStretch(1);
    return overlay;
}

// The outline's keys (outlineKeyCommand), named as this desktop names them.
QString footerHint(bool roadmap) {
    QStringList hint{roadmap ? QStringLiteral("Drag between panes") : QStringLiteral("Edit titles inline"),
                     ui::keyName(QKeySequence(Qt::Key_Return)) + QStringLiteral(" Next entry"),
                     ui::keyName(QKeySequence(Qt::Key_Tab)) + QStringLiteral(" Indent"),
                     ui::keyName(QKeySequence(Qt::SHIFT | Qt::Key_Tab)) + QStringLiteral(" Outdent"),
                     ui::keyName(QKeySequence(Qt::ALT | Qt::Key_Return)) + QStringLiteral(" Child")};
    if (!roadmap)
        hint.append(ui::keyName(QKeySequence(Qt::Key_Escape)) + QStringLiteral(" Cancel edit"));
    // Tab indents, so the way out of the outline is said too.
    hint.append(ui::keyName(QKeySequence(Qt::CTRL | Qt::Key_Tab)) + QStringLiteral(" Next control"));
    return joinedParts(hint);
}

} // namespace

CollectionView::CollectionView(AppModel &model, Collection collection, bool roadmap, OutlineBuilder outlines,
                               QWidget *parent)
    : QWidget(parent)
    , m_model(&model)
    , m_collection(std::move(collection))
    , m_roadmap(roadmap)
    , m_outlines(std::move(outlines)) {
    // The sections are added from top to bottom. They must all exist before the sync calls at the
    // end, which use the labels, buttons and panes made here.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(makeHeader());
    if (m_roadmap) {
        m_pace = new PaceControls(model, m_collection, this);
        auto *paceRow = new QHBoxLayout;
        paceRow->setContentsMargins(24, 0, 24, 18);
        paceRow->addWidget(m_pace);
        layout->addLayout(paceRow);
    }
    layout->addWidget(divider());
    layout->addWidget(makeBanner());

    // Made before any call to makePane, which uses the splitter as the parent of its pane.
    m_panes = new QSplitter(Qt::Horizontal, this);
    m_panes->setObjectName(QStringLiteral("collectionPanes"));
    m_panes->setChildrenCollapsible(false);
    QWidget *backlog = makePane(QStringLiteral("Backlog"), QStringLiteral("backlog"));
    // The backlog may get narrower when it shares the screen. With the inspector open the roadmap
    // screen needs at least 230 + 260 + 280 = 770 pixels plus the handles, and the plain backlog
    // screen 330 + 280 = 610.
    backlog->setMinimumWidth(m_roadmap ? 230 : 330);
    m_panes->addWidget(backlog);
    // One width for each pane, in the order the panes are added: 330, 400, 320 with a roadmap and
    // 330, 320 without. A new pane needs its own entry at the same position.
    QList<int> sizes{330};
    if (m_roadmap) {
        QWidget *roadmapPane = makePane(QStringLiteral("Roadmap"), QStringLiteral("roadmap"));
        roadmapPane->setMinimumWidth(260);
        m_panes->addWidget(roadmapPane);
        sizes.append(400);
    }
    // The inspector scrolls inside its pane rather than widening the screen past the window.
    m_inspectorPane = new QScrollArea(m_panes);
    ui::leaveFocusToControls(*m_inspectorPane);
    m_inspectorPane->setObjectName(QStringLiteral("entryInspectorPane"));
    m_inspectorPane->setFrameShape(QFrame::NoFrame);
    m_inspectorPane->setWidgetResizable(true);
    m_inspectorPane->setMinimumWidth(280);
    m_panes->addWidget(m_inspectorPane);
    // Hidden explicitly, because inspectorShown tests isHidden() and not whether the pane is on
    // the screen at the moment.
    m_inspectorPane->hide();
    sizes.append(320);
    // Extra width goes to the outlines and not to the inspector, which is the last pane. With
    // three panes the factors are 1, 1, 0; with two they are 1, 0.
    for (int i = 0; i < m_panes->count(); ++i)
        m_panes->setStretchFactor(i, i + 1 < m_panes->count() ? 1 : 0);
    m_panes->setSizes(sizes);
    layout->addWidget(m_panes, 1);
    layout->addWidget(divider());
    layout->addWidget(makeFooter());

    auto *toggle = new QShortcut(QKeySequence(QStringLiteral("Ctrl+I")), this);
    // The shortcut works only while the focus is in this view or one of its children, so it does
    // not act from elsewhere in the window.
    toggle->setContext(Qt::WidgetWithChildrenShortcut);
    connect(toggle, &QShortcut::activated, this, &CollectionView::toggleInspector);

    // The screen stays while its collection does, so a rename or any other change of the record comes here.
    connect(&model, &AppModel::projectsAndCollectionsChanged, this, &CollectionView::collectionChanged);
    connect(&model, &AppModel::outlineWriteErrorChanged, this, &CollectionView::syncBanner);
    // Counts, overlays and selection all read entries, so a new snapshot can change any of them.
    connect(&model, &AppModel::snapshotChanged, this, [this] {
        syncCounts();
        syncEmptyStates();
        syncSelection();
    });
    connect(&model, &AppModel::collectionOutlineChanged, this, [this](const QString &collectionID) {
        // Other collections' outlines are ignored. The counts are not refreshed here, since they
        // come from the snapshot and not from the outline.
        if (collectionID == m_collection.id) {
            syncEmptyStates();
            syncSelection();
        }
    });
    connect(&model, &AppModel::selectedEntryIDChanged, this, &CollectionView::syncSelection);
    connect(&model, &AppModel::planningRequestChanged, this, &CollectionView::syncPlanning);
    connect(&model, &AppModel::detailEntryIDChanged, this, &CollectionView::syncDetail);

    // The signals report only later changes, so each part is brought up to date once by hand.
    // syncMode may build the dates page here, and the last two calls open a sheet at once if the
    // model already holds a request for this collection.
    syncMode();
    syncBanner();
    syncCounts();
    syncEmptyStates();
    syncSelection();
    syncPlanning();
    syncDetail();
}

QWidget *CollectionView::makeHeader() {
    auto *header = new QWidget(this);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(24, 24, 24, 24);
    row->setSpacing(14);

    auto *titles = new QVBoxLayout;
    titles->setSpacing(4);
    // A long name ends in "…" rather than widening the screen past the window.
    m_name = new ui::ElidedLabel(m_collection.name, header);
    m_name->setObjectName(QStringLiteral("collectionName"));
    // The name is the user's own text, so it is shown literally and markup in it is not
    // interpreted.
    m_name->setTextFormat(Qt::PlainText);
    QFont nameFont = m_name->font();
    nameFont.setPointSizeF(19);
    nameFont.setWeight(QFont::DemiBold);
    m_name->setFont(nameFont);
    titles->addWidget(m_name);
    auto *subtitle = new QLabel(m_roadmap ? QStringLiteral("Decide what comes next.")
                                          : QStringLiteral("Ideas and context, at any depth."),
                                header);
    subtitle->setObjectName(QStringLiteral("collectionSubtitle"));
    ui::makeSecondary(subtitle);
    titles->addWidget(subtitle);
    row->addLayout(titles);
    row->addStretch(1);

    QPushButton *milestones =
        symbolButton(QStringLiteral("Milestones"), QStringLiteral("flag"), QStringLiteral("milestones"));
    connect(milestones, &QPushButton::clicked, this, &CollectionView::showMilestones);
    row->addWidget(milestones);
    if (!m_roadmap) {
        QPushButton *steps = symbolButton(QStringLiteral("Steps"), QStringLiteral("list.bullet.rectangle"),
                                          QStringLiteral("steps"));
        // The handlers in this header read m_collection when clicked, not when built, so they use
        // the latest copy stored by collectionChanged.
        connect(steps, &QPushButton::clicked, this, [this] {
            if (m_model)
                m_model->setStepsCollectionID(m_collection.id);
        });
        row->addWidget(steps);
        QPushButton *intake = symbolButton(QStringLiteral("Intake"), QStringLiteral("tray.and.arrow.down"),
                                           QStringLiteral("intake"));
        connect(intake, &QPushButton::clicked, this, [this] {
            if (m_model)
                m_model->sheets().setIntakeCollectionID(m_collection.id);
        });
        row->addWidget(intake);
    }
    QPushButton *add =
        symbolButton(QStringLiteral("New entry"), QStringLiteral("plus"), QStringLiteral("newEntry"));
    add->setDefault(true);
    // Always into the Backlog, on the roadmap screen too.
    connect(add, &QPushButton::clicked, this, [this] {
        if (m_model)
            m_model->insertOutlineEntry(m_collection.id, QStringLiteral("backlog"), std::nullopt, false);
    });
    row->addWidget(add);
    return header;
}

QWidget *CollectionView::makeBanner() {
    // Shown or hidden by syncBanner, which the constructor calls once everything is built.
    m_banner = new QWidget(this);
    m_banner->setObjectName(QStringLiteral("unsavedChangesBanner"));
    m_banner->setAttribute(Qt::WA_StyledBackground);
    // The selector uses the object name set above, so the tint applies to the banner alone and is
    // not inherited by the labels and buttons inside it. Renaming the widget means changing the
    // selector too.
    m_banner->setStyleSheet(
        QStringLiteral("#unsavedChangesBanner { background-color: rgba(255, 149, 0, 20); }"));
    auto *row = new QHBoxLayout(m_banner);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(12);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    auto *title = new QLabel(QStringLiteral("Outline changes haven\u2019t been saved"), m_banner);
    QFont titleFont = title->font();
    titleFont.setWeight(QFont::Medium);
    title->setFont(titleFont);
    texts->addWidget(title);
    m_bannerMessage = new ui::AnnouncedLabel(m_banner);
    m_bannerMessage->setObjectName(QStringLiteral("bannerMessage"));
    // The text comes from the model's write error and may contain characters that look like
    // markup, so it is shown as it is.
    m_bannerMessage->setTextFormat(Qt::PlainText);
    m_bannerMessage->setWordWrap(true);
    m_bannerMessage->setFont(ui::font(ui::TextStyle::Caption, m_bannerMessage->font()));
    texts->addWidget(m_bannerMessage);
    row->addLayout(texts, 1);
    auto *discard = new QPushButton(QStringLiteral("Discard unsaved changes"), m_banner);
    discard->setObjectName(QStringLiteral("discardChanges"));
    discard->setFlat(true);
    // Refused while the writer runs: the write in flight decides what the queue holds.
    connect(discard, &QPushButton::clicked, this, [this] {
        if (m_model && !m_model->outlineWriterRunning())
            m_model->discardOutlineChanges();
    });
    row->addWidget(discard);
    auto *retry = new QPushButton(QStringLiteral("Retry"), m_banner);
    // Kept so that syncBanner can hide this button while the message and the discard button stay.
    m_retry = retry;
    retry->setObjectName(QStringLiteral("retryChanges"));
    retry->setFlat(true);
    connect(retry, &QPushButton::clicked, this, [this] {
        if (m_model)
            m_model->retryOutlineChanges();
    });
    row->addWidget(retry);
    return m_banner;
}

QWidget *CollectionView::makeFooter() {
    auto *footer = new QWidget(this);
    footer->setFont(ui::font(ui::TextStyle::Caption, footer->font()));
    auto *row = new QHBoxLayout(footer);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(8);
    row->addWidget(symbolLabel(m_roadmap ? QStringLiteral("map") : QStringLiteral("text.alignleft"), 12));
    // At the smallest window the hint ends in "…" rather than cut through a word.
    auto *hint = new ui::ElidedLabel(footerHint(m_roadmap), footer);
    hint->setObjectName(QStringLiteral("footerHint"));
    ui::makeSecondary(hint);
    row->addWidget(hint);
    row->addStretch(1);

    auto *inspector = new QToolButton(footer);
    inspector->setObjectName(QStringLiteral("inspectorToggle"));
    // The sidebar symbol turned to the right, where the inspector opens.
    inspector->setIcon(QIcon(
        Icons::icon(QStringLiteral("sidebar.left")).pixmap(16, 16).transformed(QTransform().scale(-1, 1))));
    inspector->setCheckable(true);
    inspector->setAutoRaise(true);
    inspector->setToolTip(QStringLiteral("Show or hide the inspector (Ctrl+I)"));
    inspector->setAccessibleName(QStringLiteral("Inspector"));
    // A click has already flipped the button's check mark; toggleInspector then sets it from the
    // pane's real state. It is connected to clicked and not to toggled, so that setChecked call
    // does not come back here.
    connect(inspector, &QToolButton::clicked, this, [this] { toggleInspector(); });
    m_inspectorToggle = inspector;
    row->addWidget(inspector);

    m_details =
        symbolButton(QStringLiteral("Details"), QStringLiteral("info.circle"), QStringLiteral("details"));
    connect(m_details, &QPushButton::clicked, this, [this] {
        if (!m_model)
            return;
        // The selection is read again at the click and its collection checked, rather than relying
        // on syncSelection having hidden the button in time.
        if (const std::optional<Entry> selected = m_model->selectedEntry();
            selected && selected->collectionId == m_collection.id)
            m_model->showEntryDetails(*selected);
    });
    row->addWidget(m_details);
    return footer;
}

// Each pane is made where it will stay: a subtree reparented afterwards gets a style change in every widget,
// and the outline lays out all its rows again for it.
QWidget *CollectionView::makePane(const QString &title, const QString &placement) {
    // Must run after m_panes exists. The method fills a local Pane step by step, with the count
    // label first, then the outline and then the overlay, and appends a copy at the end; anything
    // set on the local one after that would be lost.
    auto *paneWidget = new QWidget(m_panes);
    paneWidget->setObjectName(placement + QStringLiteral("Pane"));
    auto *layout = new QVBoxLayout(paneWidget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *headingRow = new QHBoxLayout;
    headingRow->setContentsMargins(16, 16, 16, 16);
    headingRow->setSpacing(10);
    auto *heading = new QLabel(title, paneWidget);
    heading->setFont(ui::font(ui::TextStyle::Headline, heading->font()));
    headingRow->addWidget(heading);

    Pane pane;
    pane.placement = placement;
    if (placement == QLatin1String("roadmap")) {
        // The mode picker: a segment for each mode, none chosen for an unknown one.
        headingRow->addStretch(1);
        auto *picker = new QWidget(paneWidget);
        picker->setFixedWidth(140);
        picker->setAccessibleName(QStringLiteral("Roadmap view"));
        auto *segments = new QHBoxLayout(picker);
        segments->setContentsMargins(0, 0, 0, 0);
        segments->setSpacing(0);
        // One exclusive group, as Work's and Loops' segments: the arrows move between the segments and
        // choose as they go, and Tab stops at the chosen one.
        m_modes = new QButtonGroup(this);
        for (const auto &[label, value] : {std::pair{QStringLiteral("List"), QStringLiteral("list")},
                                           std::pair{QStringLiteral("Dates"), QStringLiteral("dates")}}) {
            auto *segment = new QToolButton(picker);
            segment->setObjectName(value + QStringLiteral("Mode"));
            segment->setText(label);
            segment->setCheckable(true);
            segment->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            // The property carries the stored mode value, such as "dates" for the segment labelled
            // Dates. The click handler, modeButton and syncMode all compare this value and not the
            // label.
            segment->setProperty("mode", value);
            segments->addWidget(segment);
            m_modes->addButton(segment);
        }
        // buttonClicked is emitted for the user's choices and not for setChecked, so syncMode can
        // move the check mark without sending another update.
        connect(m_modes, &QButtonGroup::buttonClicked, this,
                [this](QAbstractButton *button) { chooseMode(button->property("mode").toString()); });
        headingRow->addWidget(picker);
    } else {
        auto *scheduled = new QCheckBox(QStringLiteral("Show scheduled / completed"), paneWidget);
        scheduled->setObjectName(QStringLiteral("showScheduled"));
        scheduled->setFont(ui::font(ui::TextStyle::Caption, scheduled->font()));
        scheduled->setChecked(m_model->showScheduledOutline());
        // The box and the model follow each other. This does not loop, because setChecked with the
        // value already shown emits no toggled.
        connect(scheduled, &QCheckBox::toggled, this, [this](bool on) {
            if (m_model)
                m_model->setShowScheduledOutline(on);
        });
        // The check box is the context object, so the connection ends with it and the captured
        // pointer is not used after that.
        connect(m_model, &AppModel::showScheduledOutlineChanged, scheduled, [this, scheduled] {
            if (m_model)
                scheduled->setChecked(m_model->showScheduledOutline());
        });
        headingRow->addWidget(scheduled);
    }
    // Only the backlog gets a count and an add button. The roadmap pane leaves its count unset,
    // and syncCounts skips such a pane.
    if (placement != QLatin1String("roadmap")) {
        pane.count = new QLabel(paneWidget);
        pane.count->setObjectName(QStringLiteral("entryCount"));
        pane.count->setFont(ui::font(ui::TextStyle::Caption, pane.count->font()));
        ui::makeSecondary(pane.count);
        headingRow->addWidget(pane.count);
        headingRow->addStretch(1);
        auto *add = new QToolButton(paneWidget);
        add->setObjectName(QStringLiteral("addEntry"));
        add->setIcon(Icons::icon(QStringLiteral("plus")));
        add->setAutoRaise(true);
        add->setToolTip(QStringLiteral("Add entry"));
        add->setAccessibleName(QStringLiteral("Add entry"));
        // The entry goes into the placement this pane was made for, as captured here.
        connect(add, &QToolButton::clicked, this, [this, placement] {
            if (m_model)
                m_model->insertOutlineEntry(m_collection.id, placement, std::nullopt, false);
        });
        headingRow->addWidget(add);
    }
    layout->addLayout(headingRow);
    layout->addWidget(divider());

    QWidget *content = nullptr;
    if (placement == QLatin1String("roadmap")) {
        // The outline is added first and so becomes page 0, the index syncMode uses for it. The
        // dates page is added later, when it is first needed.
        m_roadmapStack = new QStackedWidget(paneWidget);
        content = makeOutlineContent(pane, m_roadmapStack);
        m_roadmapStack->addWidget(content);
        layout->addWidget(m_roadmapStack, 1);
    } else {
        content = makeOutlineContent(pane, paneWidget);
        layout->addWidget(content, 1);
    }
    // Searched below this pane's own content, so one pane cannot pick up the other's overlay.
    // syncEmptyStates uses the result without a null test.
    pane.empty = content->findChild<QWidget *>(QStringLiteral("emptyState"));
    m_outlinePanes.append(pane);
    return paneWidget;
}

QWidget *CollectionView::makeOutlineContent(Pane &pane, QWidget *parent) {
    auto *content = new QWidget(parent);
    auto *grid = new QGridLayout(content);
    grid->setContentsMargins(0, 0, 0, 0);
    // The outline keeps this callback as a plain function, which Qt does not disconnect when the
    // view goes, so the callback checks through a QPointer that the view still exists.
    const QPointer<CollectionView> self(this);
    pane.outline = m_outlines(
        m_collection.id, pane.placement,
        [self](const Entry &parent) {
            if (self)
                self->openNewEntry(parent, parent.placement);
        },
        content);
    grid->addWidget(pane.outline, 0, 0);
    // Shares cell 0, 0 with the outline. Added after it, the overlay is drawn on top, and the
    // centre alignment keeps it at its own size instead of filling the cell.
    grid->addWidget(emptyOverlay(pane.placement), 0, 0, Qt::AlignCenter);
    return content;
}

// The result points into m_outlinePanes and stays valid only until that list changes. Null means
// the screen has no such pane, as for "roadmap" on a plain backlog screen.
const CollectionView::Pane *CollectionView::pane(const QString &placement) const {
    for (const Pane &candidate : m_outlinePanes) {
        if (candidate.placement == placement)
            return &candidate;
    }
    return nullptr;
}

QWidget *CollectionView::outline(const QString &placement) const {
    const Pane *found = pane(placement);
    return found ? found->outline : nullptr;
}

QWidget *CollectionView::emptyState(const QString &placement) const {
    const Pane *found = pane(placement);
    return found ? found->empty : nullptr;
}

QAbstractButton *CollectionView::modeButton(const QString &mode) const {
    if (!m_modes)
        return nullptr;
    for (QAbstractButton *button : m_modes->buttons()) {
        if (button->property("mode").toString() == mode)
            return button;
    }
    return nullptr;
}

MilestonesView *CollectionView::milestonesSheet() const {
    return m_milestones;
}

EntryPlanningView *CollectionView::planningSheet() const {
    return m_planning;
}

EntryDetailSheet *CollectionView::detailSheet() const {
    return m_detail;
}

bool CollectionView::inspectorShown() const {
    // isHidden() tells what was asked for the pane itself, so the answer is right even while the
    // window or this whole screen is not shown.
    return !m_inspectorPane->isHidden();
}

void CollectionView::toggleInspector() {
    // Built when first shown: its many fields would be styled and laid out before the outline's first paint.
    if (!m_inspector && m_model) {
        m_inspector = new EntryInspector(*m_model, m_inspectorPane->viewport());
        m_inspectorPane->setWidget(m_inspector);
        // The request only ever closes the pane: without the test, one that came while it was
        // hidden would open it.
        connect(m_inspector, &EntryInspector::dismissRequested, this, [this] {
            if (inspectorShown())
                toggleInspector();
        });
    }
    m_inspectorPane->setVisible(m_inspectorPane->isHidden());
    if (m_inspectorToggle)
        m_inspectorToggle->setChecked(inspectorShown());
    // syncSelection leaves a hidden inspector alone, so one that has just been opened has to catch
    // up with the current selection.
    syncSelection();
}

void CollectionView::collectionChanged() {
    if (!m_model)
        return;
    // Takes over the whole record, including the revision chooseMode sends with its next update.
    // If the collection is not in the snapshot, the last copy stays in place.
    for (const Collection &current : m_model->snapshot().collections) {
        if (current.id == m_collection.id) {
            m_collection = current;
            m_name->setText(current.name);
            syncMode();
            return;
        }
    }
}

void CollectionView::chooseMode(const QString &mode) {
    // Nothing changes here before the refreshed snapshot brings the collection's new mode.
    syncMode();
    if (!m_model || mode == m_collection.roadmapMode)
        return;
    // Sends the revision this view last saw along with the new mode, so the copy in m_collection
    // has to be current.
    m_model->act(QStringLiteral("collection.update"),
                 QJsonObject{{QStringLiteral("id"), m_collection.id},
                             {QStringLiteral("expectedRevision"), m_collection.revision},
                             {QStringLiteral("roadmapMode"), mode}});
}

void CollectionView::syncMode() {
    if (!m_roadmapStack)
        return;
    // An exclusive group keeps one segment checked: an unknown mode checks none, so it lets go meanwhile.
    m_modes->setExclusive(false);
    // With "list" recorded the List button becomes checked and Dates unchecked; a value that
    // matches neither leaves both unchecked.
    for (QAbstractButton *button : m_modes->buttons())
        button->setChecked(button->property("mode").toString() == m_collection.roadmapMode);
    m_modes->setExclusive(true);
    if (m_collection.showsDatedRoadmap()) {
        // The dates page is built the first time it is shown and then kept, so switching back and
        // forth reuses it.
        if (!m_dates) {
            m_dates = new DatesRoadmap(*m_model, m_collection.id, m_roadmapStack);
            m_roadmapStack->addWidget(m_dates);
        }
        ui::showPage(*m_roadmapStack, *m_dates);
    } else {
        ui::showPage(*m_roadmapStack, 0);
    }
}

void CollectionView::syncBanner() {
    const std::optional<QString> error = m_model ? m_model->outlineWriteError() : std::nullopt;
    // Read before the banner changes, because hiding a widget that has the focus makes Qt move the
    // focus elsewhere. Afterwards it could no longer be told that a banner button had held it.
    const QPointer<QWidget> holder = QApplication::focusWidget();
    const bool bannerHeld = holder && m_banner->isAncestorOf(holder);
    m_bannerMessage->setText(error.value_or(QString()));
    m_banner->setVisible(error.has_value());
    // A retry needs a core; after its end the changes wait for the next start.
    m_retry->setVisible(!(m_model && m_model->coreEnded()));
    // A banner button that goes with its banner (the changes saved) would hand the keyboard to the next
    // control along; it goes back to the outline the changes were made in, on the selected entry's row.
    if (bannerHeld && holder && !holder->isVisible())
        focusOutline();
}

void CollectionView::focusOutline() {
    const std::optional<Entry> selected = m_model ? m_model->selectedEntry() : std::nullopt;
    // The outline holding the selected entry comes first. A selection in another collection does
    // not count.
    QWidget *target =
        selected && selected->collectionId == m_collection.id ? outline(selected->placement) : nullptr;
    // Without such an outline, the first visible one is taken. The backlog's pane is made first,
    // so it wins if both are visible.
    for (const Pane &candidate : m_outlinePanes) {
        if (!target && candidate.outline && candidate.outline->isVisible())
            target = candidate.outline;
    }
    if (target && target->isVisible())
        target->setFocus(Qt::OtherFocusReason);
}

qsizetype CollectionView::entryCount(const QList<Entry> &entries, const QString &collectionID,
                                     const QString &placement) {
    // Only the collection, the placement and the deletion mark are tested. For example, three
    // backlog entries of this collection, one of them deleted, and one roadmap entry give 2 for
    // "backlog".
    return std::count_if(entries.cbegin(), entries.cend(), [&](const Entry &entry) {
        return entry.collectionId == collectionID && !entry.deletedAt && entry.placement == placement;
    });
}

void CollectionView::syncCounts() {
    if (!m_model)
        return;
    // The snapshot's count: a queued entry counts once it has been written.
    for (Pane &each : m_outlinePanes) {
        if (!each.count)
            continue;
        each.count->setText(
            QString::number(entryCount(m_model->snapshot().entries, m_collection.id, each.placement)));
    }
}

void CollectionView::syncEmptyStates() {
    if (!m_model)
        return;
    for (Pane &each : m_outlinePanes) {
        // Reads the model's outline entries where syncCounts reads the snapshot, so the overlay
        // and the number need not change at the same moment.
        const QList<Entry> entries = m_model->outlineEntries(each.placement);
        const bool any = std::any_of(entries.cbegin(), entries.cend(), [&](const Entry &entry) {
            return entry.collectionId == m_collection.id && !entry.deletedAt &&
                   entry.placement == each.placement;
        });
        each.empty->setVisible(!any);
    }
}

void CollectionView::syncSelection() {
    if (!m_model)
        return;
    const std::optional<Entry> selected = m_model->selectedEntry();
    // An entry selected in another collection counts as no selection here: the Details button
    // hides and the inspector gets no entry.
    const bool ours = selected && selected->collectionId == m_collection.id;
    m_details->setVisible(ours);
    if (inspectorShown() && m_inspector) {
        const std::optional<QString> id = ours ? std::optional<QString>(selected->id) : std::nullopt;
        // This runs on every new snapshot, so the inspector is given an id only when it differs
        // from the one it has.
        if (m_inspector->entryID() != id)
            m_inspector->setEntryID(id);
    }
}

void CollectionView::showMilestones() {
    if (!m_model)
        return;
    // A second click brings the open sheet forward instead of making another.
    if (m_milestones) {
        m_milestones->raise();
        return;
    }
    m_milestones = new MilestonesView(*m_model, m_collection, this);
    m_milestones->setAttribute(Qt::WA_DeleteOnClose);
    m_milestones->setWindowModality(Qt::WindowModal);
    m_milestones->open();
}

void CollectionView::syncPlanning() {
    if (!m_model)
        return;
    const std::optional<EntryPlanningRequest> &request = m_model->planningRequest();
    // An absent request and one for another collection are treated alike. The tests below rely on
    // this: `!ours` is checked first, so the request is not read when there is none.
    const bool ours = request && request->entry.collectionId == m_collection.id;
    // Replaced or withdrawn elsewhere: closed without touching the request.
    if (m_planning && (!ours || request->entry.id != m_planningEntryID))
        closeQuietly(m_planning, this);
    // A sheet still in the slot here is already the right one and stays as it is. If the request
    // moved from entry A to entry B, A's sheet was closed above, the slot is empty, and B's sheet
    // opens below.
    if (!ours || m_planning)
        return;
    m_planningEntryID = request->entry.id;
    // Asked for from the entry's details, it opens over them.
    QWidget *owner = ui::sheetOwner(this);
    auto *sheet = new EntryPlanningView(*m_model, request->entry, request->markAsMilestone, owner);
    openEntrySheet(this, owner, sheet, m_planning, [this] {
        // Emptied before the request is cleared. That change can call syncPlanning again, which
        // would otherwise find the finished sheet in the slot and try to close it.
        m_planning = nullptr;
        if (!m_model)
            return;
        // Cleared only while it still asks for an entry of this collection.
        const std::optional<EntryPlanningRequest> &current = m_model->planningRequest();
        if (current && current->entry.collectionId == m_collection.id)
            m_model->setPlanningRequest(std::nullopt);
    });
}

void CollectionView::syncDetail() {
    if (!m_model)
        return;
    // Works as syncPlanning does, but the model holds an entry id here, and the open sheet itself
    // says which entry it shows. If the model has no such entry, the sheet closes.
    const std::optional<Entry> entry = m_model->detailEntry();
    const bool ours = entry && entry->collectionId == m_collection.id;
    if (m_detail && (!ours || m_detail->entryID() != entry->id))
        closeQuietly(m_detail, this);
    if (!ours || m_detail)
        return;
    QWidget *owner = ui::sheetOwner(this);
    auto *sheet = new EntryDetailSheet(*m_model, entry->id, owner);
    openEntrySheet(this, owner, sheet, m_detail, [this] {
        // Emptied first for the same reason as in syncPlanning: clearing the id can lead straight
        // back into syncDetail.
        m_detail = nullptr;
        if (m_model)
            m_model->setDetailEntryID(std::nullopt);
    });
}

QStringList CollectionView::entryLines(const QList<Entry> &entries, const QString &collectionID,
                                       const QString &placement) {
    QList<Entry> pane;
    for (const Entry &entry : entries) {
        if (entry.collectionId == collectionID && entry.placement == placement && !entry.deletedAt)
            pane.append(entry);
    }
    // Entries with equal positions keep the order they have in the given list.
    std::stable_sort(pane.begin(), pane.end(),
                     [](const Entry &a, const Entry &b) { return a.position < b.position; });
    // Parents first, each followed by its children, indented; a child whose parent is not in the pane
    // stands at the top level.
    QSet<QString> ids;
    for (const Entry &entry : pane)
        ids.insert(entry.id);
    QStringList lines;
    // With no parent given it takes the top-level entries, otherwise the children of that parent.
    // For A, its child B, and C whose parent is elsewhere, the lines are "A", "    B", "C" when A
    // sorts before C: four spaces for each level.
    std::function<void(const std::optional<QString> &, int)> walk = [&](const std::optional<QString> &parent,
                                                                        int depth) {
        for (const Entry &entry : pane) {
            const bool topLevel = !entry.parentId || !ids.contains(*entry.parentId);
            if (parent ? entry.parentId != parent : !topLevel)
                continue;
            lines.append(QString(depth * 4, QLatin1Char(' ')) + entry.title);
            // Going into the children before the next sibling is what puts them directly under
            // their parent. Each call scans the whole pane, so siblings come out in sorted order.
            walk(entry.id, depth + 1);
        }
    };
    walk(std::nullopt, 0);
    return lines;
}

void CollectionView::openNewEntry(std::optional<Entry> parent, const QString &placement) {
    if (!m_model)
        return;
    NewEntryRequest request;
    request.parent = std::move(parent);
    request.placement = placement;
    // No slot is kept for this sheet, as no request in the model stands behind it; it deletes
    // itself when closed. The collection is passed as this view currently holds it.
    auto *sheet = new NewEntrySheet(*m_model, m_collection, request, ui::sheetOwner(window()));
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->open();
}

} // namespace kelm
