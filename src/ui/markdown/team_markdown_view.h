// The application's Markdown renderer: runs of prose as selectable text, code in a box with a copy
// button, Mermaid blocks as diagrams (through the host's drawDiagram, else as code) and thematic breaks
// as dividers. A long text (a reply of a megabyte) is parsed and measured on worker threads while its
// end shows rendered; its rows then get widgets only near the visible part, the rest counting with the
// heights measured for the width. Heights measured in an earlier run are taken at once, the text parsed
// as the view is made. It owns the handling of every link clicked inside it: application
// links to the host's opener, files to an open-or-reveal dialog, web and mail links to the desktop.
#pragma once

#include "markdown/team_markdown_block.h"
#include "ui/markdown/team_link_actions.h"
#include "ui/markdown/team_markdown_saved_heights.h"

#include <QFont>
#include <QPointer>
#include <QVarLengthArray>
#include <QWidget>

#include <list>
#include <optional>
#include <vector>

class QLabel;
class QLayoutItem;
class QMessageBox;
class QTimer;
class QVBoxLayout;

namespace kelm {

namespace TeamMarkdownLayout {
struct Result;
}

// One row of the rendered text.
struct TeamMarkdownRow {
    enum class Kind { Prose, Code, Mermaid, Divider };
    Kind kind = Kind::Prose;
    // Prose: the consecutive prose blocks; Code and Mermaid: its single block.
    QList<TeamMarkdownBlock> blocks;
    QString language; // Code and Mermaid: the label shown ("Code" without a fence language)
    QString code;     // Code and Mermaid: the plain characters

    bool operator==(const TeamMarkdownRow &) const = default;
};

class TeamMarkdownView : public QWidget {
    Q_OBJECT
public:
    explicit TeamMarkdownView(const QString &source, TeamLinkActions actions = TeamLinkActions::application(),
                              QWidget *parent = nullptr);
    ~TeamMarkdownView() override;

    // Prose blocks between code blocks and breaks run together into one row.
    static QList<TeamMarkdownRow> rows(const QList<TeamMarkdownBlock> &blocks);

    // Updates rows in place where their kinds stay, so a selection or a drawn diagram survives.
    void setSource(const QString &source);
    QString source() const { return m_source; }
    const QList<TeamMarkdownRow> &shownRows() const { return m_rows; }
    QWidget *rowWidget(int index) const;

    // What a click on `link`, as the text wrote it, does; false when the link filter drops it.
    bool activateLink(const QString &link);
    // "Open" or "Show in File Manager" of the file dialog.
    void performFileAction(const QUrl &file, bool reveal);

    // From this length a text is worked out in the background, in rows of about pieceLength.
    static constexpr qsizetype longLength = 8000;
    static constexpr qsizetype pieceLength = 4000;
    // What one step of placing a long text may spend building the rows that come into view.
    static constexpr int stepMilliseconds = 4;
    // Narrower than this, heights are counted rather than laid out: no text is read in such a column.
    static constexpr int minimumTextWidth = 120;

    // The rows and heights of the last long texts whose views went are kept, up to this many characters of
    // text in all: a view made again for one of them (its conversation opened again, its row scrolled back
    // into view) shows its rows at once, where the text would otherwise show as typed until parsed again.
    static constexpr qsizetype keptLength = 1'200'000;
    static qsizetype keptLayouts();
    static void forgetKeptLayouts();
    // A long text laid out in full whose rows stay the same this long has its heights kept for the next
    // run (TeamMarkdownSavedHeights): opened again after a restart, it takes its whole height at once.
    static constexpr int heightsSaveMilliseconds = 2000;
    // Up to this length a text with kept heights is parsed at once, as its view is made (20 ms a megabyte):
    // its first frame shows its rows in place. A longer one shows its end while it is parsed.
    static constexpr qsizetype parsedAtOnceLength = 1'500'000;

    // Whether a long text is still worked out, measured or placed.
    bool workPending() const;
    // The start of a long text, rendered, while its rows are worked out; null otherwise.
    TeamMarkdownView *preview() const { return m_preview; }
    // The part of a long text its preview renders: a screen or two, ended between blocks and outside code.
    static QString previewOf(const QString &source);
    // Whether the height shown stands in for one still to be worked out: the preview's, or rows
    // counted at a width they were not measured at.
    bool heightProvisional() const;

