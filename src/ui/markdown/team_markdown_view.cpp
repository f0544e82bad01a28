#include "ui/markdown/team_markdown_view.h"

#include "markdown/team_markdown.h"
#include "platform/background_pool.h"
#include "platform/freed_memory.h"
#include "ui/markdown/team_code_copy_button.h"
#include "ui/markdown/team_markdown_layout.h"
#include "ui/markdown/team_selectable_prose.h"
#include "ui/text/ui_style.h"

#include <QDeadlineTimer>
#include <QEvent>
#include <QFileInfo>
#include <QFrame>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace kelm {

namespace {

// How much of a long text shows as plain text while its rows are worked out: a screen or two.
constexpr qsizetype previewLength = 3000;

bool isBreak(const TeamMarkdownBlock &block) {
    for (const TeamMarkdownIntent &intent : block.intents)
        if (intent.kind == TeamMarkdownIntent::Kind::ThematicBreak)
            return true;
    return false;
}

// The box behind a code block: the secondary colour, faint, in a rounded rectangle.
class CodeBox : public QWidget {
public:
    using QWidget::QWidget;
    TeamCodeCopyButton *copy = nullptr;
    QLabel *language = nullptr;
    TeamSelectableProse *prose = nullptr;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = palette().color(QPalette::Text);
        fill.setAlphaF(0.06);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()), 8, 8);
    }
};

// Stands in the layout for a long text's rows, which the view places itself: a layout asks its items,
// not the widget, for the height at a width.
class HeightItem : public QLayoutItem {
public:
    explicit HeightItem(std::function<int(int)> height)
        : m_height(std::move(height)) {}
    QSize sizeHint() const override { return QSize(0, m_height(std::max(m_geometry.width(), 1))); }
    QSize minimumSize() const override { return QSize(0, 0); }
    QSize maximumSize() const override { return QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX); }
    Qt::Orientations expandingDirections() const override { return {}; }
    void setGeometry(const QRect &rect) override { m_geometry = rect; }
    QRect geometry() const override { return m_geometry; }
    bool isEmpty() const override { return false; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return m_height(width); }

private:
    std::function<int(int)> m_height;
    QRect m_geometry;
};

} // namespace

TeamMarkdownView::TeamMarkdownView(const QString &source, TeamLinkActions actions, QWidget *parent)
    : QWidget(parent)
    , m_actions(std::move(actions))
    , m_layout(new QVBoxLayout(this)) {
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(10);
    // A host may give the view more height than its rows need (a scroll area fills its viewport): the
    // rest goes below the last row, never into the rows, which would stand apart with blank bands.
    m_layout->addStretch(1);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    fontMetricsChanged();
    m_step = new QTimer(this);
    m_step->setSingleShot(true);
    m_step->setInterval(0);
    connect(m_step, &QTimer::timeout, this, &TeamMarkdownView::step);
    m_saveHeights = new QTimer(this);
    m_saveHeights->setSingleShot(true);
    m_saveHeights->setInterval(heightsSaveMilliseconds);
    connect(m_saveHeights, &QTimer::timeout, this, &TeamMarkdownView::saveHeights);
    setSource(source);
}

TeamMarkdownView::~TeamMarkdownView() {
    if (m_saveHeights->isActive())
        saveHeights();
    // Rows worked out for the text shown, at the font shown, are kept for a view made again for it.
    if (m_long && !m_jobRunning && !m_nextSource && !m_rows.isEmpty())
        keep(Kept{m_source, std::exchange(m_rows, {}), std::exchange(m_heights, {}), font()});
    else if (m_long)
        letGoOfRows();
    // A long text's parses and layouts were made and dropped on several threads, whose heaps keep them.
    if (m_long || m_preview || m_jobRunning)
        returnFreedMemorySoon();
}

void TeamMarkdownView::letGoOfRows() {
    // A long text's rows hold tens of thousands of blocks, which take longer than a frame to free: a
    // worker lets go of them. The row of a long reply is released whenever it scrolls far out of view
    // (a newer reply growing below it), and every row of a conversation when it closes.
    letGoOn(WorkPool::TextLayout, std::exchange(m_rows, {}));
}

QList<TeamMarkdownRow> TeamMarkdownView::rows(const QList<TeamMarkdownBlock> &blocks) {
    QList<TeamMarkdownRow> result;
    bool lastWasProse = false;
    for (const TeamMarkdownBlock &block : blocks) {
        if (const std::optional<QString> language = block.codeLanguage()) {
            TeamMarkdownRow row;
            row.code = block.text;
            row.kind = language->toLower() == QLatin1String("mermaid") ? TeamMarkdownRow::Kind::Mermaid
                                                                       : TeamMarkdownRow::Kind::Code;
            row.language = language->isEmpty() ? QStringLiteral("Code") : *language;
            row.blocks = {block};
            result.append(std::move(row));
            lastWasProse = false;
        } else if (isBreak(block)) {
            result.append(TeamMarkdownRow{TeamMarkdownRow::Kind::Divider, {}, {}, {}});
            lastWasProse = false;
        } else if (lastWasProse) {
            result.last().blocks.append(block);
        } else {
            result.append(TeamMarkdownRow{TeamMarkdownRow::Kind::Prose, {block}, {}, {}});
            lastWasProse = true;
        }
    }
    return result;
}

