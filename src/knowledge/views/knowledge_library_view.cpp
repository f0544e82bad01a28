/*
 * Shows the knowledge library: space picker, search and document list on the left, the open
 * document on the right. The KnowledgeModel holds the state. Widgets pass the user's actions to
 * it, and its signals, wired in connectModel(), come back to rebuildPicker(), syncSidebar() and
 * syncDetail(), which redraw from the model. A change of space or of the Trash filter also closes
 * a document that no longer fits and starts a new search. Editor, access, history and confirmation
 * open as window-modal sheets, and a member pointing to each one prevents a second of its kind.
 */
#include "knowledge/views/knowledge_library_view.h"

#include "knowledge/knowledge_document_list.h"
#include "knowledge/knowledge_files.h"
#include "knowledge/knowledge_model.h"
#include "knowledge/views/knowledge_access_sheet.h"
#include "knowledge/views/knowledge_editor.h"
#include "knowledge/views/knowledge_history_sheet.h"
#include "model/project_bucket.h"
#include "model/text_parts.h"
#include "model/timestamps.h"
#include "platform/detached_task.h"
#include "platform/icons.h"
#include "platform/web_content.h"
#include "ui/keys/return_key.h"
#include "ui/lists/scroll_anchor.h"
#include "ui/markdown/team_markdown_view.h"
#include "ui/sheets/busy_area.h"
#include "ui/sheets/sheet_drafts.h"
#include "ui/sheets/sheet_size.h"
#include "ui/sheets/stacked_page.h"
#include "ui/text/elided_label.h"
#include "ui/text/inline_error.h"
#include "ui/text/line_first_label.h"
#include "ui/text/ui_style.h"
#include "ui/text/wrapping_label.h"
#include "ui/theme/kelm_theme.h"
#include "ui/widgets/empty_state.h"
#include "ui/widgets/name_combo_box.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace kelm {

// Flattens the catalogue into picker rows: the placeholder, the organization libraries, a section
// per project with its spaces, then the member spaces outside projects. For a group "Lab" with
// project "Alpha" that has one shared and one member space, the section reads "Lab / Alpha",
// followed by the shared space and then the member's. Rows marked as section, and the placeholder,
// carry no space id.
QList<KnowledgeSpaceChoice> knowledgeSpaceChoices(const QList<KnowledgeSpace> &spaces,
                                                  const QList<Project> &projects,
                                                  const QList<ProjectGroup> &groups) {
    QList<KnowledgeSpaceChoice> choices;
    // Has to stay the first row, because syncPicker() falls back to row 0 when no space is chosen.
    // Having no id, it clears the space when picked.
    choices.append({QStringLiteral("Choose a space"), std::nullopt, false});
    for (const KnowledgeSpace &space : spaces) {
        if (space.scope == QLatin1String("organization"))
            choices.append({space.name, space.id, false});
    }
    // The buckets fix the order of the sections; the spaces are looked up for each project in
    // turn.
    for (const ProjectBucket &bucket : ProjectBucket::make(projects, groups)) {
        for (const Project &project : bucket.projects) {
            QList<KnowledgeSpace> own;
            for (const KnowledgeSpace &space : spaces) {
                if (space.projectId == project.id)
                    own.append(space);
            }
            // Shared project libraries go ahead of the others, and names decide within each part.
            // Member space "Ann", project space "Zed" and member space "Bob" come out as Zed, Ann,
            // Bob. The sort is stable, so spaces whose names compare equal keep the catalogue's
            // order.
            std::stable_sort(own.begin(), own.end(), [](const KnowledgeSpace &a, const KnowledgeSpace &b) {
                const bool aProject = a.scope == QLatin1String("project");
                const bool bProject = b.scope == QLatin1String("project");
                if (aProject != bProject)
                    return aProject;
                return compareKnowledgeNames(a.name, b.name) < 0;
            });
            // A bucket without a name adds no prefix, so its projects appear under their own name
            // alone.
            const QString title =
                bucket.name.isEmpty() ? project.name : bucket.name + QStringLiteral(" / ") + project.name;
            // Added whether or not the project has spaces, so a project without a library still
            // shows its title.
            choices.append({title, std::nullopt, true});
            for (const KnowledgeSpace &space : std::as_const(own))
                choices.append({space.name, space.id, false});
        }
    }
    // A member space with a projectId belongs under that project's section, so just those without
    // one are gathered here.
    QList<KnowledgeSpaceChoice> members;
    for (const KnowledgeSpace &space : spaces) {
        if (space.scope == QLatin1String("member") && !space.projectId)
            members.append({space.name, space.id, false});
    }
    choices.append({QStringLiteral("Organization members"), std::nullopt, true});
    choices.append(members);
    return choices;
}

namespace {

// Holds the space id of a picker row. Rows that name no space leave it unset, and an unset value
// is read as no space.
constexpr int kKnowledgeChoiceSpaceRole = Qt::UserRole + 1;

// Draws the grouped document list: folder headers as small captions, documents as a title of at most
// two lines over who changed it last, the selected one on a faint accent fill.
class KnowledgeRowDelegate : public QStyledItemDelegate {
public:
    // The view is the parent and so owns the delegate, which is why a plain pointer back to it is
    // enough.
    explicit KnowledgeRowDelegate(QListView *view)
        : QStyledItemDelegate(view)
        , m_view(view) {}

