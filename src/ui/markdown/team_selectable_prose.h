// One run of Markdown prose (the consecutive prose blocks of a message, or the single block of a code
// box) in one read-only, selectable text view. Links go to the opener it was given.
#pragma once

#include "markdown/team_markdown_block.h"
#include "ui/markdown/team_selectable_prose_document.h"

#include <QList>
#include <QUrl>
#include <QVarLengthArray>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QTextDocument;

namespace kelm {

class TeamProseTextView;

class TeamSelectableProse : public QWidget {
    Q_OBJECT
public:
    // Receives the link as the text wrote it.
    using Opener = std::function<void(const QString &)>;

    explicit TeamSelectableProse(QList<TeamMarkdownBlock> blocks = {}, Opener openUrl = {},
                                 QWidget *parent = nullptr);

    // The blocks as a styled document, for views that lay out and paint prose themselves.
    static std::unique_ptr<QTextDocument>
    attributed(const QList<TeamMarkdownBlock> &blocks,
               const TeamProseStyle &style = TeamProseStyle::application());

    const QList<TeamMarkdownBlock> &blocks() const { return m_blocks; }
    // Replaces the text only when the blocks differ, so a selection survives re-rendering.
    void setBlocks(QList<TeamMarkdownBlock> blocks);
    void setOpener(Opener openUrl) { m_open = std::move(openUrl); }
    TeamProseTextView *textView() const { return m_view; }

    // The size at a proposed width: that width and the laid-out height rounded up; nothing without a
    // positive width.
    std::optional<QSize> sizeFor(std::optional<int> width) const;
    // For an owner that measures only to place the prose at that width next: the text stays laid out
    // as measured instead of going back to the width on screen, so a new width lays it out once.
    void setKeepsMeasuredLayout(bool keeps) { m_keepsMeasuredLayout = keeps; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();

    QList<TeamMarkdownBlock> m_blocks;
    Opener m_open;
    TeamProseTextView *m_view = nullptr;
    bool m_keepsMeasuredLayout = false;
    static constexpr qsizetype measuredWidths = 4;
    mutable QVarLengthArray<QSize, measuredWidths> m_measured; // oldest first
};

} // namespace kelm
