// One transcript item: the record of an answered question, a message bubble (the owner's or the
// agent's words, plans and images), an orange notice, or a collapsible activity item.
#pragma once

#include "model/team_records.h"
#include "ui/markdown/team_link_actions.h"

#include <QWidget>

class QVBoxLayout;

namespace kelm {

class TeamDisclosure;
class TeamMarkdownView;

class TeamMessageView : public QWidget {
    Q_OBJECT
public:
    enum class Presentation { AnsweredRecord, Bubble, Notice, Activity };

    // The first rule that matches wins: an answered record, then anything that is a message, then a
    // failed or interrupted notice; everything else is activity.
    static Presentation presentation(const TeamMessage &message);
    // An owner's message is shown as typed unless it comes from the Chief of Staff.
    static bool rendersMarkdown(const TeamMessage &message);

    TeamMessageView(const TeamMessage &message, const QString &memberName, TeamLinkActions links,
                    QWidget *parent = nullptr);

    // Keeps what can be kept: an activity item stays open, a bubble's text keeps its selection.
    void setMessage(const TeamMessage &message, const QString &memberName);
    const TeamMessage &message() const { return m_message; }
    Presentation shownPresentation() const { return m_presentation; }
    TeamMarkdownView *markdown() const { return m_markdown; }
    TeamDisclosure *disclosure() const { return m_disclosure; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void rebuild();
    void buildBubble();
    void buildNotice();
    void buildActivity();

    TeamMessage m_message;
    QString m_memberName;
    TeamLinkActions m_links;
    Presentation m_presentation = Presentation::Activity;
    QVBoxLayout *m_layout;
    QWidget *m_body = nullptr;
    TeamMarkdownView *m_markdown = nullptr;
    TeamDisclosure *m_disclosure = nullptr;
};

} // namespace kelm
