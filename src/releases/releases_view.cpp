/*
 * Shows a project's recorded builds as a searchable list beside the details of the selected one,
 * and opens the editor to add or change them. load fetches and decodes the list, a background
 * thread turns it into m_catalog, and applyFilter derives m_visible and the list rows from it
 * before showState and showDetail bring the widgets into line. m_visible holds positions in
 * m_catalog, so a new catalog must be followed by applyFilter before anything reads them. The
 * selection is kept as a build id, which stays meaningful when positions change.
 */
#include "releases/releases_view.h"

#include "core/core_calling.h"
#include "core/core_error.h"
#include "model/decode_core_response.h"
#include "platform/background_pool.h"
#include "platform/detached_task.h"
#include "platform/later_turn.h"
#include "releases/release_list_delegate.h"
#include "releases/release_list_model.h"
#include "state/app_model.h"
#include "state/project_management.h"
#include "ui/focus/tab_order.h"
#include "ui/sheets/stacked_page.h"
#include "ui/text/inline_error.h"
#include "ui/text/ui_style.h"
#include "ui/widgets/empty_state.h"
#include "ui/widgets/release_details.h"
#include "ui/widgets/release_tracking_toggle.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace kelm {

namespace {

QJsonObject listParams(const QString &projectID) {
    return QJsonObject{{QStringLiteral("projectId"), projectID}};
}

// Returns a copy, so the result does not depend on the snapshot staying as it is; empty when the
// snapshot has no such project.
std::optional<Project> projectRecord(const AppModel &model, const QString &id) {
    for (const Project &project : model.snapshot().projects) {
        if (project.id == id)
            return project;
    }
    return std::nullopt;
}

} // namespace