void TeamMarkdownView::setSource(const QString &source) {
    if (source.size() >= longLength) {
        setLongSource(source);
        return;
    }
    if (m_long || m_jobRunning || m_nextSource || m_preview)
        leaveLongMode();
    if (source == m_source && !m_widgets.isEmpty())
        return;
    m_source = source;
    QList<TeamMarkdownRow> next = rows(TeamMarkdown::blocks(source));
    bool sameShape = next.size() == m_rows.size() && !m_widgets.isEmpty();
    for (qsizetype i = 0; sameShape && i < next.size(); ++i)
        sameShape = next[i].kind == m_rows[i].kind;
    if (!sameShape) {
        m_rows = std::move(next);
        rebuild();
        return;
    }
    for (qsizetype i = 0; i < next.size(); ++i)
        if (next[i] != m_rows[i])
            updateRow(m_widgets[i], next[i]);
    m_rows = std::move(next);
    updateGeometry();
}

QWidget *TeamMarkdownView::rowWidget(int index) const {
    return index >= 0 && index < m_widgets.size() ? m_widgets[index] : nullptr;
}

void TeamMarkdownView::rebuild() {
    for (QWidget *widget : std::as_const(m_widgets))
        delete widget;
    m_widgets.clear();
    for (const TeamMarkdownRow &row : std::as_const(m_rows)) {
        QWidget *widget = buildRow(row);
        m_layout->insertWidget(m_layout->count() - 1, widget);
        m_widgets.append(widget);
    }
    updateGeometry();
}

QWidget *TeamMarkdownView::buildRow(const TeamMarkdownRow &row) {
    const QPointer<TeamMarkdownView> self(this);
    auto open = [self](const QString &link) {
        if (self)
            self->activateLink(link);
    };
    switch (row.kind) {
    case TeamMarkdownRow::Kind::Divider:
        return ui::divider(this);
    case TeamMarkdownRow::Kind::Mermaid:
        if (m_actions.drawDiagram)
            return m_actions.drawDiagram(row.code, this);
        break;
    case TeamMarkdownRow::Kind::Prose:
        return new TeamSelectableProse(row.blocks, open, this);
    case TeamMarkdownRow::Kind::Code:
        break;
    }
    auto *box = new CodeBox(this);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);
    auto *header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    box->language = new QLabel(box);
    box->language->setTextFormat(Qt::PlainText);
    box->language->setFont(ui::font(ui::TextStyle::Caption, font()));
    ui::makeSecondary(box->language);
    header->addWidget(box->language);
    header->addStretch(1);
    box->copy = new TeamCodeCopyButton(box);
    box->copy->setClipboard(m_actions.clipboard);
    header->addWidget(box->copy);
    column->addLayout(header);
    box->prose = new TeamSelectableProse({}, open, box);
    column->addWidget(box->prose);
    updateRow(box, row);
    return box;
}

void TeamMarkdownView::updateRow(QWidget *widget, const TeamMarkdownRow &row) {
    switch (row.kind) {
    case TeamMarkdownRow::Kind::Divider:
        return;
    case TeamMarkdownRow::Kind::Mermaid:
        if (m_actions.drawDiagram) {
            if (m_actions.redrawDiagram)
                m_actions.redrawDiagram(widget, row.code);
            return;
        }
        break;
    case TeamMarkdownRow::Kind::Prose:
        static_cast<TeamSelectableProse *>(widget)->setBlocks(row.blocks);
        return;
    case TeamMarkdownRow::Kind::Code:
        break;
    }
    auto *box = static_cast<CodeBox *>(widget);
    box->language->setText(row.language);
    box->copy->setCopyText(row.code);
    box->prose->setBlocks(row.blocks);
}

int TeamMarkdownView::heightForWidth(int width) const {
    return m_layout->hasHeightForWidth() ? m_layout->totalHeightForWidth(width) : sizeHint().height();
}

