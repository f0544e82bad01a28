/*
 * Draws and measures label text through QTextLayout, so that line breaks, the line cap and the
 * selection are decided here and not by QLabel. Text goes from shownText to layOutLines, which
 * serves both the measuring in heightForWidth and the layout that is painted. laidOut keeps that
 * painted layout; paintEvent, textOrigin and positionAt all read it, so a click finds the
 * character drawn under it. The selection is two offsets, m_anchor and m_position, with -1 for
 * none. breakAnywhere stands apart and works on a plain string for rich-text labels.
 */
#include "ui/text/wrapping_label.h"

#include "ui/text/elided_label.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QTextOption>

#include <cmath>
#include <optional>

namespace kelm::ui {

namespace {

// Room for a line of about eighty characters, as QLabel gives a wrapping text.
constexpr int kHintColumns = 80;
constexpr int kMinimumColumns = 8;
// A run longer than this gets break opportunities in rich text.
constexpr int kLongestUnbrokenRun = 12;

} // namespace

WrappingLabel::WrappingLabel(const QString &text, QWidget *parent)
    : QLabel(text, parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
}

WrappingLabel::~WrappingLabel() = default;

// A negative count becomes 0, which means no cap. The kept layout is dropped and the parent layout
// told, since the height may change with the cap.
void WrappingLabel::setMaximumLines(int lines) {
    m_maximumLines = std::max(0, lines);
    m_layout.reset();
    updateGeometry();
    update();
}

// With a buddy, each "&" is dropped and the character after it kept as it stands: "S&&P &x"
// becomes "S&P x". An "&" at the very end has nothing after it and stays. Selection offsets count
// in this string.
QString WrappingLabel::shownText() const {
    const QString written = text();
    if (!buddy())
        return written;
    QString shown;
    shown.reserve(written.size());
    for (qsizetype i = 0; i < written.size(); ++i) {
        if (written[i] == u'&' && i + 1 < written.size())
            ++i;
        shown += written[i];
    }
    return shown;
}

qreal WrappingLabel::layOut(QTextLayout &layout, int width) const {
    return layOutLines(layout, shownText(), font(), width, lineCap(), alignment());
}

qreal layOutLines(QTextLayout &layout, const QString &text, const QFont &font, int width, int maximumLines,
                  Qt::Alignment alignment) {
    // A line feed ends a line, as QLabel shows it; the length and so every position stay the same.
    QString shown = text;
    shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
    const auto lay = [&](const QString &laid) {
        layout.setText(laid);
        layout.setFont(font);
        QTextOption option(alignment & Qt::AlignHorizontal_Mask);
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.setCacheEnabled(true);
        qreal height = 0;
        int lastStart = 0;
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // Line numbers start at 0, so reaching the cap means one line too many was begun and
            // the text goes on. With a cap of 2 this is the third line, and the start of the
            // second is returned.
            if (maximumLines > 0 && line.lineNumber() == maximumLines) {
                layout.endLayout();
                return std::optional<int>(lastStart);
            }
            lastStart = line.textStart();
            line.setLineWidth(std::max(1, width));
            line.setPosition(QPointF(0, height));
            height += line.height();
        }
        layout.endLayout();
        return std::optional<int>();
    };
    // The first pass finds out whether the text fits; only a text that does not is laid out again,
    // shortened. Take "alpha beta gamma" with one word to a line and a cap of 2: the cut is at 6,
    // "alpha " is kept and "beta gamma" is elided into the second line.
    const std::optional<int> cutAt = lay(shown);
    if (cutAt) {
        // The last line takes the rest of its paragraph, elided; a paragraph after it leaves "…" behind.
        QString rest = shown.mid(*cutAt);
        if (const qsizetype end = rest.indexOf(QChar::LineSeparator); end >= 0)
            rest = rest.left(end) + QString::fromUtf8("…");
        QString kept = shown.left(*cutAt);
        // The break made by wrapping becomes a real one here. Without it the elided text would be
        // wrapped together with the words before it and could start on the line above.
        if (!kept.isEmpty() && !kept.endsWith(QChar::LineSeparator))
            kept += QChar::LineSeparator;
        lay(kept + ElidedLabel::elided(rest, QFontMetrics(font), std::max(1, width)));
    }
    // Measured from the lines now in the layout, so a shortened text gives the height of its
    // second pass.
    qreal height = 0;
    for (int i = 0; i < layout.lineCount(); ++i)
        height = std::max(height, layout.lineAt(i).rect().bottom());
    return height;
}

QTextLayout &WrappingLabel::laidOut() const {
    // The same inner width that heightForWidth works out from the outer one, so the lines painted
    // break where the measured ones did.
    const int width = contentsRect().width() - 2 * margin();
    // Text, width and wrapping can change without a call into this class, so they are compared on
    // each use. The font is not compared: changeEvent drops the layout for it.
    if (!m_layout || m_laidWidth != width || m_laidText != shownText() || m_laidCap != lineCap()) {
        // Offsets into the old text mean nothing in the new one, so the selection goes with it.
        if (m_laidText != shownText()) {
            auto *self = const_cast<WrappingLabel *>(this);
            self->m_anchor = self->m_position = -1;
        }
        m_layout = std::make_unique<QTextLayout>();
        layOut(*m_layout, width);
        m_laidWidth = width;
        m_laidText = shownText();
        m_laidCap = lineCap();
    }
    return *m_layout;
}