// Builds the page from top to bottom and only then fills it: updateProjectRecord needs the header
// and its Refresh button, and showState and showDetail need the pages of both stacks. The first
// load therefore comes last.
ReleasesView::ReleasesView(AppModel &model, QString projectID, QWidget *parent)
    : QWidget(parent)
    , m_model(&model)
    , m_projectID(std::move(projectID))
    , m_searchField(new QLineEdit(this))
    , m_collectionPicker(new QComboBox(this))
    , m_trackingNotice(new QLabel(this))
    , m_errorView(new InlineError(this))
    , m_loadingRow(new QWidget(this))
    , m_body(new QStackedWidget(this))
    , m_empty(nullptr)
    , m_list(new QListView(this))
    , m_listModel(new ReleaseListModel(this))
    , m_detailPane(new QStackedWidget(this))
    , m_detailNote(new QLabel(this)) {
    setObjectName(QStringLiteral("releasesView"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // A row nested in a layout without spacing takes its parent's unless it has its own: its buttons
    // would touch.
    auto *header = new QHBoxLayout;
    header->setContentsMargins(20, 20, 20, 20);
    header->setSpacing(8);
    auto *title = new QLabel(QStringLiteral("Releases"), this);
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.8);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    header->addWidget(title);
    header->addStretch(1);
    // The tracking switch goes in before "Refresh" once the project record is there (updateProjectRecord).
    m_header = header;
    auto *refresh = new QPushButton(QStringLiteral("Refresh"), this);
    m_refresh = refresh;
    refresh->setObjectName(QStringLiteral("releasesRefresh"));
    connect(refresh, &QPushButton::clicked, this, &ReleasesView::load);
    header->addWidget(refresh);
    auto *record = new QPushButton(QStringLiteral("Record build\u2026"), this);
    record->setObjectName(QStringLiteral("recordBuild"));
    record->setDefault(true);
    connect(record, &QPushButton::clicked, this, &ReleasesView::recordBuild);
    header->addWidget(record);
    layout->addLayout(header);
    // The filters below were made before these buttons: Tab reads the header first.
    ui::tabBefore(*refresh, *m_searchField);
    ui::tabBefore(*record, *m_searchField);

    auto *filters = new QHBoxLayout;
    filters->setContentsMargins(20, 0, 20, 14);
    filters->setSpacing(8);
    m_searchField->setPlaceholderText(QStringLiteral("Search builds, tasks or internal notes\u2026"));
    m_searchField->setAccessibleName(QStringLiteral("Search builds, tasks or internal notes"));
    m_searchField->setObjectName(QStringLiteral("releasesSearch"));
    m_searchField->setClearButtonEnabled(true);
    connect(m_searchField, &QLineEdit::textChanged, this, &ReleasesView::setSearch);
    filters->addWidget(m_searchField, 1);
    m_collectionPicker->setObjectName(QStringLiteral("releasesCollection"));
    m_collectionPicker->setAccessibleName(QStringLiteral("Collection"));
    m_collectionPicker->setFixedWidth(230);
    m_collectionPicker->addItem(QStringLiteral("All collections"), QString());
    // activated reports only a person's choice, not changes made in code, so setCollection and the
    // refilling in runLoad can move the picker without coming back here.
    connect(m_collectionPicker, &QComboBox::activated, this,
            [this](int index) { setCollection(m_collectionPicker->itemData(index).toString()); });
    filters->addWidget(m_collectionPicker);
    layout->addLayout(filters);

    m_trackingNotice->setText(QStringLiteral(
        "Release tracking is off. Agents skip recording; history and manual edits remain available."));
    m_trackingNotice->setObjectName(QStringLiteral("trackingNotice"));
    m_trackingNotice->setWordWrap(true);
    m_trackingNotice->setFont(ui::font(ui::TextStyle::Callout, m_trackingNotice->font()));
    m_trackingNotice->setContentsMargins(20, 0, 20, 12);
    ui::makeSecondary(m_trackingNotice);
    layout->addWidget(m_trackingNotice);

    m_errorView->setObjectName(QStringLiteral("releasesError"));
    m_errorView->setContentsMargins(16, 8, 16, 8);
    layout->addWidget(m_errorView);

    auto *loadingLayout = new QHBoxLayout(m_loadingRow);
    loadingLayout->setContentsMargins(16, 8, 16, 8);
    auto *spinner = new QProgressBar(m_loadingRow);
    // An empty range makes the bar a busy indicator, as the length of a load is not known.
    spinner->setRange(0, 0);
    spinner->setFixedWidth(120);
    loadingLayout->addWidget(spinner);
    loadingLayout->addWidget(new QLabel(QStringLiteral("Loading builds\u2026"), m_loadingRow));
    loadingLayout->addStretch(1);
    layout->addWidget(m_loadingRow);

    auto *split = new QSplitter(Qt::Horizontal, m_body);
    m_list->setObjectName(QStringLiteral("releasesList"));
    m_list->setAccessibleName(QStringLiteral("Builds"));
    m_list->setModel(m_listModel);
    m_list->setItemDelegate(new ReleaseListDelegate(m_list));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setMinimumWidth(260);
    m_list->setMaximumWidth(400);
    m_list->setFrameShape(QFrame::NoFrame);
    // Headings and build rows differ in height, so the view must ask the delegate for each row's
    // size rather than reuse the first.
    m_list->setUniformItemSizes(false);
    // Connected after setModel, which gives the view a new selection model. Headings carry no
    // build id and leave the selection alone. The comparison with m_selected ends the round trip
    // when showDetail itself moves the current row: the id already matches and nothing is drawn
    // again.
    connect(m_list->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current) {
                const QString id = current.data(ReleaseListModel::BuildIDRole).toString();
                if (!id.isEmpty() && m_selected != id) {
                    m_selected = id;
                    showDetail();
                }
            });
    split->addWidget(m_list);

    auto *detailPage = new QWidget(m_detailPane);
    auto *detailLayout = new QVBoxLayout(detailPage);
    detailLayout->setContentsMargins(0, 0, 0, 0);
    detailLayout->setSpacing(0);
    auto *actions = new QHBoxLayout;
    actions->setContentsMargins(16, 16, 16, 16);
    actions->setSpacing(8);
    auto *edit = new QPushButton(QStringLiteral("Edit record\u2026"), detailPage);
    edit->setObjectName(QStringLiteral("editRecord"));
    connect(edit, &QPushButton::clicked, this, &ReleasesView::editSelected);
    actions->addWidget(edit);
    auto *baseline = new QPushButton(QStringLiteral("Use as baseline\u2026"), detailPage);
    baseline->setObjectName(QStringLiteral("useAsBaseline"));
    baseline->setToolTip(QStringLiteral("Start a new draft with this build\u2019s included tasks. Add new "
                                        "changes and verify the new build\u2019s "
                                        "source and download; this does not build or publish anything."));
    connect(baseline, &QPushButton::clicked, this, &ReleasesView::useSelectedAsBaseline);
    actions->addWidget(baseline);
    actions->addStretch(1);
    detailLayout->addLayout(actions);
    ReleaseServices services;
    services.client = &model.client();
    // The link handler is handed on to the details pane, so it holds a guarded pointer and does
    // nothing once the app model is gone.
    QPointer<AppModel> guarded = m_model;
    services.openLink = [guarded](const QString &link) {
        if (guarded)
            guarded->openKelmLink(link);
    };
    m_details = new ReleaseDetails(services, ReleaseBuild{}, detailPage);
    detailLayout->addWidget(m_details, 1);
    // Added first and so page 0; the note below is page 1. showDetail picks them by these numbers.
    m_detailPane->addWidget(detailPage);
    m_detailNote->setAlignment(Qt::AlignCenter);
    m_detailNote->setObjectName(QStringLiteral("releasesDetailNote"));
    ui::makeSecondary(m_detailNote);
    m_detailPane->addWidget(m_detailNote);
    split->addWidget(m_detailPane);
    // Extra width goes to the details pane, while the list keeps its size within its limits.
    split->setStretchFactor(1, 1);
    split->setSizes({310, 700});
    // Page 0 of the body, with the empty state as page 1; showState relies on this order.
    m_body->addWidget(split);

    auto *first = new QPushButton(QStringLiteral("Record first build"));
    first->setObjectName(QStringLiteral("recordFirstBuild"));
    connect(first, &QPushButton::clicked, this, &ReleasesView::recordBuild);
    m_empty =
        new EmptyState(QStringLiteral("shippingbox"), QStringLiteral("Your internal release history"),
                       QStringLiteral("Record builds and link the tasks included in each one. Testing builds "
                                      "and public releases stay distinct."),
                       first, m_body);
    m_body->addWidget(m_empty);
    layout->addWidget(m_body, 1);

    // The slot is also called once directly, since the project record may already be in the
    // snapshot and then no signal need follow.
    connect(&model, &AppModel::projectsAndCollectionsChanged, this, &ReleasesView::updateProjectRecord);
    updateProjectRecord();
    showState();
    // Until a load brings a build to select, the pane says so rather than showing an empty record whose
    // buttons would act on nothing.
    showDetail();
    load();
}

