/*
 * Lists the revisions of one document page by page and shows the text of the chosen one. The
 * constructor builds the widgets and requests the first page; load() adds a page's new revisions
 * to the list and stores the offset from which loadMore() continues. Choosing a row leads through
 * read() to runRead(), which puts the fetched revision into m_preview. sync() redraws the button,
 * the error line and the reader from m_nextOffset, m_error and m_preview. Both coroutines run
 * detached, so they test that the sheet still exists before they touch it after an await.
 */
#include "knowledge/views/knowledge_history_sheet.h"

#include "core/failure_text.h"
#include "knowledge/knowledge_model.h"
#include "model/text_parts.h"
#include "model/timestamps.h"
#include "platform/detached_task.h"
#include "platform/web_content.h"
#include "ui/keys/return_key.h"
#include "ui/markdown/team_markdown_view.h"
#include "ui/text/inline_error.h"
#include "ui/text/ui_style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QScrollArea>
#include <QStandardItemModel>
#include <QVBoxLayout>

namespace kelm {

namespace {

// Each row keeps its revision number under this role, so a choice need not be parsed out of the
// row's text.
constexpr int kKnowledgeRevisionRole = Qt::UserRole + 1;

// The offset is 0 for the first page and afterwards the nextOffset that the previous page
// reported.
QJsonObject knowledgeHistoryParams(const QString &id, qint64 offset) {
    QJsonObject params;
    params.insert(QStringLiteral("id"), id);
    params.insert(QStringLiteral("offset"), offset);
    params.insert(QStringLiteral("limit"), KnowledgeModel::kPageSize);
    return params;
}

QJsonObject knowledgeRevisionReadParams(const QString &id, qint64 revision) {
    QJsonObject params;
    params.insert(QStringLiteral("id"), id);
    params.insert(QStringLiteral("revision"), revision);
    return params;
}

} // namespace

// A revision with deletedAt set is one in which the document lay in the Trash: number 7 then gives
// the parts "Revision 7" and "Trash". Without it the second part is empty.
QString KnowledgeHistorySheet::revisionTitle(const KnowledgeRevision &revision) {
    return joinedParts({QStringLiteral("Revision ") + QString::number(revision.revision),
                        revision.deletedAt ? QStringLiteral("Trash") : QString()});
}

QString KnowledgeHistorySheet::revisionDetail(const KnowledgeRevision &revision) {
    return joinedParts({revision.authorName, dateLabel(revision.createdAt)});
}

// Keeps its own copy of the document, so a later selection in the library does not change whose
// history is listed.
KnowledgeHistorySheet::KnowledgeHistorySheet(KnowledgeModel &model, KnowledgeDocument document,
                                             QWidget *parent)
    : QDialog(parent)
    , m_model(&model)
    , m_document(std::move(document)) {
    // Its revisions may hold diagrams, drawn by the web engine: a window made ready for it is not rebuilt
    // (flickering, losing the keyboard) when the first one shows.
    prepareWindowForWebContent(this);
    ui::focusReturn(*this);
    const QString heading = joinedParts({QStringLiteral("History"), m_document.title});
    setWindowTitle(heading);
    setFixedSize(770, 550);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(12);
    QLabel *title = ui::styledLabel(heading, ui::TextStyle::Title2, this);
    ui::holdToLines(title);
    QFont titleFont = title->font();
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    layout->addWidget(title);

    auto *row = new QHBoxLayout;
    row->setSpacing(0);
    auto *column = new QVBoxLayout;
    column->setSpacing(8);
    m_items = new QStandardItemModel(this);
    m_list = new QListView(this);
    m_list->setModel(m_items);
    m_list->setAccessibleName(QStringLiteral("Revisions"));
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_list->setSpacing(4);
    column->addWidget(m_list, 1);
    m_loadMore = new QPushButton(QStringLiteral("Load more"), this);
    column->addWidget(m_loadMore);
    auto *listBox = new QWidget(this);
    listBox->setLayout(column);
    listBox->setFixedWidth(220);
    // The row has no spacing of its own, so this right margin is what holds the list off the
    // dividing line.
    column->setContentsMargins(0, 0, 12, 0);
    row->addWidget(listBox);
    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    row->addWidget(line);
    auto *scroll = new QScrollArea(this);
    scroll->setAccessibleName(QStringLiteral("Revision"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_reader = new TeamMarkdownView(placeholderText(), TeamLinkActions::application(), scroll);
    scroll->setWidget(m_reader);
    row->addWidget(scroll, 1);
    layout->addLayout(row, 1);

    m_errorLine = new InlineError(this);
    layout->addWidget(m_errorLine);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *close = new QPushButton(QStringLiteral("Close"), this);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    // Return closes it wherever the keyboard is, as it does the other sheets that list things to read.
    ui::returnPresses(*this, *close);
    connect(m_loadMore, &QPushButton::clicked, this, &KnowledgeHistorySheet::loadMore);
    // The index can be invalid, for example when the current row goes away, and then nothing is
    // read.
    const auto choose = [this](const QModelIndex &index) {
        if (index.isValid())
            read(index.data(kKnowledgeRevisionRole).toLongLong());
    };
    // A click on the row that is already current does not emit currentChanged, so this connection
    // is what lets it be read again, for instance after a failure.
    connect(m_list, &QListView::clicked, this, choose);
    connect(m_list, &QListView::activated, this, choose);
    // The list's current row is the revision being read: the keyboard's arrows, and the row the list
    // makes current as it takes the keyboard, read theirs; the body never asks for a choice already shown.
    connect(m_list->selectionModel(), &QItemSelectionModel::currentChanged, this, choose);
    // No page has arrived yet: "Load more" is hidden and the reader keeps its placeholder until
    // load() reports back.
    sync();
    detach(load(0), "loading a document's history");
}

void KnowledgeHistorySheet::sync() {
    m_loadMore->setVisible(m_nextOffset.has_value());
    m_errorLine->setText(m_error);
    // The placeholder stands in both before a first choice and for a revision that came without a
    // body.
    const QString text = m_preview && m_preview->body ? *m_preview->body : placeholderText();
    // sync() also runs when only the list grew; comparing first spares the reader from rendering
    // the same text again.
    if (m_reader->source() != text)
        m_reader->setSource(text);
}

// The last page leaves m_nextOffset empty, and then there is nothing more to ask for.
void KnowledgeHistorySheet::loadMore() {
    if (m_nextOffset)
        detach(load(*m_nextOffset), "loading a document's history");
}

QCoro::Task<void> KnowledgeHistorySheet::load(qint64 offset) {
    const QPointer<KnowledgeHistorySheet> self(this);
    const QPointer<KnowledgeModel> model = m_model;
    // An offset in the set is already on its way. Two quick presses of "Load more" both ask for,
    // say, offset 50, and the second ends here.
    if (!model || m_loadingOffsets.contains(offset))
        co_return;
    m_loadingOffsets.insert(offset);
    std::optional<KnowledgeHistoryPage> page;
    std::optional<QString> failure;
    // Decoding stands inside the try as well, so an exception from it is reported like one from
    // the call.
    try {
        QCoro::Task<QByteArray> sending =
            model->call(QStringLiteral("history"), knowledgeHistoryParams(m_document.id, offset));
        QByteArray bytes = co_await std::move(sending);
        page = decodeRecord<KnowledgeHistoryPage>(bytes);
    } catch (const std::exception &error) {
        failure = failureText(error);
    }
    // The sheet may have been closed and destroyed during the await, so this test precedes any use
    // of a member.
    if (!self)
        co_return;
    // Taken out after a failure too; otherwise that page could never be requested again.
    m_loadingOffsets.remove(offset);
    if (failure) {
        // m_nextOffset is left as it was, so "Load more" repeats the page that failed.
        m_error = failure;
        sync();
        co_return;
    }
    // The revision number is the list's identity: a page that overlaps one already shown adds only
    // what is new.
    for (const KnowledgeRevision &revision : std::as_const(page->history)) {
        // With revisions 9 to 5 listed, a page holding 5 to 1 skips 5 and adds four rows.
        if (m_listed.contains(revision.revision))
            continue;
        // The set, m_revisions and the item model grow together, so that row n of the list is
        // entry n of m_revisions.
        m_listed.insert(revision.revision);
        m_revisions.append(revision);
        auto *item =
            new QStandardItem(revisionTitle(revision) + QLatin1Char('\n') + revisionDetail(revision));
        item->setData(revision.revision, kKnowledgeRevisionRole);
        item->setEditable(false);
        m_items->appendRow(item);
    }
    // Replaced only after success. An empty value marks the end of the history and hides "Load
    // more" in sync().
    m_nextOffset = page->nextOffset;
    // The list took the keyboard before it had rows: its first row becomes current, as it would have.
    if (m_list->hasFocus() && !m_list->currentIndex().isValid() && m_items->rowCount() > 0)
        m_list->setCurrentIndex(m_items->index(0, 0));
    sync();
}

void KnowledgeHistorySheet::read(qint64 revision) {
    detach(runRead(revision), "reading a document revision");
}

// Fetches one revision of the document by number and shows it in the reader; the list and its
// paging state are not involved.
QCoro::Task<void> KnowledgeHistorySheet::runRead(qint64 revision) {
    const QPointer<KnowledgeHistorySheet> self(this);
    const QPointer<KnowledgeModel> model = m_model;
    if (!model)
        co_return;
    std::optional<KnowledgeDocument> document;
    std::optional<QString> failure;
    try {
        QCoro::Task<QByteArray> sending =
            model->call(QStringLiteral("read"), knowledgeRevisionReadParams(m_document.id, revision));
        QByteArray bytes = co_await std::move(sending);
        document = decodeRecord<KnowledgeDocument>(bytes);
    } catch (const std::exception &error) {
        failure = failureText(error);
    }
    if (!self)
        co_return;
    // A failed read leaves m_preview alone, so the text shown before stays in the reader with the
    // message beneath it.
    if (failure)
        m_error = failure;
    else
        m_preview = std::move(document);
    sync();
}

} // namespace kelm