int TeamMarkdownView::longHeightForWidth(int width) const {
    for (const Measured &measured : m_total)
        if (measured.width == width)
            return measured.height;
    if (!m_long) {
        const int height = m_preview ? savedHeight(width).value_or(previewHeight(width)) : 0;
        remember(m_total, width, height);
        return height;
    }
    // The rows the reader sees are measured for real; the rest count with what is known of them.
    const QRect visible = visibleArea();
    if (!visible.isEmpty()) {
        const std::vector<int> at = tops(width);
        for (qsizetype i = 0; i < m_rows.size(); ++i)
            if (m_widgets[i] && at[i] < visible.bottom() && at[i + 1] > visible.top())
                measureWidget(i, width);
    }
    const int height = tops(width).back();
    remember(m_total, width, height);
    return height;
}

int TeamMarkdownView::previewHeight(int width) const {
    // Layouts also ask at widths no text is read at (their minimum sizes); laying the preview out a few
    // characters a line there costs more than the real width does, and a count of its lines will do.
    if (width >= minimumTextWidth)
        return m_preview->heightForWidth(width);
    const QString text = m_preview->source();
    const qint64 lines =
        qint64(text.size()) * m_averageCharWidth / std::max(width, 1) + text.count(QLatin1Char('\n')) + 1;
    return int(lines * m_lineSpacing);
}

bool TeamMarkdownView::activateLink(const QString &link) {
    const std::optional<QUrl> destination = TeamMarkdown::destination(QUrl(link, QUrl::TolerantMode));
    if (!destination)
        return false;
    if (destination->scheme() == QLatin1String("kelm")) {
        // Judged by the application as written: "KELM:" is no conversation link.
        if (m_actions.openSession)
            m_actions.openSession(link);
        return true;
    }
    if (destination->isLocalFile()) {
        const QString path = destination->toLocalFile();
        if (QFileInfo::exists(path))
            showFileDialog(*destination);
        else
            showError(QStringLiteral("The file is no longer at ") + path + QLatin1Char('.'));
        return true;
    }
    if (m_actions.openExternal)
        m_actions.openExternal(*destination);
    return true;
}

void TeamMarkdownView::showFileDialog(const QUrl &file) {
    if (m_fileDialog)
        m_fileDialog->close();
    const QString name = QFileInfo(file.toLocalFile()).fileName();
    auto *dialog = new QMessageBox(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setWindowTitle(name.isEmpty() ? QStringLiteral("File") : name);
    dialog->setText(name.isEmpty() ? QStringLiteral("File") : name);
    dialog->setInformativeText(file.toLocalFile());
    dialog->setTextFormat(Qt::PlainText);
    QPushButton *open = dialog->addButton(QStringLiteral("Open"), QMessageBox::AcceptRole);
    QPushButton *reveal = dialog->addButton(QStringLiteral("Show in File Manager"), QMessageBox::ActionRole);
    dialog->addButton(QMessageBox::Cancel);
    const QPointer<TeamMarkdownView> self(this);
    connect(open, &QPushButton::clicked, this, [self, file] {
        if (self)
            self->performFileAction(file, false);
    });
    connect(reveal, &QPushButton::clicked, this, [self, file] {
        if (self)
            self->performFileAction(file, true);
    });
    m_fileDialog = dialog;
    dialog->open();
}

void TeamMarkdownView::performFileAction(const QUrl &file, bool reveal) {
    const QString path = file.toLocalFile();
    if (!QFileInfo::exists(path)) {
        showError(QStringLiteral("The file is no longer at ") + path + QLatin1Char('.'));
    } else if (reveal) {
        if (m_actions.revealFile)
            m_actions.revealFile(file);
    } else if (!m_actions.openFile || !m_actions.openFile(file)) {
        showError(QStringLiteral("The system could not open ") + QFileInfo(path).fileName() +
                  QLatin1Char('.'));
    }
}

void TeamMarkdownView::showError(const QString &message) {
    if (m_errorAlert)
        m_errorAlert->close();
    auto *alert = new QMessageBox(this);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::WindowModal);
    alert->setIcon(QMessageBox::Warning);
    alert->setWindowTitle(QString::fromUtf8("Couldn’t open file"));
    alert->setText(QString::fromUtf8("Couldn’t open file"));
    alert->setInformativeText(message);
    alert->setTextFormat(Qt::PlainText);
    alert->addButton(QMessageBox::Ok);
    m_errorAlert = alert;
    alert->open();
}

// Long texts

