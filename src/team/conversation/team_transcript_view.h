// The scrolling transcript of one conversation. Rows are widgets built only near the visible area and
// kept by row id, so a row that stays keeps its widget (and the owner's selection or open disclosure in
// it) across updates. Heights are measured once per row, content version and width; rows never built
// count with an estimate. The view follows the end while the owner is there, keeps the owner's row in
// place while replies grow or earlier messages arrive above, and remembers each conversation's place.
#pragma once

#include "model/team_transcript_rows.h"
#include "team/model/team_scroll_positions.h"

#include <QAbstractScrollArea>
#include <QDeadlineTimer>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>

#include <optional>
#include <vector>

class QTimer;

namespace kelm {

// Builds and refreshes the widget of a row; the transcript view owns what it builds.
class TranscriptRowFactory {
public:
    virtual ~TranscriptRowFactory() = default;
    virtual QWidget *createRow(const QString &id, QWidget *parent) = 0;
    // Brings a kept widget up to the row's current content.
    virtual void updateRow(const QString &id, QWidget *widget) = 0;
    // A guess for a row not measured at this width yet; it only sizes the scroll bar.
    virtual int estimatedHeight(const QString &id, int width) const = 0;
    // Whether a built row's height is a stand-in still to change when its content is laid out (a long
    // reply shown as plain text first): reaching its bottom is not reaching the transcript's end.
    virtual bool heightProvisional(const QString &, const QWidget *) const { return false; }
};

struct TranscriptUpdate {
    std::optional<QString> conversationID;
    std::optional<qint64> firstMessageID;
    // Changes when the owner asks for the end ("Latest", a message sent).
    qint64 jumpToLatest = 0;
    // The transcript's content version; a remembered place is restored only at the same version.
    QString contentVersion;
    // The rows in order: `above`, `rows`, `below`. A long run is passed in `rows` alone, shared rather
    // than copied, with the few rows around it apart.
    QList<TranscriptRowKey> above;
    QList<TranscriptRowKey> rows;
    QList<TranscriptRowKey> below;
    // How many leading rows are the last update's, unchanged in id and version; they are not compared
    // again.
    qsizetype unchangedRows = 0;
    // Visible rows are built until then; the rest follow in idle steps.
    QDeadlineTimer buildDeadline{QDeadlineTimer::Forever};
};

class TeamTranscriptView : public QAbstractScrollArea {
    Q_OBJECT
public:
    // Rows this far beyond the visible area, in viewport heights, are built ahead; twice as far are kept.
    // Only the visible rows are built at once; the rest follow in short idle steps, so a frame never
    // waits for rows nobody sees yet.
    static constexpr double buildAhead = 1.0;
    static constexpr int idleStepMilliseconds = 4;
    // What one frame (an update, a scroll, a resize) may spend on building rows that come into view.
    static constexpr int frameBuildMilliseconds = 6;
    // How long the reader's place stays put before it is stored, so that a quit or a crash finds it.
    static constexpr int placeSaveMilliseconds = 1000;

    TeamTranscriptView(TranscriptRowFactory &factory, TeamScrollPositions *positions,
                       QWidget *parent = nullptr);
    ~TeamTranscriptView() override;

    // Row heights measured by every view so far outlive them, by conversation, row, version and width,
    // like the places saved over them. Forgets them all.
    static void forgetMeasuredHeights();

    void update(const TranscriptUpdate &update);
    // Stores the shown conversation's place; also done on a switch, when the view goes, and a moment after
    // the reader's place or the transcript under it changed.
    void savePosition();