    // Used by sizeHint() and paint() alike. If the two used different insets, the text would no
    // longer fit the height reserved for it.
    static constexpr int kInset = 8;

    QFont headerFont() const {
        QFont font = ui::font(ui::TextStyle::Caption, m_view->font());
        font.setWeight(QFont::DemiBold);
        return font;
    }
    QFont titleFont() const {
        QFont font = m_view->font();
        font.setWeight(QFont::Medium);
        return font;
    }
    QFont detailFont() const { return ui::font(ui::TextStyle::Caption, m_view->font()); }

    // Taken from the viewport so that measuring and painting break a title at the same width: a
    // viewport of 253 pixels leaves 253 - 16 = 237. The floor of 40 keeps the layout from a zero
    // or negative width while the view is very narrow.
    int textWidth() const { return std::max(40, m_view->viewport()->width() - 2 * kInset); }

    // A title takes at most two lines, broken inside a word too long for one, the second ending in "…".
    int titleHeight(const QString &title, QTextLayout *laid = nullptr) const {
        QTextLayout layout;
        // paint() passes a layout in because it draws the lines after measuring them; sizeHint()
        // needs the height alone and uses the local one.
        QTextLayout &target = laid ? *laid : layout;
        // Rounded up, so that a fraction of a pixel does not cut into the last line.
        return int(std::ceil(ui::layOutLines(target, title, titleFont(), textWidth(), 2)));
    }

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const override {
        // The 10 extra pixels are the 6 that paint() leaves above a header's text and 4 below it.
        if (index.data(KnowledgeDocumentList::HeaderRole).toBool())
            return QSize(textWidth(), QFontMetrics(headerFont()).lineSpacing() + 10);
        // Adds up what paint() draws: inset, title, a gap of 3, the detail line and the inset
        // again. A title 36 high over a detail line of 14 needs 36 + 3 + 14 + 16 = 69 pixels.
        const int height = titleHeight(index.data(Qt::DisplayRole).toString()) + 3 +
                           QFontMetrics(detailFont()).lineSpacing() + 2 * kInset;
        return QSize(textWidth(), height);
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override {
        // The view uses the same painter for the next row, so both ways out of this method restore
        // it.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRect rect = option.rect;
        const QColor secondary = ui::secondaryTextColor(m_view);
        if (index.data(KnowledgeDocumentList::HeaderRole).toBool()) {
            painter->setFont(headerFont());
            painter->setPen(secondary);
            const QRect line = rect.adjusted(kInset, 6, -kInset, 0);
            painter->drawText(line, Qt::AlignLeft | Qt::AlignTop,
                              ui::ElidedLabel::elided(index.data(Qt::DisplayRole).toString(),
                                                      QFontMetrics(headerFont()), line.width()));
            painter->restore();
            return;
        }
        if (index.data(KnowledgeDocumentList::SelectedRole).toBool()) {
            QColor fill = KelmTheme::accent(option.palette);
            fill.setAlphaF(0.12);
            QPainterPath path;
            path.addRoundedRect(QRectF(rect).adjusted(1, 1, -1, -1), 6, 6);
            painter->fillPath(path, fill);
        }
        if (option.state & QStyle::State_HasFocus) {
            QPen pen(KelmTheme::accent(option.palette));
            painter->setPen(pen);
            // The half pixel centres the thin outline on a row of pixels, so antialiasing does not
            // smear it over two.
            painter->drawRoundedRect(QRectF(rect).adjusted(1.5, 1.5, -1.5, -1.5), 6, 6);
        }
        const QString title = index.data(Qt::DisplayRole).toString();
        const int top = rect.top() + kInset;
        QTextLayout laid;
        // Fills the layout as well as measuring it, so it must come before draw(). It is the
        // calculation sizeHint() used, and the detail line starts 3 pixels below its result.
        const int height = titleHeight(title, &laid);
        painter->setPen(option.palette.color(QPalette::Text));
        laid.draw(painter, QPointF(rect.left() + kInset, top));
        painter->setFont(detailFont());
        painter->setPen(secondary);
        const QFontMetrics detail(detailFont());
        const QRect detailRect(rect.left() + kInset, top + height + 3, rect.width() - 2 * kInset,
                               detail.lineSpacing());
        painter->drawText(detailRect, Qt::AlignLeft | Qt::AlignTop,
                          ui::ElidedLabel::elided(index.data(KnowledgeDocumentList::UpdatedByRole).toString(),
                                                  detail, detailRect.width()));
        painter->restore();
    }

private:
    QListView *m_view;
};

} // namespace

// Works on a model the caller supplies and does not take ownership of it.
KnowledgeLibraryView::KnowledgeLibraryView(KnowledgeModel &model, std::optional<QString> initialMemberID,
                                           bool sheet, QWidget *parent)
    : QWidget(parent)
    , m_model(&model)
    , m_initialMemberID(std::move(initialMemberID)) {
    build(sheet);
}

// Creates a model of its own, parented to the view so that both go together. The model has to
// exist before build(), which connects to it and reads its state.
KnowledgeLibraryView::KnowledgeLibraryView(TeamModel &team, std::optional<QString> initialMemberID,
                                           bool sheet, QWidget *parent)
    : QWidget(parent)
    , m_model(new KnowledgeModel(team, this))
    , m_initialMemberID(std::move(initialMemberID)) {
    build(sheet);
}

// Wraps a library opened for one member in a dialog. The dialog is returned unopened: the caller
// shows it, and it belongs to the given parent.
QDialog *KnowledgeLibraryView::memberSheet(TeamModel &team, const QString &memberID, QWidget *parent) {
    auto *sheet = new QDialog(parent);
    // Its documents may hold diagrams.
    prepareWindowForWebContent(sheet);
    ui::focusReturn(*sheet);
    sheet->setWindowTitle(QStringLiteral("Member knowledge"));
    // Its one field searches; a document is typed in a sheet of its own.
    SheetDrafts::keepsNothing(*sheet);
    auto *layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    // Passing true for the sheet argument adds the Close button, whose signal closes the dialog.
    auto *library = new KnowledgeLibraryView(team, memberID, true, sheet);
    connect(library, &KnowledgeLibraryView::closeRequested, sheet, &QDialog::reject);
    layout->addWidget(library);
    // As tall as the smallest window less the frame around it, so that its buttons stay on such a screen.
    ui::holdToSmallestWindow(*sheet);
    // Each side is limited on its own: with room for 900 by 700 the sheet becomes 900 by 650.
    sheet->resize(QSize(960, 650).boundedTo(ui::sheetRoom(*sheet)));
    return sheet;
}

// Creates the widgets from top to bottom and left to right, and touches the model's signals only
// at the end, once everything the sync methods write to exists.
void KnowledgeLibraryView::build(bool sheet) {
    // The file dialogs sit behind two function members, so importDocument() and exportDocument()
    // depend on a path arriving and not on how it was chosen. These versions call done when a file
    // is picked; a cancelled dialog makes no call at all.
    m_openChooser = [](QWidget *parent, std::function<void(std::optional<QString>)> done) {
        auto *dialog = new QFileDialog(parent);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setFileMode(QFileDialog::ExistingFile);
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        dialog->setNameFilters({QStringLiteral("Text and Markdown (*.md *.markdown *.txt *.text)"),
                                QStringLiteral("All files (*)")});
        QObject::connect(dialog, &QFileDialog::fileSelected, dialog,
                         [done](const QString &path) { done(path); });
        dialog->open();
    };
    // Counterpart for saving; the proposed name is filled in and the user may change it.
    m_saveChooser = [](QWidget *parent, QString proposed, std::function<void(std::optional<QString>)> done) {
        auto *dialog = new QFileDialog(parent);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->selectFile(proposed);
        QObject::connect(dialog, &QFileDialog::fileSelected, dialog,
                         [done](const QString &path) { done(path); });
        dialog->open();
    };

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(20, 20, 20, 20);
    header->setSpacing(8); // not the none of the column it stands in: Refresh and Close stay apart
    auto *titles = new QVBoxLayout;
    titles->setSpacing(4);
    QLabel *heading = ui::styledLabel(QStringLiteral("Company Docs"), ui::TextStyle::Title2, this);
    QFont headingFont = heading->font();
    headingFont.setWeight(QFont::DemiBold);
    heading->setFont(headingFont);
    titles->addWidget(heading);
    titles->addWidget(ui::subtitleLabel(QStringLiteral("Reference documents shared across conversations."),
                                        ui::TextStyle::Callout, this));
    header->addLayout(titles);
    header->addStretch(1);
    auto *refresh = new QPushButton(QStringLiteral("Refresh"), this);
    header->addWidget(refresh);
    // Refreshes without naming a member, unlike showEvent(), which passes m_initialMemberID along.
    connect(refresh, &QPushButton::clicked, this, [this] {
        if (m_model)
            detach(m_model->refresh(std::nullopt), "refreshing the knowledge library");
    });
    // An embedded library has nothing to close, so the button exists only in a sheet.
    if (sheet) {
        auto *close = new QPushButton(QStringLiteral("Close"), this);
        close->setObjectName(QStringLiteral("close"));
        header->addWidget(close);
        connect(close, &QPushButton::clicked, this, &KnowledgeLibraryView::closeRequested);
    }
    layout->addLayout(header);
    auto *errorRow = new QHBoxLayout;
    errorRow->setContentsMargins(20, 0, 20, 8);
    m_error = new InlineError(this);
    errorRow->addWidget(m_error);
    layout->addLayout(errorRow);
    layout->addWidget(ui::divider(this));

    auto *body = new QHBoxLayout;
    body->setSpacing(0);
    auto *sidebar = new QWidget(this);
    sidebar->setFixedWidth(285);
    auto *side = new QVBoxLayout(sidebar);
    side->setContentsMargins(16, 16, 16, 16);
    side->setSpacing(10);

    m_choices = new QStandardItemModel(this);
    m_picker = new ui::NameComboBox(sidebar);
    m_picker->setAccessibleName(QStringLiteral("Space"));
    m_picker->setModel(m_choices);
    side->addWidget(m_picker);
    // activated is emitted for the user's choice and not for setCurrentIndex(), so syncPicker()
    // can move the picker without setting the space again.
    connect(m_picker, &QComboBox::activated, this, [this](int index) {
        if (!m_model)
            return;
        // The placeholder has no id, which gives an invalid value here and clears the space in the
        // model.
        const QVariant id =
            m_choices->item(index) ? m_choices->item(index)->data(kKnowledgeChoiceSpaceRole) : QVariant();
        m_model->setSpaceID(id.isValid() ? std::optional<QString>(id.toString()) : std::nullopt);
    });

    m_spaceRow = new QWidget(sidebar);
    auto *spaceRow = new QHBoxLayout(m_spaceRow);
    spaceRow->setContentsMargins(0, 0, 0, 0);
    m_spaceKind = ui::styledLabel(QString(), ui::TextStyle::Caption, m_spaceRow, true);
    m_spaceKind->setWordWrap(false);
    spaceRow->addWidget(m_spaceKind);
    spaceRow->addStretch(1);
    m_accessButton = new QToolButton(m_spaceRow);
    m_accessButton->setIcon(Icons::icon(QStringLiteral("person.2")));
    m_accessButton->setToolTip(QStringLiteral("Space name and member access"));
    m_accessButton->setAccessibleName(QStringLiteral("Space name and member access"));
    m_accessButton->setAutoRaise(true);
    spaceRow->addWidget(m_accessButton);
    side->addWidget(m_spaceRow);
    connect(m_accessButton, &QToolButton::clicked, this, &KnowledgeLibraryView::showAccess);

    m_addOrganization = new QPushButton(QStringLiteral("Add organization library"), sidebar);
    side->addWidget(m_addOrganization);
    connect(m_addOrganization, &QPushButton::clicked, this, [this] {
        if (m_model)
            detach(m_model->createOrganization(), "creating the organization library");
    });

    m_search = new QLineEdit(sidebar);
    m_search->setPlaceholderText(QStringLiteral("Search titles, folders and text"));
    m_search->setAccessibleName(QStringLiteral("Search titles, folders and text"));
    m_search->setClearButtonEnabled(true);
    side->addWidget(m_search);
    // textEdited reports typing but not setText(), so a query written back from the model does not
    // return to it as a new one.
    connect(m_search, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (m_model)
            m_model->setQuery(text);
    });
    // The model already holds the typed text through textEdited; Return just starts a search with
    // it from the first page.
    connect(m_search, &QLineEdit::returnPressed, this, [this] { startSearch(false); });

