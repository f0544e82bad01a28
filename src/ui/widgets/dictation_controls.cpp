/*
 * Builds the strip's widgets once and then refreshes them whenever the dictation signals a change.
 * sync sets the page, timer, help, symbol and enabled buttons together from the current phase and
 * target, and ends up calling syncElapsed and syncLevels, which also run alone for the timer and
 * for new levels. Clicks do not alter the strip directly: cancel goes to the dictation and the
 * other two buttons to the finish callback, and the strip follows once the dictation signals. The
 * dictation is held by a guarded pointer that turns null if it is destroyed first.
 */
#include "ui/widgets/dictation_controls.h"

#include "dictation/team_dictation.h"
#include "model/note_review_preference.h"
#include "platform/icons.h"
#include "ui/sheets/stacked_page.h"
#include "ui/text/ui_style.h"
#include "ui/theme/kelm_theme.h"
#include "ui/theme/tinted_box.h"
#include "ui/widgets/dictation_level_meter.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QStackedWidget>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace kelm {

namespace {

// Shared by FinishButton's painting and finishOpacity, so that the reported opacity matches the
// drawn one.
constexpr double dimmedOpacity = 0.45;

// The accent square with the arrow or checkmark, dimmed while it cannot be used.
class FinishButton : public QToolButton {
public:
    using QToolButton::QToolButton;
    // Only the name is kept; the icon is made at each paint, so it follows a palette change
    // without being set again.
    void setSymbol(const QString &symbol) {
        m_symbol = symbol;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Set before anything is drawn, so the face, the focus ring and the symbol are all dimmed
        // alike.
        painter.setOpacity(isEnabled() ? 1.0 : dimmedOpacity);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        painter.fillPath(shape, KelmTheme::accent(palette()));
        if (hasFocus()) {
            painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
            painter.drawPath(shape);
        }
        const QIcon icon = Icons::tinted(m_symbol, palette().color(QPalette::Base));
        // Centres an 18 px symbol: in the 36 px button that leaves (36 - 18) / 2 = 9 px on each
        // side.
        const QRect square((width() - 18) / 2, (height() - 18) / 2, 18, 18);
        icon.paint(&painter, square);
    }

private:
    QString m_symbol;
};

// The icon is 12 px smaller than the button, so a side of 28 gives a 16 px icon with 6 px around
// it.
QToolButton *symbolButton(const QString &symbol, int side, QWidget *parent) {
    auto *button = new QToolButton(parent);
    button->setIcon(Icons::icon(symbol));
    button->setFixedSize(side, side);
    button->setIconSize(QSize(side - 12, side - 12));
    return button;
}

} // namespace