void TeamMarkdownView::setLongSource(const QString &source) {
    if (source == m_source && (m_long || m_jobRunning || m_nextSource))
        return;
    m_source = source;
    m_saved.clear();
    if (!m_long && m_widgets.isEmpty() && !m_preview && (adoptKept(source) || adoptSaved(source)))
        return;
    if (!m_long && m_widgets.isEmpty()) {
        // Nothing shown yet: the start shows as typed until the rows are worked out.
        if (!m_preview) {
            // Rendered as the rows will be, never as typed; a diagram waits for the rows.
            TeamLinkActions actions = m_actions;
            actions.drawDiagram = nullptr;
            actions.redrawDiagram = nullptr;
            m_preview = new TeamMarkdownView(previewOf(source), std::move(actions), this);
            m_preview->setObjectName(QStringLiteral("markdownPreview"));
            m_preview->show();
        } else {
            m_preview->setSource(previewOf(source));
        }
        m_total.clear();
        // A view not given its width yet places the preview when it gets one.
        if (testAttribute(Qt::WA_Resized))
            placePreview();
        showLongHeight(true);
        heightsChanged();
    }
    // One piece of work at a time: the newest text waits for the one in flight, whose result is still
    // newer than what is shown.
    m_nextSource = source;
    if (!m_jobRunning)
        QMetaObject::invokeMethod(this, &TeamMarkdownView::startJob, Qt::QueuedConnection);
}

QString TeamMarkdownView::previewOf(const QString &source) {
    // The end of the text: a reader meets a long reply at its end (following it as it streams, opening its
    // conversation at the end, scrolling up to it), which is what shows there once the rows are worked out.
    const qsizetype begin = std::max<qsizetype>(source.size() - previewLength, 0);
    if (begin == 0)
        return source;
    // It begins after a blank line outside code: a block cut in two would render as another kind (a table
    // as text, code as prose).
    QList<qsizetype> fences;
    for (qsizetype at = 0; (at = source.indexOf(QLatin1String("```"), at)) >= 0; at += 3)
        if (at == 0 || source[at - 1] == QLatin1Char('\n'))
            fences.append(at);
    const auto outsideCode = [&](qsizetype place) {
        return (std::lower_bound(fences.cbegin(), fences.cend(), place) - fences.cbegin()) % 2 == 0;
    };
    for (qsizetype at = begin; (at = source.indexOf(QLatin1String("\n\n"), at)) >= 0; ++at)
        if (outsideCode(at + 2))
            return source.mid(at + 2);
    return source.mid(begin);
}

std::list<TeamMarkdownView::Kept> &TeamMarkdownView::kept() {
    static std::list<Kept> layouts; // the newest first
    return layouts;
}

void TeamMarkdownView::keep(Kept layout) {
    std::list<Kept> &layouts = kept();
    layouts.push_front(std::move(layout));
    qsizetype length = 0;
    for (auto it = layouts.begin(); it != layouts.end();) {
        length += it->source.size();
        if (length <= keptLength) {
            ++it;
            continue;
        }
        letGoOn(WorkPool::TextLayout, std::move(it->rows));
        it = layouts.erase(it);
    }
}

std::optional<TeamMarkdownView::Kept> TeamMarkdownView::takeKept(const QString &source) {
    std::list<Kept> &layouts = kept();
    for (auto it = layouts.begin(); it != layouts.end(); ++it) {
        if (it->source.size() != source.size() || it->source != source)
            continue;
        Kept layout = std::move(*it);
        layouts.erase(it);
        return layout;
    }
    return std::nullopt;
}

qsizetype TeamMarkdownView::keptLayouts() {
    return qsizetype(kept().size());
}

void TeamMarkdownView::forgetKeptLayouts() {
    for (Kept &layout : kept())
        letGoOn(WorkPool::TextLayout, std::move(layout.rows));
    kept().clear();
}

bool TeamMarkdownView::adoptKept(const QString &source) {
    std::optional<Kept> layout = takeKept(source);
    if (!layout)
        return false;
    m_long = true;
    m_rows = std::move(layout->rows);
    m_widgets = QList<QWidget *>(m_rows.size(), nullptr);
    m_heights =
        layout->font == font() ? std::move(layout->heights) : std::vector<Heights>(size_t(m_rows.size()));
    showLongHeight(true);
    heightsChanged();
    // Heights at a width not known yet are measured in the background, as after a resize.
    if (testAttribute(Qt::WA_Resized) && width() > 0 && lacksHeights(width()))
        QMetaObject::invokeMethod(this, &TeamMarkdownView::startJob, Qt::QueuedConnection);
    return true;
}

bool TeamMarkdownView::adoptSaved(const QString &source) {
    if (!TeamMarkdownSavedHeights::attached())
        return false;
    m_saved = TeamMarkdownSavedHeights::find(TeamMarkdownSavedHeights::key(source), measure());
    if (m_saved.isEmpty() || source.size() > parsedAtOnceLength)
        return false; // parsed in the background, its whole height known meanwhile
    // Only parsed: the heights are the ones kept, at the width the view has if it has one.
    const int width = testAttribute(Qt::WA_Resized) ? this->width() : 0;
    TeamMarkdownLayout::Request request;
    request.source = source;
    request.pieceLength = pieceLength;
    for (const TeamMarkdownSavedHeights::AtWidth &saved : std::as_const(m_saved))
        if (saved.width == width)
            request.savedHeights = saved.heights;
    request.width = request.savedHeights.isEmpty() ? 0 : width;
    adopt(TeamMarkdownLayout::run(request));
    if (width > 0 && lacksHeights(width))
        QMetaObject::invokeMethod(this, &TeamMarkdownView::startJob, Qt::QueuedConnection);
    return true;
}

