/*
 * Shows the bundled third-party notices as a searchable list beside the text of the chosen one.
 * Each show that the program itself asks for runs load(), which reads the index, fills the list
 * and selects the first notice. The choice lives in m_selectedID and the list's highlight only
 * mirrors it, so filtering can hide a row without changing the text on show. m_followingModel
 * marks highlight changes made by code, which must not count as a choice.
 */
#include "services/licenses/open_source_licenses_view.h"

#include "ui/text/ui_style.h"

#include <QFile>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QShortcut>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QStandardItemModel>
#include <QVBoxLayout>

namespace kelm {

namespace {

// Ties a row to its notice by id, since row numbers shift as the filter changes.
constexpr int kIdRole = Qt::UserRole + 1;
// Serves both as the document margin and in textPaneWidth(), which would measure wrongly if the
// two differed.
constexpr int kTextInset = 12;
constexpr int kNoticeColumns = 80;

} // namespace

OpenSourceLicensesView::OpenSourceLicensesView(QWidget *parent)
    : OpenSourceLicensesView(OpenSourceNotice::bundledDirectory(), parent) {}

// Only builds the widgets. Nothing is read from disk before the first show, so a missing directory
// is reported then and not here.
OpenSourceLicensesView::OpenSourceLicensesView(std::optional<QString> directory, QWidget *parent)
    : QWidget(parent)
    , m_directory(std::move(directory))
    , m_text(initialText) {
    setMinimumSize(760, 500);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);

    auto *title = new QLabel(QStringLiteral("Open Source Licenses"), this);
    title->setFont(ui::font(ui::TextStyle::Title2, font()));
    column->addWidget(title);
    auto *subtitle =
        new QLabel(QStringLiteral("Third-party notices distributed with Corvanta Kelm. These licenses "
                                  "apply to their respective components."),
                   this);
    subtitle->setWordWrap(true);
    ui::makeSecondary(subtitle);
    column->addWidget(subtitle);

    m_errorLabel = new ui::AnnouncedLabel(this);
    m_errorLabel->setObjectName(QStringLiteral("licensesError"));
    m_errorLabel->setWordWrap(true);
    ui::makeSecondary(m_errorLabel);
    m_errorLabel->hide();
    column->addWidget(m_errorLabel);

    m_split = new QSplitter(Qt::Horizontal, this);
    // Otherwise a drag could squeeze either side down to nothing.
    m_split->setChildrenCollapsible(false);
    auto *left = new QWidget(m_split);
    // resizeEvent() clamps the list to these same two widths, so change them together.
    left->setMinimumWidth(220);
    left->setMaximumWidth(360);
    auto *leftColumn = new QVBoxLayout(left);
    leftColumn->setContentsMargins(0, 0, 0, 0);
    m_search = new QLineEdit(left);
    m_search->setObjectName(QStringLiteral("licensesSearch"));
    m_search->setPlaceholderText(QStringLiteral("Search components"));
    m_search->setAccessibleName(QStringLiteral("Search components"));
    m_search->setClearButtonEnabled(true);
    leftColumn->addWidget(m_search);
    m_model = new QStandardItemModel(this);
    m_filter = new QSortFilterProxyModel(this);
    // The list sees only the proxy, so its row numbers are those of the filtered rows. The proxy
    // matches the title by default, anywhere in it and without regard to case: "lib" finds both
    // "zlib" and "LibPNG".
    m_filter->setSourceModel(m_model);
    m_filter->setFilterCaseSensitivity(Qt::CaseInsensitive);
    m_list = new QListView(left);
    m_list->setObjectName(QStringLiteral("licensesList"));
    m_list->setAccessibleName(QStringLiteral("Components"));
    m_list->setModel(m_filter);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setUniformItemSizes(true);
    leftColumn->addWidget(m_list, 1);

    m_textView = new QPlainTextEdit(m_split);
    m_textView->setObjectName(QStringLiteral("licenseText"));
    m_textView->setReadOnly(true);
    m_textView->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_textView->setMinimumWidth(360);
    m_textView->setAccessibleName(QStringLiteral("License text"));
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(12);
    m_textView->setFont(mono);
    m_textView->document()->setDocumentMargin(kTextInset);
    // The notices are wrapped already, mostly at 80 columns: wrapped again by the pane, nearly every line
    // would end in a word of its own. A narrow pane scrolls sideways instead.
    m_textView->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_textView->setPlainText(m_text);
    m_split->addWidget(left);
    m_split->addWidget(m_textView);
    // Extra width goes to the text, not to the list.
    m_split->setStretchFactor(1, 1);
    m_split->setSizes({260, 600});
    // Only a person's drag moves it (setSizes does not): from then on their sizes stay.
    connect(m_split, &QSplitter::splitterMoved, this, [this] { m_splitMoved = true; });
    column->addWidget(m_split, 1);

    // The window closes from the keyboard too.
    for (const QKeySequence &keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
        auto *shortcut = new QShortcut(keys, this);
        // Works wherever the focus is in the window, the search field included.
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, [this] { window()->close(); });
    }

    connect(m_search, &QLineEdit::textChanged, this, &OpenSourceLicensesView::setSearch);
    // Has to come after setModel(), which gives the list a new selection model; a connection made
    // earlier would listen to the old one.
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (m_followingModel)
            return;
        const QModelIndexList rows = m_list->selectionModel()->selectedRows();
        // Filtering a selected row away clears the view's selection but not the component on show.
        if (rows.isEmpty())
            return;
        select(rows.first().data(kIdRole).toString());
    });
}