int WrappingLabel::heightForWidth(int width) const {
    const QMargins frame = contentsMargins();
    if (!wordWrap())
        return sizeHint().height();
    // Frame and margin come off before the text is measured and are added back to the result. The
    // measuring uses a layout of its own, so widths a parent layout merely tries out do not
    // disturb the painted one.
    const int inner = width - frame.left() - frame.right() - 2 * margin();
    // Layouts ask for the same width over and over while they settle.
    if (m_measured.width != inner || m_measured.cap != lineCap() || m_measured.font != font() ||
        m_measured.text != shownText()) {
        int textHeight = 0;
        if (!shownText().isEmpty()) {
            QTextLayout layout;
            // Rounded up, so that a fraction of a pixel does not cut the last line.
            textHeight = int(std::ceil(layOut(layout, inner)));
        }
        m_measured = Measured{inner, lineCap(), font(), shownText(), textHeight};
    }
    return m_measured.height + frame.top() + frame.bottom() + 2 * margin();
}

QSize WrappingLabel::sizeHint() const {
    const QFontMetrics metrics(font());
    int natural = 0;
    for (const QString &line : shownText().split(QLatin1Char('\n')))
        natural = std::max(natural, metrics.horizontalAdvance(line));
    const QMargins frame = contentsMargins();
    const int chrome = frame.left() + frame.right() + 2 * margin();
    if (!wordWrap()) {
        const int height = shownText().isEmpty() ? 0 : metrics.height();
        return {natural + chrome + 1, height + frame.top() + frame.bottom() + 2 * margin()};
    }
    // The widest paragraph sets the width, up to kHintColumns average characters. At 7 pixels a
    // character and no frame or margin, a text 900 wide asks for 561 and one 200 wide for 201; the
    // added pixel leaves room for rounding in the measured advance.
    const int width = std::min(natural, metrics.averageCharWidth() * kHintColumns) + chrome + 1;
    return {width, heightForWidth(width)};
}

QSize WrappingLabel::minimumSizeHint() const {
    const QSize hint = sizeHint();
    const QMargins frame = contentsMargins();
    const QFontMetrics metrics(font());
    // How far the label may be squeezed: eight average characters when it wraps, the width of
    // three "…" when it elides. A text shorter than that asks for no more than its own hint.
    const int least = (wordWrap() ? metrics.averageCharWidth() * kMinimumColumns
                                  : metrics.horizontalAdvance(QString::fromUtf8("…")) * 3) +
                      frame.left() + frame.right() + 2 * margin();
    return {std::min(hint.width(), least), hint.height()};
}

void WrappingLabel::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    drawFrame(&painter);
    if (shownText().isEmpty())
        return;
    QTextLayout &layout = laidOut();
    // The whole text as help while it is cut short, unless the label was given help of its own.
    QString whole = shownText();
    whole.replace(QLatin1Char('\n'), QChar::LineSeparator);
    const QString help = layout.text() != whole ? shownText() : QString();
    // The help is touched only while the tooltip is still the one set here; both start empty. When
    // the text fits again, help is empty and the label's own tooltip is cleared.
    if (help != m_help && toolTip() == m_help) {
        m_help = help;
        setToolTip(help);
    }
    const QRect box = textBox();
    painter.setPen(palette().color(foregroundRole()));
    QList<QTextLayout::FormatRange> selections;
    // Dragging backwards leaves the position before the anchor: 9 and 4 select five characters
    // from 4.
    if (m_anchor >= 0 && m_position >= 0 && m_anchor != m_position) {
        QTextLayout::FormatRange range;
        range.start = std::min(m_anchor, m_position);
        range.length = std::abs(m_position - m_anchor);
        range.format.setBackground(palette().brush(QPalette::Highlight));
        range.format.setForeground(palette().brush(QPalette::HighlightedText));
        selections.append(range);
    }
    layout.draw(&painter, textOrigin(), selections, box);
}

QRect WrappingLabel::textBox() const {
    return contentsRect().adjusted(margin(), margin(), -margin(), -margin());
}

QPointF WrappingLabel::textOrigin() const {
    const QTextLayout &layout = laidOut();
    const QRect box = textBox();
    const qreal height = layout.lineCount() > 0 ? layout.lineAt(layout.lineCount() - 1).rect().bottom() : 0.0;
    qreal top = box.top();
    // Text 20 high in a box of 60 starts 20 down when centred and 40 down at the bottom. Text
    // taller than the box gets no negative offset, so its beginning stays in view.
    if (alignment() & Qt::AlignVCenter)
        top += std::max(0.0, (box.height() - height) / 2);
    else if (alignment() & Qt::AlignBottom)
        top += std::max(0.0, box.height() - height);
    return {qreal(box.left()), top};
}

