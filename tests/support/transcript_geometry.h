// Walks what a transcript drew: each built row stands where its place says, just below the row before
// it and as tall as its content at its width; each block of a Markdown reply is as wide as the reply
// and laid out at that width, whole to its last line.
#pragma once

#include "team/conversation/team_message_view.h"
#include "team/conversation/team_transcript_panel.h"
#include "ui/markdown/team_markdown_view.h"
#include "ui/markdown/team_selectable_prose.h"
#include "ui/markdown/team_selectable_prose_text_view.h"

#include <QTextDocument>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace kelm::test {

// Checked on what was drawn: the panel's window is painted first.
inline void expectTranscriptLaidOut(TeamTranscriptPanel &panel, const std::string &when) {
    static_cast<void>(panel.window()->grab());
    TeamTranscriptView *view = panel.view();
    const QWidget *above = nullptr;
    for (int i = 0; i < view->rowCount(); ++i) {
        const QString id = view->rowID(i);
        const QWidget *row = view->rowWidget(id);
        if (!row) {
            above = nullptr;
            continue;
        }
        EXPECT_EQ(row->y(), view->rowTop(id) - view->scrollOffset()) << when << ": row " << id.toStdString();
        EXPECT_EQ(row->height(), row->heightForWidth(row->width()))
            << when << ": row " << id.toStdString() << " keeps a height its content no longer has";
        if (above) {
            EXPECT_EQ(row->y(), above->geometry().bottom() + 1)
                << when << ": row " << id.toStdString() << " is not drawn just below the row before it";
        }
        above = row;
    }
    for (const TeamMessageView *message : view->viewport()->findChildren<TeamMessageView *>()) {
        const TeamMarkdownView *markdown = message->markdown();
        if (!markdown || !markdown->isVisible())
            continue;
        for (int i = 0; i < markdown->shownRows().size(); ++i) {
            // What is drawn: blocks out of sight are laid out as they come into it.
            QWidget *block = markdown->rowWidget(i);
            if (!block || !block->isVisible() || block->visibleRegion().isEmpty())
                continue;
            EXPECT_EQ(block->width(), markdown->width()) << when << ": block " << i;
            QList<TeamSelectableProse *> proses = block->findChildren<TeamSelectableProse *>();
            if (auto *prose = qobject_cast<TeamSelectableProse *>(block))
                proses.append(prose);
            for (const TeamSelectableProse *prose : std::as_const(proses)) {
                const QTextDocument *document = prose->textView()->document();
                EXPECT_EQ(document->textWidth(), prose->textView()->viewport()->width())
                    << when << ": block " << i << " is laid out for another width than it has";
                EXPECT_GE(prose->height(), int(std::ceil(document->size().height())))
                    << when << ": block " << i << " is cut off at its end";
            }
        }
    }
}

} // namespace kelm::test