// Copies the builds that pass the filter, in the order of m_visible.
QList<ReleaseBuild> ReleasesView::visible() const {
    QList<ReleaseBuild> result;
    for (const qsizetype index : m_visible)
        result.append(m_catalog.builds().at(index));
    return result;
}

QStringList ReleasesView::versions() const {
    QStringList result;
    for (const ReleaseVersionGroup &group : m_catalog.grouped(m_visible))
        result.append(group.version);
    return result;
}

// Serves both typing and calls from code. When the field differs, setText emits textChanged, which
// enters here again with the field now matching; that inner call stores the text and filters. The
// outer call then finds m_search equal and stops, so the list is filtered once.
void ReleasesView::setSearch(const QString &text) {
    if (m_searchField->text() != text)
        m_searchField->setText(text);
    if (m_search == text)
        return;
    m_search = text;
    applyFilter();
}

// A name the picker does not offer still filters the list; the picker keeps its old entry until
// the next successful load adds the name.
void ReleasesView::setCollection(const QString &name) {
    m_collection = name;
    const int index = m_collectionPicker->findData(name);
    if (index >= 0)
        m_collectionPicker->setCurrentIndex(index);
    applyFilter();
}

// An id that is unknown or filtered out is still stored; showDetail then shows the note instead of
// a record.
void ReleasesView::select(const std::optional<QString> &id) {
    m_selected = id;
    showDetail();
}

// Each load takes a new number, which makes those still under way outdated. If Refresh is pressed
// while load 1 waits, load 2 starts, and load 1 later finds 1 != 2 and stops without touching
// m_loading, which by then belongs to load 2.
void ReleasesView::load() {
    const quint64 generation = ++m_loadGeneration;
    m_loading = true;
    showState();
    detach(runLoad(generation), "Loading the releases");
}