bool WrappingLabel::selectable() const {
    return textInteractionFlags() & (Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
}

int WrappingLabel::positionAt(const QPoint &point) const {
    QTextLayout &layout = laidOut();
    if (layout.lineCount() == 0)
        return 0;
    const QPointF at = QPointF(point) - textOrigin();
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        // A point above the text falls to the first line and one below it to the last, so a drag
        // that leaves the label still selects.
        if (at.y() < line.rect().bottom() || i == layout.lineCount() - 1)
            return line.xToCursor(at.x());
    }
    return shownText().size();
}

QString WrappingLabel::selection() const {
    if (m_anchor < 0 || m_position < 0)
        return {};
    return shownText().mid(std::min(m_anchor, m_position), std::abs(m_position - m_anchor));
}

void WrappingLabel::selectAll() {
    m_anchor = 0;
    m_position = int(shownText().size());
    laidOut();
    update();
}

void WrappingLabel::copy() const {
    const QString chosen = selection();
    // With nothing selected, the clipboard keeps what it had.
    if (!chosen.isEmpty())
        QApplication::clipboard()->setText(chosen);
}

void WrappingLabel::mousePressEvent(QMouseEvent *event) {
    // A press handled here is kept from QLabel, which would otherwise start a selection of its own
    // beside this one.
    if (!selectable() || event->button() != Qt::LeftButton) {
        QLabel::mousePressEvent(event);
        return;
    }
    if (focusPolicy() != Qt::NoFocus)
        setFocus(Qt::MouseFocusReason);
    // Both ends meet at the press, which clears any earlier selection; moving the mouse then
    // shifts only m_position. positionAt runs before the assignment, so a reset in laidOut for
    // changed text cannot undo it.
    m_anchor = m_position = positionAt(event->position().toPoint());
    update();
    event->accept();
}

void WrappingLabel::mouseMoveEvent(QMouseEvent *event) {
    if (!selectable() || !(event->buttons() & Qt::LeftButton) || m_anchor < 0) {
        QLabel::mouseMoveEvent(event);
        return;
    }
    m_position = positionAt(event->position().toPoint());
    update();
    event->accept();
}

void WrappingLabel::mouseReleaseEvent(QMouseEvent *event) {
    if (!selectable()) {
        QLabel::mouseReleaseEvent(event);
        return;
    }
    // Where the platform has a selection clipboard, a finished selection is offered for
    // middle-click paste. A plain click selects nothing and leaves what is there.
    if (QApplication::clipboard()->supportsSelection() && !selection().isEmpty())
        QApplication::clipboard()->setText(selection(), QClipboard::Selection);
    event->accept();
}

void WrappingLabel::keyPressEvent(QKeyEvent *event) {
    if (selectable() && event->matches(QKeySequence::Copy)) {
        copy();
        event->accept();
        return;
    }
    if (selectable() && event->matches(QKeySequence::SelectAll)) {
        selectAll();
        event->accept();
        return;
    }
    // Passes over QLabel, whose own text handling knows nothing of this selection; QWidget ignores
    // keys it does not use, so they go on to the parent.
    QWidget::keyPressEvent(event);
}

void WrappingLabel::contextMenuEvent(QContextMenuEvent *event) {
    if (!selectable()) {
        QLabel::contextMenuEvent(event);
        return;
    }
    // popup returns at once, so the menu has to outlive this call; it deletes itself when it
    // closes.
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction *copying = menu->addAction(QStringLiteral("Copy"), this, &WrappingLabel::copy);
    copying->setEnabled(!selection().isEmpty());
    menu->addAction(QStringLiteral("Select All"), this, &WrappingLabel::selectAll);
    menu->popup(event->globalPos());
    event->accept();
}

// Counts UTF-16 units between spaces: a run of 12 stays as it is, while one of 13 gets 12 break
// marks, none after its last unit. Markup would be split like any other run, so tags and escaping
// have to be added afterwards.
QString breakAnywhere(const QString &text) {
    QString out;
    out.reserve(text.size() * 2);
    qsizetype runStart = 0;
    // One step past the end, so that the last run is written out too.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !text.at(i).isSpace())
            continue;
        const QStringView run = QStringView(text).mid(runStart, i - runStart);
        if (run.size() > kLongestUnbrokenRun) {
            for (qsizetype k = 0; k < run.size(); ++k) {
                out.append(run.at(k));
                // No mark goes between the halves of a surrogate pair, which would destroy the
                // character.
                if (k + 1 < run.size() && !run.at(k).isHighSurrogate())
                    out.append(QChar(0x200B));
            }
        } else {
            out.append(run);
        }
        if (i < text.size())
            out.append(text.at(i));
        runStart = i + 1;
    }
    return out;
}

void WrappingLabel::changeEvent(QEvent *event) {
    QLabel::changeEvent(event);
    // laidOut would not notice a new font, so its layout is dropped here. The height kept by
    // heightForWidth is compared with the font and needs no reset.
    if (event->type() == QEvent::FontChange) {
        m_layout.reset();
        updateGeometry();
    }
}

} // namespace kelm::ui