// The defaults are kept by reference and read again at each sync, so they must outlive this
// widget. The finish callback may be empty; the clicks check for that.
DictationControls::DictationControls(TeamDictation &dictation, std::function<void(bool)> finish,
                                     Defaults &defaults, QWidget *parent)
    : QWidget(parent)
    , m_dictation(&dictation)
    , m_onFinish(std::move(finish))
    , m_defaults(defaults) {
    setObjectName(QStringLiteral("dictationControls"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 14, 14, 14);
    row->setSpacing(16);

    m_cancel = symbolButton(QStringLiteral("xmark"), 28, this);
    m_cancel->setAutoRaise(true);
    m_cancel->setToolTip(QStringLiteral("Cancel dictation and discard the transcript"));
    m_cancel->setAccessibleName(QStringLiteral("Cancel dictation"));
    connect(m_cancel, &QToolButton::clicked, this, [this] {
        if (m_dictation)
            m_dictation->cancel();
    });
    row->addWidget(m_cancel, 0, Qt::AlignVCenter);

    // The order in which pages are added matters: listening becomes index 0 and waiting index 1,
    // and both sync and showsMeter rely on those numbers.
    m_centre = new QStackedWidget(this);
    auto *listening = new QWidget(m_centre);
    auto *listeningColumn = new QVBoxLayout(listening);
    listeningColumn->setContentsMargins(0, 0, 0, 0);
    listeningColumn->setSpacing(8);
    m_meter = new DictationLevelMeter(listening);
    listeningColumn->addWidget(m_meter);
    auto *status = new QHBoxLayout;
    status->setSpacing(5);
    status->addStretch(1);
    auto *dot = new QLabel(listening);
    QPixmap red(5, 5);
    red.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixmap is handed to the label.
        QPainter painter(&red);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0xff, 0x3b, 0x30));
        painter.drawEllipse(QRectF(0, 0, 5, 5));
    }
    dot->setPixmap(red);
    status->addWidget(dot);
    status->addWidget(ui::styledLabel(QStringLiteral("Listening"), ui::TextStyle::Caption, listening, true));
    m_elapsed = ui::styledLabel(QString(), ui::TextStyle::Caption, listening, true);
    m_elapsed->setObjectName(QStringLiteral("dictationElapsed"));
    // Digits of one width, so the time does not jitter as it counts.
    QFont digits = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // The fixed-width system font has a size of its own; taking the caption's keeps the time in
    // step with the words beside it.
    digits.setPointSizeF(m_elapsed->font().pointSizeF());
    m_elapsed->setFont(digits);
    status->addWidget(m_elapsed);
    // A constant label: the limit is only displayed here, and nothing in this class ends a
    // recording when it is reached.
    status->addWidget(ui::styledLabel(QStringLiteral("/ 10:00"), ui::TextStyle::Caption, listening, true));
    status->addStretch(1);
    listeningColumn->addLayout(status);
    m_centre->addWidget(listening);

    auto *waiting = new QWidget(m_centre);
    waiting->setFixedHeight(56);
    auto *waitingRow = new QHBoxLayout(waiting);
    waitingRow->setContentsMargins(0, 0, 0, 0);
    waitingRow->setSpacing(8);
    waitingRow->addStretch(1);
    auto *busy = new QProgressBar(waiting);
    // An empty range turns the bar into a busy indicator, as there is no measurable progress to
    // show.
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    busy->setFixedSize(36, 6);
    waitingRow->addWidget(busy);
    m_progress = ui::styledLabel(QString(), ui::TextStyle::Callout, waiting, true);
    m_progress->setObjectName(QStringLiteral("dictationProgress"));
    m_progress->setWordWrap(false);
    waitingRow->addWidget(m_progress);
    waitingRow->addStretch(1);
    m_centre->addWidget(waiting);
    row->addWidget(m_centre, 1);

    m_stopAndEdit = symbolButton(QStringLiteral("stop.fill"), 28, this);
    connect(m_stopAndEdit, &QToolButton::clicked, this, [this] {
        if (m_onFinish)
            m_onFinish(false);
    });
    row->addWidget(m_stopAndEdit, 0, Qt::AlignVCenter);

    auto *finishButton = new FinishButton(this);
    finishButton->setFixedSize(36, 36);
    finishButton->setObjectName(QStringLiteral("dictationFinish"));
    // Held as a plain QToolButton because FinishButton is local to this file. sync casts it back,
    // so nothing but a FinishButton may be stored here.
    m_finish = finishButton;
    connect(m_finish, &QToolButton::clicked, this, [this] {
        if (m_onFinish)
            m_onFinish(true);
    });
    row->addWidget(m_finish, 0, Qt::AlignVCenter);

    m_tick = new QTimer(this);
    // The label shows whole seconds; four ticks a second keep each change of digit at most about a
    // quarter of a second late.
    m_tick->setInterval(250);
    connect(m_tick, &QTimer::timeout, this, &DictationControls::syncElapsed);

    connect(&dictation, &TeamDictation::phaseChanged, this, &DictationControls::sync);
    connect(&dictation, &TeamDictation::targetChanged, this, &DictationControls::sync);
    connect(&dictation, &TeamDictation::connectionLabelChanged, this, &DictationControls::sync);
    connect(&dictation, &TeamDictation::startedAtChanged, this, &DictationControls::sync);
    connect(&dictation, &TeamDictation::levelsChanged, this, &DictationControls::syncLevels);
    // The signals only report later changes, so the first state is read here. It must come after
    // all the widgets and the timer exist, since sync touches nearly all of them.
    sync();
}