QCoro::Task<void> ReleasesView::runLoad(quint64 generation) {
    // The view and the app model can both go away while this waits, so each is held by a guarded
    // pointer and the view is checked after every wait before its members are used.
    QPointer<ReleasesView> self(this);
    QPointer<AppModel> model = m_model;
    if (!model)
        co_return;
    const QJsonObject params = listParams(m_projectID);
    std::optional<ReleaseResponse> reply;
    QString failure;
    try {
        QCoro::Task<ReleaseResponse> loading =
            callAndDecode<ReleaseResponse>(model->client(), "release.list", params);
        reply = co_await std::move(loading);
    } catch (const CoreError &error) {
        failure = error.message();
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    // Only the newest load speaks: an earlier reply that comes late would show an older list.
    if (!self || generation != self->m_loadGeneration)
        co_return;
    std::optional<ReleaseCatalog> catalog;
    if (reply) {
        // Folding every build's text once per load is the long part of a large list: off the main thread.
        QFuture<ReleaseCatalog> folding =
            QtConcurrent::run(&backgroundPool(), [builds = std::move(reply->builds)]() mutable {
                return ReleaseCatalog(std::move(builds));
            });
        QCoro::Task<ReleaseCatalog> folded = inALaterTurn(std::move(folding));
        catalog = co_await std::move(folded);
    }
    // The folding was a second wait, in which the view may have closed or a newer load begun, so
    // the same check is needed again.
    if (!self || generation != self->m_loadGeneration)
        co_return;
    if (catalog) {
        // From here until applyFilter below, m_visible still holds positions in the old catalog
        // and must not be read.
        self->m_catalog = std::move(*catalog);
        // Only a view without a selection picks the first build; a refresh leaves an existing
        // choice as it is.
        if (!self->m_selected && !self->m_catalog.isEmpty())
            self->m_selected = self->m_catalog.builds().constFirst().id;
        self->m_error.reset();
        // The picker is rebuilt from the new catalog while m_collection keeps the filter, so the
        // entry can be found again by its data once all names are in.
        const QString chosen = self->m_collection;
        self->m_collectionPicker->clear();
        self->m_collectionPicker->addItem(QStringLiteral("All collections"), QString());
        for (const QString &name : self->m_catalog.collectionChoices())
            self->m_collectionPicker->addItem(name, name);
        // A chosen collection stays chosen when its name is no longer among the choices.
        if (!chosen.isEmpty() && self->m_collectionPicker->findData(chosen) < 0)
            self->m_collectionPicker->addItem(chosen, chosen);
        self->m_collectionPicker->setCurrentIndex(self->m_collectionPicker->findData(chosen));
    } else {
        // The old catalog stays after a failure, so builds loaded earlier remain on show under the
        // error.
        self->m_error = failure;
    }
    self->m_loading = false;
    // Runs after failures too, because showState must take down the loading row and put up the
    // error.
    self->applyFilter();
    // Emitted for successes and failures alike, but not by a load that a newer one has replaced.
    emit self->loadFinished();
}

// The order matters: the list model and showDetail both read m_visible, and showDetail looks up
// the selected build's row in the list model, which must already hold the new rows.
void ReleasesView::applyFilter() {
    m_visible = m_catalog.visible(m_search, m_collection);
    m_listModel->show(m_catalog, m_catalog.grouped(m_visible));
    showState();
    showDetail();
}

// Searches only the builds that pass the filter. A selected build that is filtered out counts as
// none, so the edit and baseline buttons cannot act on a record that is not on show.
std::optional<ReleaseBuild> ReleasesView::selectedVisibleBuild() const {
    if (!m_selected)
        return std::nullopt;
    for (const qsizetype index : m_visible) {
        if (m_catalog.builds().at(index).id == *m_selected)
            return m_catalog.builds().at(index);
    }
    return std::nullopt;
}

// Brings the details pane and the list's highlight into line with m_selected. It can be called at
// any time, as it changes only what differs.
void ReleasesView::showDetail() {
    const std::optional<ReleaseBuild> build = selectedVisibleBuild();
    if (build) {
        // Filtering redraws nothing of a build that stays: its open disclosures and scroll stay put.
        if (toJson(m_details->build()) != toJson(*build))
            m_details->setBuild(*build);
        ui::showPage(*m_detailPane, 0);
    } else {
        m_detailNote->setText(m_visible.isEmpty() ? QStringLiteral("No matching builds")
                                                  : QStringLiteral("Select a build"));
        ui::showPage(*m_detailPane, 1);
    }
    // Stays -1 when nothing is selected or the selected build has no row under the present filter;
    // the invalid index then leads to clearing the highlight.
    const int row = m_selected ? m_listModel->rowOfBuild(*m_selected) : -1;
    const QModelIndex current = row >= 0 ? m_listModel->index(row) : QModelIndex();
    // The second test catches a row that is current but not highlighted, as after clearSelection,
    // which leaves the current index in place.
    if (current != m_list->currentIndex() ||
        (current.isValid() && !m_list->selectionModel()->isSelected(current))) {
        if (current.isValid())
            m_list->selectionModel()->setCurrentIndex(current, QItemSelectionModel::ClearAndSelect);
        else
            m_list->selectionModel()->clearSelection();
    }
}

void ReleasesView::showState() {
    m_errorView->setText(m_error);
    // Only a load with nothing yet to show gets the loading row; refreshing a filled list leaves
    // the list in place without it.
    m_loadingRow->setVisible(m_loading && m_catalog.isEmpty());
    // The empty state needs an empty catalog and no load under way. A search without matches stays
    // on page 0, because the test is on the catalog and not on m_visible; showDetail then says
    // that nothing matches.
    ui::showPage(*m_body, !m_catalog.isEmpty() || m_loading ? 0 : 1);
}

// Runs at construction and on each change of projects or collections. It makes the switch the
// first time the record is found, hands it later records, and hides it while the project is absent
// from the snapshot.
void ReleasesView::updateProjectRecord() {
    const std::optional<Project> project = m_model ? projectRecord(*m_model, m_projectID) : std::nullopt;
    if (project && !m_toggle && m_model) {
        // The record may arrive after the screen opened (a snapshot still loading): the switch comes then.
        m_toggle =
            new ReleaseTrackingToggle(std::bind_front(&changeReleaseTracking, m_model), *project, this);
        // The header holds title, stretch, Refresh and Record, so Refresh is at 2 at first: the
        // switch goes in at 2, the gap at 3, and Refresh moves to 4.
        const int at = m_header->indexOf(m_refresh);
        m_header->insertWidget(at, m_toggle);
        m_header->insertSpacing(at + 1, 12);
        // Made last, it would be reached last: Tab reads it before Refresh, as it shows.
        ui::tabBefore(*m_toggle, *m_refresh);
    } else if (m_toggle && project) {
        m_toggle->setProject(*project);
    }
    if (m_toggle)
        m_toggle->setVisible(project.has_value());
    // Only a stored false brings up the notice; a record with no value for tracking does not.
    m_trackingNotice->setVisible(project && project->trackReleases == false);
}

void ReleasesView::recordBuild() {
    openEditor(ReleaseBuild::draft(m_projectID));
}

void ReleasesView::editSelected() {
    if (const auto build = selectedVisibleBuild())
        openEditor(*build);
}

// Opens a new draft derived from the selected build, where editSelected opens the build itself.
void ReleasesView::useSelectedAsBaseline() {
    if (const auto build = selectedVisibleBuild())
        openEditor(build->baselineDraft());
}

// Allows one editor at a time: while m_editor is set, further requests are ignored. The editor
// gets its own copy of the build, so a load that replaces the catalog does not disturb it.
void ReleasesView::openEditor(ReleaseBuild build) {
    if (!m_model || m_editor)
        return;
    auto *editor = new ReleaseEditor(*m_model, std::move(build), window());
    editor->setAttribute(Qt::WA_DeleteOnClose);
    editor->setWindowModality(Qt::WindowModal);
    // finished comes for a cancelled editor as well as a saved one, so the list is loaded again
    // either way. With the view as context, the handler is dropped if the view goes first.
    connect(editor, &QDialog::finished, this, [this] {
        m_editor = nullptr;
        load();
    });
    m_editor = editor;
    // open() returns at once rather than waiting for the dialog, so the rest of the work is left
    // to the finished handler above.
    editor->open();
}

} // namespace kelm