    QMessageBox *fileDialog() const { return m_fileDialog; }
    QMessageBox *errorAlert() const { return m_errorAlert; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    struct Measured {
        int width = 0;
        int height = 0;
    };
    using Heights = QVarLengthArray<Measured, 3>; // a row's heights at the last few widths
    struct Kept {
        QString source;
        QList<TeamMarkdownRow> rows;
        std::vector<Heights> heights;
        QFont font;
    };
    static std::list<Kept> &kept();
    static void keep(Kept layout);
    static std::optional<Kept> takeKept(const QString &source);
    bool adoptKept(const QString &source);
    // Takes the heights an earlier run kept for the text, parsing it at once if it is not too long.
    bool adoptSaved(const QString &source);
    // The sizes the heights are measured with, the code box's and divider's measured first if need be.
    TeamMarkdownSavedHeights::Measure measure();
    void measureChrome();
    // The whole height at `width` of the text still to be parsed, from heights kept by an earlier run.
    std::optional<int> savedHeight(int width) const;
    void placePreview();
    void saveHeights();

    void setLongSource(const QString &source);
    void leaveLongMode();
    void letGoOfRows();
    void startJob();
    void finishJob(quint64 generation, TeamMarkdownLayout::Result &&result);
    void adopt(TeamMarkdownLayout::Result &&result);
    void releaseLongWidget(qsizetype index);
    QRect visibleArea() const;
    bool lacksHeights(int width) const;
    // A long text shown at a width its heights were not measured for yet.
    bool lacksHeightsAtItsWidth() const;
    int longHeightForWidth(int width) const;
    void showLongHeight(bool shown);
    void heightsChanged();
    int rowHeight(qsizetype index, int width) const;
    int measureWidget(qsizetype index, int width) const;
    std::vector<int> tops(int width) const;
    void placeLongRows();
    void scheduleStep();
    void step();
    // Builds rows near the visible part within a step's time; with `wholeSight`, every row in sight first.
    void buildRows(bool wholeSight);
    void buildRowsInSight();
    bool stepPending() const;
    void setRowHeight(qsizetype index, int width, int height) const;
    static void remember(Heights &heights, int width, int height);
    int previewHeight(int width) const;
    void fontMetricsChanged();

    void rebuild();
    QWidget *buildRow(const TeamMarkdownRow &row);
    void updateRow(QWidget *widget, const TeamMarkdownRow &row);
    void showError(const QString &message);
    void showFileDialog(const QUrl &file);

    QString m_source;
    TeamLinkActions m_actions;
    QList<TeamMarkdownRow> m_rows;
    QList<QWidget *> m_widgets;
    QVBoxLayout *m_layout;
    QPointer<QMessageBox> m_fileDialog;
    QPointer<QMessageBox> m_errorAlert;

    // A long text: m_widgets holds null for rows without a widget.
    bool m_long = false;
    mutable std::vector<Heights> m_heights;
    mutable Heights m_total; // the whole text's, or the preview's, at the last few widths
    // Each row's top, and the bottom of the last, at the last few widths; dropped when a height changes.
    struct Tops {
        int width = 0;
        std::vector<int> at;
    };
    mutable QVarLengthArray<Tops, 3> m_tops;
    int m_averageCharWidth = 1; // of the font, for rows counted rather than measured
    int m_lineSpacing = 1;
    // Bumped whenever work in flight no longer fits (a short text, another font): its result is dropped.
    quint64 m_generation = 0;
    bool m_jobRunning = false;
    int m_jobWidth = 0;
    std::optional<QString> m_nextSource; // the newest long text, waiting for the work in flight
    TeamMarkdownView *m_preview = nullptr;
    QLayoutItem *m_heightItem = nullptr; // the layout's one item while a long text shows
    QTimer *m_step = nullptr;
    // Heights kept by an earlier run for the text being parsed, until its rows take them.
    QList<TeamMarkdownSavedHeights::AtWidth> m_saved;
    QTimer *m_saveHeights = nullptr;
    int m_codeChrome = -1;
    int m_dividerHeight = -1;
};

} // namespace kelm