// Minutes are not folded into hours: 75 gives "1:15", 605 gives "10:05" and 3600 gives "60:00". A
// negative time, as when the clock is behind the start, gives "0:00".
QString DictationControls::elapsedText(qint64 seconds) {
    seconds = std::max<qint64>(seconds, 0);
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

bool DictationControls::showsMeter() const {
    return m_centre->currentIndex() == 0;
}

double DictationControls::finishOpacity() const {
    return m_finish->isEnabled() ? 1.0 : dimmedOpacity;
}

// Safe to call for any of the signals, as it recomputes everything from the dictation instead of
// tracking what changed. Once the dictation is gone the strip keeps its last state.
void DictationControls::sync() {
    if (!m_dictation)
        return;
    const TeamDictation::Phase phase = m_dictation->phase();
    const bool listening = phase == TeamDictation::Phase::Listening;
    ui::showPage(*m_centre, listening ? 0 : 1);
    m_progress->setText(phase == TeamDictation::Phase::Finishing
                            ? QString::fromUtf8("Finishing transcription…")
                            : m_dictation->connectionLabel());
    // The timer runs only while there is a time to count: listening alone is not enough until the
    // start is known.
    if (listening && m_dictation->startedAt())
        m_tick->start();
    else
        m_tick->stop();
    // Called directly so that the time is right at once, without waiting for the first tick, and
    // is cleared when the start goes away.
    syncElapsed();
    syncLevels();

    const std::optional<TeamConversationTarget> &target = m_dictation->target();
    // A missing target makes both flags false, which leads to the wording for a teammate below. If
    // a target has both set, the finish button speaks of the answer while the stop button speaks
    // of the note.
    const bool note = target && target->note;
    const bool answer = target && target->question;
    const bool review = NoteReviewPreference::enabled(m_defaults);
    const QString noteHelp =
        review ? QStringLiteral("Finish note and review") : QStringLiteral("Finish and save note");
    const QString stopHelp = note ? noteHelp : QStringLiteral("Stop and edit transcript");
    m_stopAndEdit->setToolTip(stopHelp);
    m_stopAndEdit->setAccessibleName(stopHelp);

    QString finishHelp;
    QString finishName;
    if (answer) {
        finishHelp = finishName = QStringLiteral("Finish and review answer");
    } else if (note) {
        finishHelp = finishName = noteHelp;
    } else {
        // The tooltip names the recipient, while the accessible name stays the same for every
        // teammate.
        finishHelp = QStringLiteral("Finish dictation and send to ") +
                     (target ? target->memberName : QStringLiteral("teammate"));
        finishName = QStringLiteral("Finish dictation and send");
    }
    // A member's name is shown as written, never as markup.
    m_finish->setToolTip(Qt::mightBeRichText(finishHelp)
                             ? QStringLiteral("<qt>") + finishHelp.toHtmlEscaped() + QStringLiteral("</qt>")
                             : finishHelp);
    m_finish->setAccessibleName(finishName);
    m_finishSymbol = note || answer ? QStringLiteral("checkmark") : QStringLiteral("arrow.up");
    static_cast<FinishButton *>(m_finish)->setSymbol(m_finishSymbol);

    // Both ways of finishing need a running recording. Cancel is left enabled, so connecting or
    // finishing can still be abandoned.
    m_stopAndEdit->setEnabled(listening);
    m_finish->setEnabled(listening);
    update();
}

void DictationControls::syncLevels() {
    if (m_dictation)
        m_meter->setLevels(m_dictation->levels());
}

void DictationControls::syncElapsed() {
    if (!m_dictation)
        return;
    // The time is measured against the dictation's own clock; without a start the label is hidden
    // and emptied.
    const std::optional<QDateTime> started = m_dictation->startedAt();
    m_elapsed->setVisible(started.has_value());
    m_elapsed->setText(started ? elapsedText(started->secsTo(m_dictation->clock().now())) : QString());
}

void DictationControls::paintEvent(QPaintEvent *) {
    // Children are painted after their parent, so this background lies beneath the buttons and the
    // meter.
    ui::paintTintedBox(*this, palette().color(QPalette::WindowText), 0.05, 12);
}

} // namespace kelm