void TeamMarkdownView::leaveLongMode() {
    ++m_generation;
    m_nextSource.reset();
    delete m_preview;
    m_preview = nullptr;
    showLongHeight(false);
    if (m_long) {
        for (QWidget *widget : std::as_const(m_widgets))
            delete widget;
        m_widgets.clear();
        letGoOfRows();
        m_heights.clear();
        m_long = false;
    }
    m_total.clear();
    m_tops.clear();
    m_step->stop();
}

void TeamMarkdownView::startJob() {
    if (m_jobRunning)
        return;
    const int width = testAttribute(Qt::WA_Resized) ? this->width() : 0;
    TeamMarkdownLayout::Request request;
    if (m_nextSource) {
        request.source = std::move(*m_nextSource);
        m_nextSource.reset();
    } else if (!m_long || width <= 0 || !lacksHeights(width)) {
        return;
    }
    measureChrome();
    request.pieceLength = pieceLength;
    request.style = TeamProseStyle{font(), palette()};
    request.width = width;
    request.chrome.codeBox = m_codeChrome;
    request.chrome.divider = m_dividerHeight;
    request.chrome.drawsDiagrams = bool(m_actions.drawDiagram);
    if (request.source && !m_long)
        for (const TeamMarkdownSavedHeights::AtWidth &saved : std::as_const(m_saved))
            if (saved.width == width)
                request.savedHeights = saved.heights;
    if (m_long) {
        request.known = m_rows;
        request.knownHeights = QList<int>(m_rows.size(), -1);
        for (qsizetype i = 0; i < m_rows.size(); ++i)
            for (const Measured &measured : m_heights[size_t(i)])
                if (measured.width == width)
                    request.knownHeights[i] = measured.height;
    }
    m_jobRunning = true;
    m_jobWidth = width;
    const quint64 generation = m_generation;
    auto *watcher = new QFutureWatcher<TeamMarkdownLayout::Result>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        finishJob(generation, watcher->future().takeResult());
    });
    // Held: the view may close while the job runs, and its result is then freed on the worker.
    watcher->setFuture(runOn(WorkPool::TextLayout, [request = std::move(request), hold = FreedMemoryHold()] {
        return TeamMarkdownLayout::run(request);
    }));
}

void TeamMarkdownView::finishJob(quint64 generation, TeamMarkdownLayout::Result &&result) {
    m_jobRunning = false;
    if (generation == m_generation) {
        if (result.parsed) {
            adopt(std::move(result));
        } else if (m_long && result.rows.size() == m_rows.size() && result.width > 0) {
            for (qsizetype i = 0; i < m_rows.size(); ++i)
                if (result.heights[i] >= 0)
                    setRowHeight(i, result.width, result.heights[i]);
            heightsChanged();
            placeLongRows();
        }
        if (m_long && TeamMarkdownSavedHeights::attached())
            m_saveHeights->start();
    }
    startJob();
    scheduleStep();
}

void TeamMarkdownView::adopt(TeamMarkdownLayout::Result &&result) {
    m_tops.clear();
    if (!m_long) {
        for (QWidget *widget : std::as_const(m_widgets))
            delete widget;
        m_widgets.clear();
        m_rows.clear();
        m_heights.clear();
        m_long = true;
    }
    const qsizetype count = result.rows.size();
    QList<QWidget *> widgets(count, nullptr);
    std::vector<Heights> heights(static_cast<size_t>(count));
    for (qsizetype i = 0; i < count; ++i) {
        if (i >= m_rows.size())
            break;
        if (result.unchanged[i]) {
            widgets[i] = std::exchange(m_widgets[i], nullptr);
            heights[size_t(i)] = std::move(m_heights[size_t(i)]);
        } else if (m_widgets[i] && m_rows[i].kind == result.rows[i].kind) {
            // A row near the reader that changed (the end of a growing reply) keeps its widget and
            // whatever is selected in it.
            updateRow(m_widgets[i], result.rows[i]);
            widgets[i] = std::exchange(m_widgets[i], nullptr);
        }
    }
    for (QWidget *widget : std::as_const(m_widgets))
        delete widget;
    // The rows replaced are let go on a worker: a megabyte of blocks takes a while to free.
    letGoOn(WorkPool::TextLayout, std::exchange(m_rows, std::move(result.rows)));
    m_widgets = std::move(widgets);
    m_heights = std::move(heights);
    if (result.width > 0)
        for (qsizetype i = 0; i < count; ++i)
            if (result.heights[i] >= 0)
                setRowHeight(i, result.width, result.heights[i]);
    // The other widths an earlier run kept for this text count too: the width may be another by now.
    for (const TeamMarkdownSavedHeights::AtWidth &saved : std::exchange(m_saved, {}))
        if (saved.width != result.width && saved.heights.size() == count)
            for (qsizetype i = 0; i < count; ++i)
                setRowHeight(i, saved.width, saved.heights[i]);
    delete m_preview;
    m_preview = nullptr;
    showLongHeight(true);
    heightsChanged();
    placeLongRows();
    // The text replaced, its parse and its rows' layouts are let go on workers: once the text stops
    // changing, their heaps give the memory back.
    returnFreedMemorySoon();
}