QStringList OpenSourceLicensesView::visibleTitles() const {
    QStringList titles;
    for (int row = 0; row < m_filter->rowCount(); ++row)
        titles.append(m_filter->index(row, 0).data().toString());
    return titles;
}

// Serves typing and direct calls alike. Setting the field's text comes back here through
// textChanged, and that inner call finds the text equal and goes straight to filtering, so it ends
// after one round.
void OpenSourceLicensesView::setSearch(const QString &search) {
    if (m_search->text() != search)
        m_search->setText(search);
    {
        // Rows filtered away move the list's selection to a neighbour, which nobody chose.
        const QScopedValueRollback following(m_followingModel, true);
        m_filter->setFilterFixedString(search);
    }
    // Restores the highlight from m_selectedID. If zlib is on show and the search is "png", no row
    // is highlighted; once the search is cleared, zlib is highlighted again.
    showSelectionInList();
}

void OpenSourceLicensesView::showSelectionInList() {
    const QScopedValueRollback following(m_followingModel, true);
    for (int row = 0; row < m_filter->rowCount(); ++row) {
        const QModelIndex index = m_filter->index(row, 0);
        // Without a chosen id no row matches, and the highlight is cleared below.
        if (m_selectedID && index.data(kIdRole).toString() == *m_selectedID) {
            m_list->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
            return;
        }
    }
    // Filtered away: no other row shows as chosen meanwhile.
    m_list->selectionModel()->clear();
}

// Runs again on each such show and then returns to the first notice, whatever was chosen before.
void OpenSourceLicensesView::load() {
    std::optional<QList<OpenSourceNotice>> index;
    if (m_directory) {
        QFile file(*m_directory + QStringLiteral("/index.json"));
        if (file.open(QIODevice::ReadOnly))
            index = OpenSourceNotice::decodeIndex(file.readAll());
    }
    // Having no directory and failing to open the file both end here, with the message in place of
    // the list and text.
    if (!index) {
        m_error = unavailableText;
        m_errorLabel->setText(*m_error);
        m_errorLabel->show();
        m_split->hide();
        return;
    }
    m_notices = *index;
    // Rows from an earlier load would otherwise appear twice.
    m_model->clear();
    for (const OpenSourceNotice &notice : m_notices) {
        auto *item = new QStandardItem(notice.title);
        item->setData(notice.id, kIdRole);
        item->setEditable(false);
        m_model->appendRow(item);
    }
    if (m_error)
        return; // a failure stays for the life of the content
    // An empty index is not an error: nothing is selected and no notice text is read.
    select(m_notices.isEmpty() ? std::nullopt : std::optional<QString>(m_notices.first().id));
}

// The id is stored before the list is updated, because showSelectionInList() reads it. Choosing
// the same id again only repairs the highlight and does not read the file a second time.
void OpenSourceLicensesView::select(const std::optional<QString> &id) {
    const bool changed = id != m_selectedID;
    m_selectedID = id;
    showSelectionInList();
    if (!changed || !m_directory || !id)
        return;
    // Where two notices share an id, the first is the one shown.
    for (const OpenSourceNotice &notice : m_notices) {
        if (notice.id != *id)
            continue;
        // An unreadable notice costs only its own text: the message takes its place in the pane,
        // and the other components stay available.
        showText(notice.text(*m_directory).value_or(unreadableText));
        return;
    }
}

void OpenSourceLicensesView::showText(const QString &text) {
    m_text = text;
    // Replacing an equal text would lose the reader's place and selection.
    if (m_textView->toPlainText() == text)
        return;
    m_textView->setPlainText(text);
    m_textView->moveCursor(QTextCursor::Start);
    m_textView->ensureCursorVisible();
}

// The width at which a full 80-column line fits without sideways scrolling. With characters 7
// wide, a frame of 1 and a scroll bar of 14 it is 560 + 24 + 2 + 14 + 2 = 602. The font has a
// fixed pitch, so "m" stands for any character, and measuring the whole run avoids adding up a
// rounding error 80 times.
int OpenSourceLicensesView::textPaneWidth() const {
    const int columns =
        QFontMetrics(m_textView->font()).horizontalAdvance(QString(kNoticeColumns, QLatin1Char('m')));
    return columns + 2 * kTextInset + 2 * m_textView->frameWidth() +
           m_textView->verticalScrollBar()->sizeHint().width() + 2;
}

void OpenSourceLicensesView::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // The list gives up room, down to its least, before the notice has to scroll sideways.
    const int total = m_split->width() - m_split->handleWidth();
    // Before the splitter has a width there is nothing to divide.
    if (total <= 0 || m_splitMoved)
        return;
    // For a notice that needs 602: a total of 720 leaves 118, raised to 220, so the text gets 500
    // and scrolls; 900 gives the list 298 and the text exactly 602; 1100 leaves 498, cut to 360,
    // and the text gets 740.
    const int list = std::clamp(total - textPaneWidth(), 220, 360);
    m_split->setSizes({list, total - list});
}

void OpenSourceLicensesView::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // A spontaneous show comes from the window system, as when a minimised window returns. Loading
    // then would throw away the reader's choice.
    if (!event->spontaneous())
        load();
}

} // namespace kelm