    m_trash = new QCheckBox(QStringLiteral("Show Trash"), sidebar);
    side->addWidget(m_trash);
    connect(m_trash, &QCheckBox::toggled, this, [this](bool on) {
        if (m_model)
            m_model->setDeleted(on);
    });

    m_progress = new QProgressBar(sidebar);
    // An empty range makes the bar run without showing a share done.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setMaximumHeight(6);
    m_progress->setAccessibleName(QStringLiteral("Searching"));
    side->addWidget(m_progress);

    m_list = new QListView(sidebar);
    m_list->setAccessibleName(QStringLiteral("Documents"));
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setResizeMode(QListView::Adjust);
    // Stops mouse and keyboard from selecting. A call to select() on the selection model still
    // works in this mode, and mirrorOpenDocument depends on that.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->viewport()->setAutoFillBackground(false);
    m_rows = new KnowledgeDocumentList(m_model, this);
    m_list->setModel(m_rows);
    // A refresh or a save brings documents into folders above the ones in sight; a reordered list comes
    // as a reset.
    ui::keepRowsStill(*m_list, KnowledgeDocumentList::DocumentIdRole);
    m_list->setItemDelegate(new KnowledgeRowDelegate(m_list));
    side->addWidget(m_list, 1);
    // The open document's fill is drawn from the list's own role; the view's selection mirrors it so that
    // assistive technologies read that row as selected. Clicks still only open, they never select.
    const auto mirrorOpenDocument = [this] {
        QItemSelection open;
        for (int row = 0; row < m_rows->rowCount(); ++row) {
            const QModelIndex index = m_rows->index(row);
            if (index.data(KnowledgeDocumentList::SelectedRole).toBool())
                open.select(index, index);
        }
        QItemSelectionModel *selection = m_list->selectionModel();
        // Selecting again what is already selected is skipped, so nothing is announced when the
        // open document did not change.
        if (selection->selection() != open)
            selection->select(open, QItemSelectionModel::ClearAndSelect);
    };
    // A reset or an insertion can bring in the open document's row, and dataChanged covers a row
    // whose role alone changed.
    connect(m_rows, &QAbstractItemModel::modelReset, this, mirrorOpenDocument);
    connect(m_rows, &QAbstractItemModel::rowsInserted, this, mirrorOpenDocument);
    connect(m_rows, &QAbstractItemModel::dataChanged, this, mirrorOpenDocument);
    // Rows that were there before the connections sent no signal, so the first state is mirrored
    // by hand.
    mirrorOpenDocument();
    const auto open = [this](const QModelIndex &index) {
        if (!m_model || !index.isValid())
            return;
        // Folder headers are rows of the same list; a row that yields no document opens nothing.
        if (const std::optional<KnowledgeDocument> document = m_rows->document(index.row())) {
            // A message about what was tried before (an import, an export) is not about this document.
            m_model->setError(std::nullopt);
            detach(m_model->select(*document), "reading a knowledge document");
        }
    };
    connect(m_list, &QListView::clicked, this, open);
    connect(m_list, &QListView::activated, this, open);