    bool follows() const { return m_follows; }
    std::optional<QString> conversationID() const { return m_conversationID; }
    double readerY() const { return m_readerY; }
    int documentHeight() const;
    int rowCount() const { return static_cast<int>(m_rows.size()); }
    // The built widget of a row, or null when the row is far from view.
    QWidget *rowWidget(const QString &id) const;
    int builtRowCount() const { return static_cast<int>(m_widgets.size()); }
    // Top of a row in document coordinates, or -1 for an unknown id.
    int rowTop(const QString &id) const;
    // The row at a document position, or an empty id below the last row.
    QString rowAt(int documentY) const;
    // A row's place in the transcript, or -1 for an unknown id; and the id at a place.
    int rowIndex(const QString &id) const { return m_index.value(id, -1); }
    QString rowID(int index) const { return m_rows[static_cast<size_t>(index)].id; }
    // The row that holds `widget`, or an empty id when it is in none.
    QString rowIdOf(const QWidget *widget) const;
    // The built rows, in no particular order.
    QList<QWidget *> builtRows() const;
    // Keeps a row's widget however far it scrolls (the row a drag began in holds the mouse), until
    // another row or none is held. A row that leaves the transcript goes all the same.
    void holdRow(const std::optional<QString> &id) { m_held = id; }
    // Document position of the viewport's top.
    int scrollOffset() const;

    // Remeasures a row whose widget changed height on its own (a disclosure opened, a diagram drew).
    void rowGeometryChanged(QWidget *row);

    // Whether rows ahead of the visible area are still to be built, or far ones to be given up.
    bool idleWorkPending() const;

signals:
    // Queued: never emitted from inside an update, and a value overtaken before delivery is dropped.
    void followingLatestChanged(bool following);
    // A row's widget was built or brought up to its row's content.
    void rowBuilt(const QString &id, QWidget *widget);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Row {
        QString id;
        QString version;
        int height = 0;
        bool measured = false;
        // Its height laid out at this width before its widget was built anew: the room it keeps while
        // the new widget's own height is a stand-in, which the widget takes meanwhile.
        std::optional<int> laidOut;
        int standIn = 0;
    };
    struct Anchor {
        QString id;
        int offset = 0;
    };

    void setRows(const TranscriptUpdate &update);
    void reflow(QDeadlineTimer deadline = QDeadlineTimer(frameBuildMilliseconds));
    void settle(QDeadlineTimer deadline);
    // Puts the viewport's top where following, the anchor or the last place says.
    void placeReader();
    void idleStep();
    void recomputeTops();
    int indexAt(int documentY) const;
    int measure(QWidget *widget, int width) const;
    // Builds, brings up to date and measures one row; true when its height changed.
    bool buildRow(int index);
    // The height a built row takes: what it measures, or while that is a stand-in, its known real one.
    int measureRow(Row &row, QWidget *widget) const;
    void placeInTabOrder(int index, QWidget &widget);
    // The rows in and around the viewport, first to last; the last is -1 when there are none.
    std::pair<int, int> band(double viewports) const;
    void releaseWidget(const QString &id);
    void placeWidgets();
    void syncScrollBar();
    void captureAnchor();
    // Whether a visible row's height is still provisional.
    bool provisionalInView() const;
    // Follows the end once every row is measured and the whole transcript fits in view.
    void followWhenAllFits();
    // Whether a row's height is still to change: not measured, or measured while a stand-in.
    bool rowProvisional(int index) const;
    // Whether a row keeps its widget however far it is from view.
    bool kept(const QString &id) const;
    void publish();
    int contentWidth() const;

    TranscriptRowFactory &m_factory;
    TeamScrollPositions *m_positions = nullptr;
    std::vector<Row> m_rows;
    std::vector<int> m_tops; // one more than rows: the last is the document's height
    QHash<QString, int> m_index;
    QHash<QString, QPointer<QWidget>> m_widgets;
    QHash<QString, QString> m_widgetVersions;

    std::optional<QString> m_conversationID;
    std::optional<qint64> m_firstMessageID;
    QSet<QString> m_above; // the ids of the rows above the messages, as last updated
    QString m_contentVersion;
    qint64 m_jump = 0;
    bool m_follows = true;
    double m_readerY = 0;
    std::optional<Anchor> m_anchor;
    bool m_anchorShort = false; // the anchor's place lies past the document's end for now
    bool m_updating = false;
    int m_width = 0;
    std::optional<bool> m_published;
    std::optional<QString> m_held;
    QTimer *m_idle = nullptr;
    QTimer *m_save = nullptr;
};

} // namespace kelm