void TeamMarkdownView::showLongHeight(bool shown) {
    if (shown == bool(m_heightItem))
        return;
    if (shown) {
        m_heightItem = new HeightItem([this](int width) { return longHeightForWidth(width); });
        m_layout->insertItem(m_layout->count() - 1, m_heightItem);
    } else {
        m_layout->removeItem(m_heightItem);
        delete std::exchange(m_heightItem, nullptr);
    }
}

void TeamMarkdownView::heightsChanged() {
    m_total.clear();
    m_tops.clear();
    // The layout keeps its answer for a width until told, and the parent's layout keeps its own.
    m_layout->invalidate();
    updateGeometry();
}

void TeamMarkdownView::setRowHeight(qsizetype index, int width, int height) const {
    m_tops.clear();
    remember(m_heights[size_t(index)], width, height);
}

void TeamMarkdownView::remember(Heights &heights, int width, int height) {
    for (Measured &measured : heights)
        if (measured.width == width) {
            measured.height = height;
            return;
        }
    if (heights.size() == heights.capacity())
        heights.remove(0);
    heights.append(Measured{width, height});
}

int TeamMarkdownView::rowHeight(qsizetype index, int width) const {
    const Heights &heights = m_heights[size_t(index)];
    for (const Measured &measured : heights)
        if (measured.width == width)
            return measured.height;
    const TeamMarkdownRow &row = m_rows[index];
    if (row.kind == TeamMarkdownRow::Kind::Divider)
        return std::max(m_dividerHeight, 1);
    // Text wraps into about as much area at any width.
    if (!heights.isEmpty()) {
        const Measured &last = heights.back();
        return std::max(1, int(qint64(last.height) * last.width / std::max(width, 1)));
    }
    qsizetype characters = 0;
    for (const TeamMarkdownBlock &block : row.blocks)
        characters += block.text.size() + 8;
    const qint64 lines = characters * m_averageCharWidth / std::max(width, 1) + row.blocks.size();
    return int(lines * m_lineSpacing);
}

int TeamMarkdownView::measureWidget(qsizetype index, int width) const {
    for (const Measured &measured : m_heights[size_t(index)])
        if (measured.width == width)
            return measured.height;
    QWidget *widget = m_widgets[index];
    widget->ensurePolished();
    if (QLayout *layout = widget->layout())
        layout->activate();
    const int height = std::max(
        widget->hasHeightForWidth() ? widget->heightForWidth(width) : widget->sizeHint().height(), 0);
    setRowHeight(index, width, height);
    m_total.clear();
    return height;
}

std::vector<int> TeamMarkdownView::tops(int width) const {
    for (const Tops &known : m_tops)
        if (known.width == width && known.at.size() == size_t(m_rows.size()) + 1)
            return known.at;
    std::vector<int> at(size_t(m_rows.size()) + 1, 0);
    int top = 0;
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        at[size_t(i)] = top;
        top += rowHeight(i, width) + (i + 1 < m_rows.size() ? m_layout->spacing() : 0);
    }
    at.back() = top;
    if (m_tops.size() == m_tops.capacity())
        m_tops.remove(0);
    m_tops.append(Tops{width, at});
    return at;
}

bool TeamMarkdownView::lacksHeights(int width) const {
    for (const Heights &heights : m_heights)
        if (std::none_of(heights.begin(), heights.end(),
                         [width](const Measured &measured) { return measured.width == width; }))
            return true;
    return false;
}

QRect TeamMarkdownView::visibleArea() const {
    return isVisible() ? visibleRegion().boundingRect() : QRect();
}

void TeamMarkdownView::releaseLongWidget(qsizetype index) {
    delete std::exchange(m_widgets[index], nullptr);
}