    m_emptyList = ui::styledLabel(QString(), ui::TextStyle::Body, sidebar, true);
    side->addWidget(m_emptyList);
    m_loadMore = new QPushButton(QStringLiteral("Load more"), sidebar);
    side->addWidget(m_loadMore);
    // The true asks for the next page to follow the documents already listed.
    connect(m_loadMore, &QPushButton::clicked, this, [this] { startSearch(true); });

    auto *actions = new QHBoxLayout;
    m_newDocument = new QPushButton(QStringLiteral("New document"), sidebar);
    m_import = new QPushButton(QString::fromUtf8("Import…"), sidebar);
    actions->addWidget(m_newDocument);
    actions->addWidget(m_import);
    actions->addStretch(1);
    side->addLayout(actions);
    connect(m_newDocument, &QPushButton::clicked, this, &KnowledgeLibraryView::newDocument);
    connect(m_import, &QPushButton::clicked, this, &KnowledgeLibraryView::importDocument);
    body->addWidget(sidebar);

    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    body->addWidget(line);

    // Two pages: the empty state and the document. syncDetail() decides which one is in front.
    m_detailStack = new QStackedWidget(this);
    m_empty = new EmptyState(
        QStringLiteral("books.vertical"), QStringLiteral("A place for durable knowledge"),
        QString::fromUtf8("Choose a document or add a Markdown note. Give each space’s members "
                          "only the access they need."),
        nullptr, m_detailStack);
    m_detailStack->addWidget(m_empty);
    m_detail = new QWidget(m_detailStack);
    auto *detail = new QVBoxLayout(m_detail);
    detail->setContentsMargins(20, 20, 20, 20);
    detail->setSpacing(12);
    auto *titleRow = new QHBoxLayout;
    // A title of hundreds of characters keeps to three lines, the rest of the pane to the document.
    auto *title = new ui::WrappingLabel(QString(), m_detail);
    title->setFont(ui::font(ui::TextStyle::Title2, title->font()));
    title->setMaximumLines(3);
    m_title = title;
    QFont titleFont = m_title->font();
    titleFont.setWeight(QFont::DemiBold);
    m_title->setFont(titleFont);
    titleRow->addWidget(m_title, 1);
    m_edit = new QPushButton(QStringLiteral("Edit"), m_detail);
    m_trashButton = new QPushButton(QStringLiteral("Trash"), m_detail);
    m_restore = new QPushButton(QStringLiteral("Restore"), m_detail);
    titleRow->addWidget(m_edit);
    titleRow->addWidget(m_trashButton);
    titleRow->addWidget(m_restore);
    detail->addLayout(titleRow);
    m_meta = ui::styledLabel(QString(), ui::TextStyle::Caption, m_detail, true);
    detail->addWidget(m_meta);
    auto *detailActions = new QHBoxLayout;
    auto *history = new QPushButton(QStringLiteral("History"), m_detail);
    auto *exporting = new QPushButton(QString::fromUtf8("Export Markdown…"), m_detail);
    detailActions->addWidget(history);
    detailActions->addWidget(exporting);
    detailActions->addStretch(1);
    detail->addLayout(detailActions);
    m_source = ui::styledLabel(QString(), ui::TextStyle::Caption, m_detail, false, true);
    detail->addWidget(m_source);
    detail->addWidget(ui::divider(m_detail));
    auto *scroll = new QScrollArea(m_detail);
    scroll->setAccessibleName(QStringLiteral("Document"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_body = new TeamMarkdownView(QString(), TeamLinkActions::application(), scroll);
    scroll->setWidget(m_body);
    detail->addWidget(scroll, 1);
    m_detailStack->addWidget(m_detail);
    body->addWidget(m_detailStack, 1);
    layout->addLayout(body, 1);

    // Asks for the selection at the moment of a click, so the buttons below act on the document
    // open then. It returns nothing once the model is gone or no document is open, and the click
    // has no effect.
    const auto shown = [this]() -> std::optional<KnowledgeDocument> {
        return m_model ? m_model->selected() : std::nullopt;
    };
    connect(m_edit, &QPushButton::clicked, this, [this, shown] {
        if (const auto document = shown())
            editDocument(*document);
    });
    connect(m_trashButton, &QPushButton::clicked, this, [this, shown] {
        if (const auto document = shown())
            confirmTrash(*document);
    });
    connect(m_restore, &QPushButton::clicked, this, [this, shown] {
        // Restoring happens at once, without the question that confirmTrash() puts before the same
        // model call.
        if (const auto document = shown(); document && m_model)
            detach(m_model->trashOrRestore(*document), "restoring a knowledge document");
    });
    connect(history, &QPushButton::clicked, this, [this, shown] {
        if (const auto document = shown())
            showHistory(*document);
    });
    // Exports the document as the model holds it, which includes saved text only; an open editor's
    // fields play no part.
    connect(exporting, &QPushButton::clicked, this, [this, shown] {
        if (const auto document = shown())
            exportDocument(*document);
    });

    // Comes last because the handlers write to widgets from every part built above. The three
    // calls after it draw what the model already holds, for which no signal will arrive.
    connectModel();
    rebuildPicker();
    syncSidebar();
    syncDetail();
}

// Ties each model signal to the part of the view it affects. The handlers take no state from the
// signals but read the model again, so the order in which signals arrive does not leave the
// widgets with old values.
void KnowledgeLibraryView::connectModel() {
    KnowledgeModel *model = m_model;
    // A new catalogue can rename the current space or bring the first organization library, so the
    // sidebar is redrawn along with the picker.
    connect(model, &KnowledgeModel::catalogueChanged, this, [this] {
        rebuildPicker();
        syncSidebar();
    });
    connect(model, &KnowledgeModel::spaceIDChanged, this, &KnowledgeLibraryView::spaceChanged);
    connect(model, &KnowledgeModel::deletedChanged, this, &KnowledgeLibraryView::filterChanged);
    connect(model, &KnowledgeModel::queryChanged, this, [this] {
        // While the user types, field and model agree and nothing is written. Setting equal text
        // would move the cursor to the end in the middle of an edit.
        if (m_model && m_search->text() != m_model->query())
            m_search->setText(m_model->query());
    });
    // The loop compiles because these signals share one type; a signal with other parameters needs
    // a connection of its own.
    for (auto signal : {&KnowledgeModel::documentsChanged, &KnowledgeModel::loadingChanged,
                        &KnowledgeModel::nextOffsetChanged, &KnowledgeModel::errorChanged})
        connect(model, signal, this, &KnowledgeLibraryView::syncSidebar);
    connect(model, &KnowledgeModel::selectedChanged, this, &KnowledgeLibraryView::syncDetail);
}

// Runs whenever the view is shown, not just the first time, so a library that was hidden is
// refreshed as it returns, with the same initial member passed again.
void KnowledgeLibraryView::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (m_model)
        detach(m_model->refresh(m_initialMemberID), "loading the knowledge library");
}

// Refills the picker from the model's spaces, projects and groups. Clearing the rows also loses
// the current one, so syncPicker() has to follow.
void KnowledgeLibraryView::rebuildPicker() {
    if (!m_model)
        return;
    const QList<KnowledgeSpaceChoice> choices =
        knowledgeSpaceChoices(m_model->spaces(), m_model->projects(), m_model->projectGroups());
    m_choices->clear();
    for (const KnowledgeSpaceChoice &choice : choices) {
        auto *item = new QStandardItem(choice.title);
        if (choice.section) {
            // A section title names a group of spaces and cannot be chosen.
            item->setFlags(Qt::NoItemFlags);
            QFont font = m_picker->font();
            font.setWeight(QFont::DemiBold);
            item->setFont(font);
        } else {
            // The placeholder comes through here as well: it can be chosen, but gets neither an id
            // nor an indent.
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            if (choice.spaceID) {
                item->setData(*choice.spaceID, kKnowledgeChoiceSpaceRole);
                // Set in under its section by spaces; read by its title alone.
                item->setText(QStringLiteral("    ") + choice.title);
                item->setData(choice.title, Qt::AccessibleTextRole);
            }
        }
        m_choices->appendRow(item);
    }
    syncPicker();
}

// Moves the picker to the row of the model's space. It only follows the model and never sets the
// space.
void KnowledgeLibraryView::syncPicker() {
    if (!m_model)
        return;
    // Row 0 is the placeholder. It remains the answer when no space is chosen, and also when the
    // chosen id is not among the rows.
    int chosen = 0;
    if (const std::optional<QString> &id = m_model->spaceID()) {
        for (int row = 0; row < m_choices->rowCount(); ++row) {
            if (m_choices->item(row)->data(kKnowledgeChoiceSpaceRole).toString() == *id) {
                chosen = row;
                break;
            }
        }
    }
    if (m_picker->currentIndex() != chosen)
        m_picker->setCurrentIndex(chosen);
}

// Redraws the left column from the model. Several signals lead here, often one after another, so
// the checkbox and the search field are written only when they differ, which leaves the user's
// typing alone.
void KnowledgeLibraryView::syncSidebar() {
    if (!m_model)
        return;
    const KnowledgeModel &model = *m_model;
    const std::optional<KnowledgeSpace> space = model.space();
    m_spaceRow->setVisible(space.has_value());
    if (space) {
        // A scope that is neither of the two named here is labelled as a member library.
        m_spaceKind->setText(
            space->scope == QLatin1String("organization") ? QStringLiteral("Shared organization library")
            : space->scope == QLatin1String("project")    ? QStringLiteral("Shared project library")
                                                          : QStringLiteral("Member library"));
    }
    // The button for adding an organization library is offered as long as the catalogue has none,
    // and goes when one appears.
    const bool hasOrganization =
        std::any_of(model.spaces().cbegin(), model.spaces().cend(),
                    [](const KnowledgeSpace &s) { return s.scope == QLatin1String("organization"); });
    m_addOrganization->setVisible(!hasOrganization);
    if (m_trash->isChecked() != model.deleted()) {
        // setChecked() emits toggled, which would hand the value straight back to setDeleted();
        // the blocker holds that signal for this scope.
        const QSignalBlocker blocker(m_trash);
        m_trash->setChecked(model.deleted());
    }
    if (m_search->text() != model.query())
        m_search->setText(model.query());
    m_progress->setVisible(model.loading());
    // While documents are loading the list does not count as empty, so "No documents found." is
    // not shown before the answer is in.
    const bool empty = model.documents().isEmpty() && !model.loading();
    m_emptyList->setVisible(empty);
    m_emptyList->setText(model.deleted() ? QStringLiteral("Trash is empty.")
                                         : QStringLiteral("No documents found."));
    m_loadMore->setVisible(model.nextOffset().has_value());
    ui::setBusy(*m_loadMore, model.loading(), QStringLiteral("Loading documents\u2026"));
    // A document needs a space to go into, and nothing is added while the Trash is shown.
    // newDocument() and importDocument() make the same test themselves.
    const bool canAdd = model.spaceID().has_value() && !model.deleted();
    m_newDocument->setEnabled(canAdd);
    m_import->setEnabled(canAdd);
    m_error->setText(model.error());
}

// Redraws the right side from the model's selection; without a model it behaves as if nothing were
// selected.
void KnowledgeLibraryView::syncDetail() {
    const std::optional<KnowledgeDocument> document = m_model ? m_model->selected() : std::nullopt;
    if (!document) {
        // The detail widgets keep their last contents behind the empty page and are filled again
        // before they next come to the front.
        ui::showPage(*m_detailStack, *m_empty);
        return;
    }
    m_title->setText(document->title);
    // A trashed document offers Restore in place of Edit and Trash, so it has to be restored
    // before it can be edited here.
    const bool trashed = document->trashed();
    m_edit->setVisible(!trashed);
    m_trashButton->setVisible(!trashed);
    m_restore->setVisible(trashed);
    m_meta->setText(joinedParts({QStringLiteral("Revision ") + QString::number(document->revision),
                                 document->updatedBy, dateLabel(document->updatedAt)}));
    m_source->setVisible(!document->sourceUrl.isEmpty());
    m_source->setText(QStringLiteral("Source: ") + document->sourceUrl);
    // The body is optional in the record; a document without one is shown as empty text.
    const QString text = document->body.value_or(QString());
    // Equal text is not set again, so a change to the title or revision alone does not render the
    // document anew.
    if (m_body->source() != text)
        m_body->setSource(text);
    ui::showPage(*m_detailStack, *m_detail);
}

// Follows a change of space, whether it came from the picker or from the model itself. The picker
// and sidebar are brought up to date before the selection is checked and the new search starts.
void KnowledgeLibraryView::spaceChanged() {
    if (!m_model)
        return;
    syncPicker();
    syncSidebar();
    const std::optional<KnowledgeDocument> &selected = m_model->selected();
    // A document from another space must not stay open beside the new list. With no space chosen,
    // whatever is open is closed.
    if (selected && (!m_model->spaceID() || selected->spaceId != *m_model->spaceID()))
        m_model->setSelected(std::nullopt);
    startSearch(false);
}

// Follows a change of the Trash filter, and like spaceChanged() ends in a search from the
// beginning, since the listed documents belong to the other state.
void KnowledgeLibraryView::filterChanged() {
    if (!m_model)
        return;
    syncSidebar();
    const std::optional<KnowledgeDocument> &selected = m_model->selected();
    // The two flags must agree: a trashed document stays open only while the Trash is shown, a
    // live one only while it is not.
    if (selected && selected->trashed() != m_model->deleted())
        m_model->setSelected(std::nullopt);
    startSearch(false);
}

// With more set, the model is asked to continue the current result; without it, to search afresh.
// Failures are not handled here but show through the model's error, which syncSidebar() displays.
void KnowledgeLibraryView::startSearch(bool more) {
    if (m_model)
        detach(m_model->search(more), "searching the knowledge library");
}

// Opens a heap-allocated dialog without blocking: open() returns at once, and the dialog deletes
// itself on closing. Callers must not use the pointer afterwards without a check, and the members
// that remember a sheet have to turn null with it, or the next one would not open.
void KnowledgeLibraryView::presentSheet(QDialog *sheet) {
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->open();
}

void KnowledgeLibraryView::newDocument() {
    if (!m_model || !m_model->spaceID() || m_model->deleted())
        return;
    // A document without an id stands for a new one, which editDocument() recognises.
    editDocument(KnowledgeDocument{});
}

// Serves both new and existing documents, and does nothing while an editor is already open, so two
// drafts are never edited side by side.
void KnowledgeLibraryView::editDocument(const KnowledgeDocument &document) {
    if (!m_model || m_editor)
        return;
    // The empty id leads to a fresh draft in the chosen space. Otherwise the draft is made from
    // the given document, which need not be the one selected by the time it is saved.
    KnowledgeDraft draft = document.id.isEmpty()
                               ? KnowledgeDraft::newDocument(m_model->spaceID().value_or(QString()))
                               : KnowledgeDraft::editing(document);
    m_editor = new KnowledgeEditor(*m_model, std::move(draft), this);
    presentSheet(m_editor);
}

// Makes the same demands as the button's enabled state, and needs a chooser to be set. The rest of
// the import happens in importFrom() once a path arrives.
void KnowledgeLibraryView::importDocument() {
    if (!m_model || !m_model->spaceID() || m_model->deleted() || !m_openChooser)
        return;
    // The file dialog outlasts this call, so the callback holds a pointer that turns null with the
    // view instead of a bare this.
    const QPointer<KnowledgeLibraryView> self(this);
    m_openChooser(this, [self](std::optional<QString> path) {
        if (self && path && !path->isEmpty())
            self->importFrom(*path);
    });
}

// Tests the space and the editor again, since either may have changed between opening the file
// dialog and picking a file.
void KnowledgeLibraryView::importFrom(const QString &path) {
    if (!m_model || !m_model->spaceID() || m_editor)
        return;
    // The result is either a draft or the text of a failure. A failure goes to the model's error,
    // and no editor opens.
    std::variant<KnowledgeDraft, QString> read = importKnowledgeFile(path, *m_model->spaceID());
    if (const QString *failure = std::get_if<QString>(&read)) {
        m_model->setError(*failure);
        return;
    }
    m_model->setError(std::nullopt); // the file read: an earlier import's message is stale
    // Nothing is stored at this point: the file's text becomes a draft in the editor and reaches
    // the model through its Save button.
    m_editor = new KnowledgeEditor(*m_model, std::get<KnowledgeDraft>(std::move(read)), this);
    presentSheet(m_editor);
}

void KnowledgeLibraryView::exportDocument(const KnowledgeDocument &document) {
    if (!m_saveChooser)
        return;
    const QPointer<KnowledgeLibraryView> self(this);
    // The document is captured by value, so the file receives the text shown when the export
    // began, even if another document is opened while the dialog is up.
    m_saveChooser(this, knowledgeExportName(document.title), [self, document](std::optional<QString> path) {
        if (self && path && !path->isEmpty())
            self->exportTo(document, *path);
    });
}

// Writing the file does not need the model, which serves only to display a failure. A successful
// export leaves an earlier message in place.
void KnowledgeLibraryView::exportTo(const KnowledgeDocument &document, const QString &path) {
    if (const std::optional<QString> failure = exportKnowledgeDocument(document, path); failure && m_model)
        m_model->setError(*failure);
}

// Asks before a document goes to the Trash. The box is opened without waiting, so the move itself
// is done in the button's handler and not after this method returns.
void KnowledgeLibraryView::confirmTrash(const KnowledgeDocument &document) {
    if (m_trashConfirmation)
        return;
    auto *confirm = new QMessageBox(QMessageBox::Warning, QStringLiteral("Move document to Trash?"),
                                    QStringLiteral("Move document to Trash?"), QMessageBox::NoButton, this);
    confirm->setTextFormat(Qt::PlainText);
    confirm->setInformativeText(
        QString::fromUtf8("You can restore it from this space’s Trash. Revision history is kept."));
    QPushButton *move = confirm->addButton(QStringLiteral("Move to Trash"), QMessageBox::DestructiveRole);
    QPushButton *cancel = confirm->addButton(QMessageBox::Cancel);
    // Return alone never trashes.
    confirm->setDefaultButton(cancel);
    confirm->setEscapeButton(cancel);
    // The handler runs later, so it keeps a pointer that can be tested and its own copy of the
    // document. What is trashed is therefore the document the question was asked about, whatever
    // is selected by then.
    const QPointer<KnowledgeModel> model = m_model;
    connect(move, &QPushButton::clicked, this, [model, document] {
        if (model)
            detach(model->trashOrRestore(document), "moving a knowledge document to the Trash");
    });
    m_trashConfirmation = confirm;
    presentSheet(confirm);
}

// Opens the access sheet for the chosen space. Without a space there is no name to change and no
// member to grant anything, so nothing opens.
void KnowledgeLibraryView::showAccess() {
    if (!m_model || m_accessSheet)
        return;
    const std::optional<KnowledgeSpace> space = m_model->space();
    if (!space)
        return;
    // The sheet receives the space as it is now; its own changes go back through the model, which
    // the library follows by its signals.
    m_accessSheet = new KnowledgeAccessSheet(*m_model, *space, this);
    presentSheet(m_accessSheet);
}

// Opens the history of the given document, one such sheet at a time. The sheet copies the
// document, so it stays with it if the selection changes.
void KnowledgeLibraryView::showHistory(const KnowledgeDocument &document) {
    if (!m_model || m_historySheet)
        return;
    m_historySheet = new KnowledgeHistorySheet(*m_model, document, this);
    presentSheet(m_historySheet);
}

} // namespace kelm
