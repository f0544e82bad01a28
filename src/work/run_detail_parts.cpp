/*
 * Builds the labels, hosts, symbol rows and closing box that the run sheet is put together from,
 * and turns tones and symbol names into colours and icons. Colours are taken from the palette of
 * the widget passed in, so the same tone can differ between themes. SymbolRow remembers its last
 * symbol and colour to avoid repainting its icon, and ClosingRecord combines such a row with two
 * labels over a painted background.
 */
#include "work/run_detail_parts.h"

#include "model/text_parts.h"
#include "model/timestamps.h"
#include "model/work_indicator_state.h"
#include "ui/text/wrapping_label.h"
#include "ui/theme/kelm_theme.h"
#include "ui/theme/tinted_box.h"
#include "ui/widgets/work_symbols.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace kelm::run_parts {

namespace {

// The status symbols of this sheet that the shared symbol set draws under another name.
QString drawable(const QString &symbol) {
    // Names without an entry here pass through unchanged, so a new status symbol needs a line only
    // if WorkSymbols draws it under another name.
    if (symbol == QLatin1String("checkmark.circle.fill"))
        return QStringLiteral("checkmark");
    if (symbol == QLatin1String("circle.inset.filled"))
        return QStringLiteral("play.fill");
    if (symbol == QLatin1String("forward.end.circle"))
        return QStringLiteral("forward.end");
    if (symbol == QLatin1String("exclamationmark.circle.fill"))
        return QStringLiteral("exclamationmark.circle");
    return symbol;
}

} // namespace

// Draws into the middle 24 pixels of a 32 pixel square, which leaves 4 on each side for strokes
// that reach past the edge.
QIcon symbolIcon(const QString &symbol, const QColor &colour) {
    QPixmap pixmap(32, 32);
    // A new QPixmap has undefined content, so it is cleared before anything is drawn over it.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    WorkSymbols::paint(&painter, QRectF(4, 4, 24, 24), drawable(symbol), colour);
    // Painting has to end before the pixmap is copied into the icon.
    painter.end();
    return QIcon(pixmap);
}

QColor toneColor(RunDetailTone tone, const QWidget *widget) {
    const QPalette &palette = widget->palette();
    switch (tone) {
    case RunDetailTone::green:
        return KelmTheme::workGreen(palette);
    case RunDetailTone::blue:
        return KelmTheme::workBlue(palette);
    case RunDetailTone::red:
        return KelmTheme::workRed(palette);
    case RunDetailTone::amber:
        return KelmTheme::workAmber(palette);
    case RunDetailTone::waiting:
        return KelmTheme::workWaiting(palette);
    case RunDetailTone::secondary:
        break;
    }
    // Reached for the secondary tone and for a value outside the enumeration.
    return ui::secondaryTextColor(widget);
}

// With `selectable` the interaction flags are replaced, not extended: the text can be selected by
// mouse, but links in it are not clickable.
QLabel *textLabel(const QString &text, QWidget *parent, ui::TextStyle style, bool selectable) {
    auto *label = new ui::WrappingLabel(text, parent);
    label->setFont(ui::font(style));
    if (selectable)
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

QLabel *secondary(const QString &text, QWidget *parent, ui::TextStyle style) {
    QLabel *label = textLabel(text, parent, style);
    ui::makeSecondary(label);
    return label;
}

QFrame *divider(QWidget *parent) {
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// A hidden label keeps its old text. That text can't reappear, because the new one is set before
// the label is made visible.
void showText(QLabel *label, bool shown, const QString &text) {
    if (shown)
        label->setText(text);
    label->setVisible(shown);
}

// Remade::set adds its widget through host->layout(), so a host has to come from here or bring a
// layout of its own.
QWidget *boxHost(QWidget *parent, int spacing) {
    auto *host = new QWidget(parent);
    auto *layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return host;
}

SymbolRow::SymbolRow(ui::TextStyle style, QWidget *parent)
    : QWidget(parent)
    , m_style(style) {
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    m_icon = new QLabel(this);
    layout->addWidget(m_icon);
    m_text = textLabel(QString(), this, style);
    layout->addWidget(m_text, 1);
}

void SymbolRow::set(const QString &symbol, const QString &text, const QColor &colour) {
    // The first call gets past this test even with an empty symbol, since m_colour starts out
    // invalid and differs from any valid colour.
    if (symbol != m_symbol || colour != m_colour) {
        m_symbol = symbol;
        m_colour = colour;
        // The icon is as tall as a line of the row's font, for example 18 by 18 pixels for a
        // height of 18. QIcon scales its pixmap down to that but not up.
        const int size = QFontMetrics(ui::font(m_style)).height();
        m_icon->setPixmap(symbolIcon(symbol, colour).pixmap(size, size));
        QPalette tinted = m_text->palette();
        tinted.setColor(QPalette::WindowText, colour);
        m_text->setPalette(tinted);
    }
    m_text->setText(text);
}

ClosingRecord::ClosingRecord(QWidget *parent)
    : QWidget(parent) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(6);
    m_outcome = new SymbolRow(ui::TextStyle::Headline, this);
    layout->addWidget(m_outcome);
    m_byline = secondary(QString(), this);
    layout->addWidget(m_byline);
    m_note = textLabel(QString(), this, ui::TextStyle::Body, true);
    layout->addWidget(m_note);
}

// Every status but cancelled reads as "Completed manually", so this is meant for runs that were
// closed by hand. Without a closedBy the byline names "Owner", and an empty note hides its label.
void ClosingRecord::setRun(const TaskRun &run) {
    const bool cancelled = isStatus(run.status, QLatin1StringView("cancelled"));
    m_outcome->set(cancelled ? QStringLiteral("nosign") : QStringLiteral("checkmark"),
                   cancelled ? QStringLiteral("Cancelled") : QStringLiteral("Completed manually"),
                   palette().color(QPalette::WindowText));
    m_byline->setText(joinedParts(
        {run.closedBy.value_or(QStringLiteral("Owner")), dateLabel(run.closedAt.value_or(QString()))}));
    const QString note = run.closureNote.value_or(QString());
    showText(m_note, !note.isEmpty(), note);
}

// A parent paints before its children, so the tint lies behind the row and labels. Reading the
// palette at each paint lets it follow a theme change.
void ClosingRecord::paintEvent(QPaintEvent *) {
    ui::paintTintedBox(*this, palette().color(QPalette::WindowText), 0.06, 8);
}

} // namespace kelm::run_parts
