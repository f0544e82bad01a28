// The application's Markdown renderer: runs of prose as selectable text, code in a box with a copy
// button, Mermaid blocks as diagrams (through the host's drawDiagram, else as code) and thematic breaks
// as dividers. It owns the handling of every link clicked inside it: application links to the host's
// opener, files to an open-or-reveal dialog, web and mail links to the desktop.
#pragma once

#include "markdown/team_markdown_block.h"
#include "ui/team_link_actions.h"

#include <QPointer>
#include <QWidget>

class QMessageBox;
class QVBoxLayout;

namespace kelm {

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
    explicit TeamMarkdownView(const QString &source, TeamLinkActions actions = TeamLinkActions::desktop(),
                              QWidget *parent = nullptr);

    // Prose blocks between code blocks and breaks run together into one row.
    static QList<TeamMarkdownRow> rows(const QList<TeamMarkdownBlock> &blocks);

    // Updates rows in place where their kinds stay, so a selection or a drawn diagram survives.
    void setSource(const QString &source);
    QString source() const { return m_source; }
    const QList<TeamMarkdownRow> &shownRows() const { return m_rows; }
    QWidget *rowWidget(int index) const;

    // What a click on `url` does; false when the link filter drops it.
    bool activateLink(const QUrl &url);
    // "Open" or "Show in File Manager" of the file dialog.
    void performFileAction(const QUrl &file, bool reveal);

    QMessageBox *fileDialog() const { return m_fileDialog; }
    QMessageBox *errorAlert() const { return m_errorAlert; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

private:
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
};

} // namespace kelm