void TeamMarkdownView::placeLongRows() {
    if (!m_long) {
        placePreview();
        return;
    }
    const int width = this->width();
    if (width <= 0)
        return;
    const QRect visible = visibleArea();
    std::vector<int> at = tops(width);
    bool changed = false;
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        if (!m_widgets[i] ||
            std::any_of(m_heights[size_t(i)].begin(), m_heights[size_t(i)].end(),
                        [width](const Measured &measured) { return measured.width == width; }))
            continue;
        // A widget not measured at this width would lay itself out on being resized: only the ones in
        // sight may, the others go and come back when they are near again.
        if (at[size_t(i)] < visible.bottom() && at[size_t(i) + 1] > visible.top()) {
            const int before = rowHeight(i, width);
            changed = measureWidget(i, width) != before || changed;
        } else {
            releaseLongWidget(i);
        }
    }
    if (changed) {
        at = tops(width);
        heightsChanged();
    }
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        QWidget *widget = m_widgets[i];
        if (!widget)
            continue;
        const QRect geometry(0, at[size_t(i)], width, rowHeight(i, width));
        if (widget->geometry() != geometry)
            widget->setGeometry(geometry);
        if (widget->isHidden())
            widget->show();
    }
}

bool TeamMarkdownView::stepPending() const {
    if (!m_long || width() <= 0)
        return false;
    const QRect visible = visibleArea();
    const int margin = std::max(visible.height(), 300);
    const std::vector<int> at = tops(width());
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        const bool near = !visible.isEmpty() && at[size_t(i)] < visible.bottom() + margin &&
                          at[size_t(i) + 1] > visible.top() - margin;
        const bool kept = !visible.isEmpty() && at[size_t(i)] < visible.bottom() + 2 * margin &&
                          at[size_t(i) + 1] > visible.top() - 2 * margin;
        if ((near && !m_widgets[i]) || (!kept && m_widgets[i]))
            return true;
    }
    return false;
}

void TeamMarkdownView::scheduleStep() {
    if (m_long && !m_step->isActive())
        m_step->start();
}

void TeamMarkdownView::step() {
    buildRows(false);
}

void TeamMarkdownView::buildRowsInSight() {
    buildRows(true);
}

void TeamMarkdownView::buildRows(bool wholeSight) {
    if (!m_long || width() <= 0)
        return;
    const QDeadlineTimer deadline(stepMilliseconds);
    const int width = this->width();
    const QRect visible = visibleArea();
    const int margin = std::max(visible.height(), 300);
    std::vector<int> at = tops(width);
    const auto overlaps = [&](qsizetype i, int above, int below) {
        return !visible.isEmpty() && at[size_t(i)] < visible.bottom() + below &&
               at[size_t(i) + 1] > visible.top() - above;
    };
    // The rows in sight first, then outward from them.
    QList<qsizetype> order;
    for (qsizetype i = 0; i < m_rows.size(); ++i)
        if (!m_widgets[i] && overlaps(i, 0, 0))
            order.append(i);
    QList<qsizetype> around;
    for (qsizetype i = 0; i < m_rows.size(); ++i)
        if (!m_widgets[i] && !overlaps(i, 0, 0) && overlaps(i, margin, margin))
            around.append(i);
    const int middle = visible.center().y();
    std::sort(around.begin(), around.end(), [&](qsizetype a, qsizetype b) {
        const auto distance = [&](qsizetype i) {
            return std::min(std::abs(at[size_t(i)] - middle), std::abs(at[size_t(i) + 1] - middle));
        };
        return distance(a) < distance(b);
    });
    const qsizetype inSight = order.size();
    order += around;
    bool changed = false;
    bool built = false;
    for (qsizetype n = 0; n < order.size(); ++n) {
        const qsizetype i = order[n];
        if (built && deadline.hasExpired() && !(wholeSight && n < inSight))
            break;
        QWidget *widget = buildRow(m_rows[i]);
        widget->hide();
        m_widgets[i] = widget;
        const int before = rowHeight(i, width);
        // Measured where it is placed, so it lays out once, at the width it gets.
        if (auto *prose = qobject_cast<TeamSelectableProse *>(widget))
            prose->setKeepsMeasuredLayout(true);
        else if (auto *prose = widget->findChild<TeamSelectableProse *>())
            prose->setKeepsMeasuredLayout(true);
        m_tops.clear();
        m_heights[size_t(i)].erase(
            std::remove_if(m_heights[size_t(i)].begin(), m_heights[size_t(i)].end(),
                           [width](const Measured &measured) { return measured.width == width; }),
            m_heights[size_t(i)].end());
        changed = measureWidget(i, width) != before || changed;
        built = true;
    }
    for (qsizetype i = 0; i < m_rows.size(); ++i)
        if (m_widgets[i] && !overlaps(i, 2 * margin, 2 * margin))
            releaseLongWidget(i);
    if (changed)
        heightsChanged();
    placeLongRows();
    if (stepPending())
        m_step->start();
}

