/*
 * Turns Markdown source into a column of row widgets and keeps the two in step as the source
 * changes. setSource groups the parsed blocks into rows and compares them with those shown: the
 * same kinds in the same order are updated in place, anything else rebuilds the column. m_rows and
 * m_widgets run in parallel, and updateRow knows a widget's class from its row's kind. Links
 * clicked in prose or code come back to activateLink, which sorts them by destination; a local
 * file passes through a dialog to performFileAction.
 */
#include "ui/team_markdown_view.h"

#include "markdown/team_markdown.h"
#include "ui/team_code_copy_button.h"
#include "ui/team_selectable_prose.h"
#include "ui/ui_style.h"

#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace kelm {

namespace {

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
    // buildRow sets these three before its first updateRow, which uses them unchecked.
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

} // namespace

TeamMarkdownView::TeamMarkdownView(const QString &source, TeamLinkActions actions, QWidget *parent)
    : QWidget(parent)
    , m_actions(std::move(actions))
    , m_layout(new QVBoxLayout(this)) {
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(10);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setSource(source);
}

// Two paragraphs, a code block and a third paragraph give three rows: Prose with two blocks, Code,
// and Prose with one.
QList<TeamMarkdownRow> TeamMarkdownView::rows(const QList<TeamMarkdownBlock> &blocks) {
    QList<TeamMarkdownRow> result;
    bool lastWasProse = false;
    for (const TeamMarkdownBlock &block : blocks) {
        // A set but empty language still means a code block, one whose fence names none; only an
        // unset one means something else.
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
            // The last row is sure to be prose here, since code and breaks both clear the flag.
            result.last().blocks.append(block);
        } else {
            result.append(TeamMarkdownRow{TeamMarkdownRow::Kind::Prose, {block}, {}, {}});
            lastWasProse = true;
        }
    }
    return result;
}

void TeamMarkdownView::setSource(const QString &source) {
    // The widget test lets the constructor's first call through even for an empty source, which
    // already equals the initial m_source.
    if (source == m_source && !m_widgets.isEmpty())
        return;
    m_source = source;
    QList<TeamMarkdownRow> next = rows(TeamMarkdown::blocks(source));
    // Text added to the last paragraph keeps the number and kinds of rows, so one widget is
    // updated; a code block begun after it adds a row and forces a rebuild.
    bool sameShape = next.size() == m_rows.size() && !m_widgets.isEmpty();
    for (qsizetype i = 0; sameShape && i < next.size(); ++i)
        sameShape = next[i].kind == m_rows[i].kind;
    if (!sameShape) {
        m_rows = std::move(next);
        rebuild();
        return;
    }
    // The comparison needs the old rows, so m_rows is replaced only after this loop.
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
    // Deleting a widget at once also drops its item from the layout, so the new rows start from an
    // empty column.
    for (QWidget *widget : std::as_const(m_widgets))
        delete widget;
    m_widgets.clear();
    for (const TeamMarkdownRow &row : std::as_const(m_rows)) {
        QWidget *widget = buildRow(row);
        m_layout->addWidget(widget);
        m_widgets.append(widget);
    }
    updateGeometry();
}

QWidget *TeamMarkdownView::buildRow(const TeamMarkdownRow &row) {
    // The callback is handed to child widgets and may be held longer than the view lives, so it
    // goes through a guarded pointer.
    const QPointer<TeamMarkdownView> self(this);
    auto open = [self](const QUrl &url) {
        if (self)
            self->activateLink(url);
    };
    switch (row.kind) {
    case TeamMarkdownRow::Kind::Divider:
        return ui::divider(this);
    case TeamMarkdownRow::Kind::Mermaid:
        // Without a drawing function the block falls through to the code box. updateRow tests the
        // same function, and the two must agree, because it casts the widget by that choice.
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
    // The label comes from the source text; as plain text, any tags in it are shown rather than
    // interpreted.
    box->language->setTextFormat(Qt::PlainText);
    box->language->setFont(ui::font(ui::TextStyle::Caption, font()));
    ui::makeSecondary(box->language);
    header->addWidget(box->language);
    header->addStretch(1);
    box->copy = new TeamCodeCopyButton(box);
    box->copy->setClipboard(m_actions.clipboard);
    header->addWidget(box->copy);
    column->addLayout(header);
    // The prose starts empty: updateRow below fills the box, so building and updating share one
    // path.
    box->prose = new TeamSelectableProse({}, open, box);
    column->addWidget(box->prose);
    updateRow(box, row);
    return box;
}

// `widget` must have been built for a row of the same kind, as the casts are unchecked; setSource
// makes sure of it by comparing kinds first.
void TeamMarkdownView::updateRow(QWidget *widget, const TeamMarkdownRow &row) {
    switch (row.kind) {
    case TeamMarkdownRow::Kind::Divider:
        return;
    case TeamMarkdownRow::Kind::Mermaid:
        if (m_actions.drawDiagram) {
            if (m_actions.redrawDiagram)
                m_actions.redrawDiagram(widget, row.code);
            // Returns even when there is no redraw function: the host's widget is not a CodeBox
            // and must not reach the cast below.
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

// The layout answers for a width only when some row's height depends on it; otherwise the size
// hint's height holds for every width.
int TeamMarkdownView::heightForWidth(int width) const {
    return m_layout->hasHeightForWidth() ? m_layout->totalHeightForWidth(width) : sizeHint().height();
}

// The result tells whether the link passed the filter, not whether anything opened: a missing file
// or an unset action gives true as well.
bool TeamMarkdownView::activateLink(const QUrl &url) {
    const std::optional<QUrl> destination = TeamMarkdown::destination(url);
    if (!destination)
        return false;
    if (destination->scheme().toLower() == QLatin1String("kelm")) {
        if (m_actions.openSession)
            m_actions.openSession(*destination);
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
    // At most one file dialog stands at a time; a new click replaces the earlier one, which
    // deletes itself on closing.
    if (m_fileDialog)
        m_fileDialog->close();
    const QString name = QFileInfo(file.toLocalFile()).fileName();
    auto *dialog = new QMessageBox(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    // A path ending in a slash, such as "/tmp/docs/", has no file name, so a general label stands
    // in.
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
    // Returns without waiting for an answer; the button handlers carry on from here.
    dialog->open();
}

void TeamMarkdownView::performFileAction(const QUrl &file, bool reveal) {
    const QString path = file.toLocalFile();
    // Checked again, since the file may have gone while the dialog was open.
    if (!QFileInfo::exists(path)) {
        showError(QStringLiteral("The file is no longer at ") + path + QLatin1Char('.'));
    } else if (reveal) {
        if (m_actions.revealFile)
            m_actions.revealFile(file);
    } else if (!m_actions.openFile || !m_actions.openFile(file)) {
        // Reached when the opener reports failure and also when none is set. A reveal gives no
        // result, so it has no such message.
        showError(QStringLiteral("The system could not open ") + QFileInfo(path).fileName() +
                  QLatin1Char('.'));
    }
}

// Every caller reports a file problem, which the fixed title relies on. An alert still open is
// replaced, and the call returns before the new one is dismissed.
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

} // namespace kelm