bool TeamMarkdownView::lacksHeightsAtItsWidth() const {
    return m_long && testAttribute(Qt::WA_Resized) && width() > 0 && lacksHeights(width());
}

bool TeamMarkdownView::workPending() const {
    return m_jobRunning || m_nextSource || m_step->isActive() || stepPending() || lacksHeightsAtItsWidth();
}

bool TeamMarkdownView::heightProvisional() const {
    // Heights an earlier run kept give the whole height while the text is parsed again.
    return (m_preview && !savedHeight(width())) || lacksHeightsAtItsWidth();
}

TeamMarkdownSavedHeights::Measure TeamMarkdownView::measure() {
    measureChrome();
    return TeamMarkdownSavedHeights::Measure{font().toString(), m_codeChrome, m_dividerHeight,
                                             bool(m_actions.drawDiagram), pieceLength};
}

void TeamMarkdownView::measureChrome() {
    if (m_codeChrome >= 0)
        return;
    // Measured once from real widgets, so the worker's heights are the widgets' own.
    std::unique_ptr<QWidget> box(
        buildRow(TeamMarkdownRow{TeamMarkdownRow::Kind::Code, {}, QStringLiteral("Code"), {}}));
    box->ensurePolished();
    box->layout()->activate();
    m_codeChrome = box->layout()->totalHeightForWidth(400);
    std::unique_ptr<QWidget> divider(ui::divider(this));
    m_dividerHeight = divider->sizeHint().height();
    m_tops.clear();
}

std::optional<int> TeamMarkdownView::savedHeight(int width) const {
    for (const TeamMarkdownSavedHeights::AtWidth &saved : m_saved) {
        if (saved.width != width)
            continue;
        int height = 0;
        for (const int row : saved.heights)
            height += row;
        return height + m_layout->spacing() * std::max<int>(int(saved.heights.size()) - 1, 0);
    }
    return std::nullopt;
}

void TeamMarkdownView::placePreview() {
    if (!m_preview)
        return;
    // The preview is the text's end: where its whole height is known already, it shows at the bottom.
    const int whole = longHeightForWidth(width());
    const int own = savedHeight(width()) ? previewHeight(width()) : whole;
    m_preview->setGeometry(0, std::max(whole - own, 0), width(), own);
}

void TeamMarkdownView::saveHeights() {
    m_saveHeights->stop();
    if (!m_long || m_jobRunning || m_nextSource || m_rows.isEmpty() || !TeamMarkdownSavedHeights::attached())
        return;
    const QString key = TeamMarkdownSavedHeights::key(m_source);
    const TeamMarkdownSavedHeights::Measure sizes = measure();
    // Every width at which each row has its height.
    for (const Measured &first : m_heights.front()) {
        QList<int> heights;
        heights.reserve(m_rows.size());
        for (const Heights &row : m_heights) {
            const auto at = std::find_if(row.begin(), row.end(),
                                         [&](const Measured &known) { return known.width == first.width; });
            if (at == row.end())
                break;
            heights.append(at->height);
        }
        if (heights.size() == m_rows.size())
            TeamMarkdownSavedHeights::save(key, sizes, {first.width, heights});
    }
}

void TeamMarkdownView::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    if (!m_long && !m_preview)
        return;
    placeLongRows();
    startJob();
    scheduleStep();
}

void TeamMarkdownView::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // A long text shown with its rows worked out (kept from its last view) builds the rows in sight before
    // its first frame, which would otherwise show bare ground where they go.
    if (m_long && !m_preview && width() > 0)
        buildRowsInSight();
}

void TeamMarkdownView::paintEvent(QPaintEvent *event) {
    QWidget::paintEvent(event);
    // Uncovered ground of a long text is a row about to be built.
    if (m_long && stepPending())
        scheduleStep();
}

void TeamMarkdownView::fontMetricsChanged() {
    const QFontMetrics metrics(font());
    m_averageCharWidth = metrics.averageCharWidth();
    m_lineSpacing = metrics.lineSpacing();
}

void TeamMarkdownView::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        fontMetricsChanged();
    // Heights depend on the font and the documents' colours on the palette: work them out again.
    if ((event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange) &&
        (m_long || m_jobRunning || m_nextSource)) {
        ++m_generation;
        m_codeChrome = -1;
        for (Heights &heights : m_heights)
            heights.clear();
        m_total.clear();
        m_tops.clear();
        m_saved.clear();
        if (!m_long && m_preview && TeamMarkdownSavedHeights::attached())
            m_saved = TeamMarkdownSavedHeights::find(TeamMarkdownSavedHeights::key(m_source), measure());
        m_nextSource = m_source;
        if (!m_jobRunning)
            QMetaObject::invokeMethod(this, &TeamMarkdownView::startJob, Qt::QueuedConnection);
    }
}

} // namespace kelm
