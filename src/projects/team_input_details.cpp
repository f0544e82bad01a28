/*
 * Builds a small frameless window that lists one member's conversations needing input, each with
 * its reasons, work requests and a button to open it. The constructor and setMember() both end in
 * rebuild(), which filters the record with waiting(), compares the result with m_shown and
 * replaces the blocks only on a difference. The ways out to a conversation or a run detail close
 * the window before they call the AppModel. Closing also deletes the window, so what they need
 * afterwards is copied into locals first.
 */
#include "projects/team_input_details.h"

#include "model/text_parts.h"
#include "projects/organization_team_rows.h"
#include "state/app_model.h"
#include "ui/accessibility/accessible_factory.h"
#include "ui/focus/scroll_focus.h"
#include "ui/text/ui_style.h"
#include "ui/widgets/work_feedback_list.h"

#include <QAccessibleWidget>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kelm {

namespace {

// Read as the dialog it is, by its heading; the toolkit reads a frame of its own as a filler.
class TeamInputDetailsAccessible : public QAccessibleWidget {
public:
    explicit TeamInputDetailsAccessible(QWidget *details)
        : QAccessibleWidget(details, QAccessible::Dialog) {}
};

// Compares the fields that matter to the blocks, not whole records. The std::equal with four
// iterators also compares lengths, and order counts: the same two conversations swapped are a
// difference. A further field shown in rebuild() has to be compared here too, or a change in it
// would leave the old widgets standing.
bool sameShownOfInputDetails(const QList<TeamOverviewConversation> &a,
                             const QList<TeamOverviewConversation> &b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const TeamOverviewConversation &x, const TeamOverviewConversation &y) {
                          // Missing work feedback counts as an empty list, just as rebuild()
                          // passes an empty list for it, so going from one to the other rebuilds
                          // nothing.
                          const QList<WorkFeedbackRequest> none;
                          const QList<WorkFeedbackRequest> &xf = x.workFeedback ? *x.workFeedback : none;
                          const QList<WorkFeedbackRequest> &yf = y.workFeedback ? *y.workFeedback : none;
                          return x.id == y.id && x.title == y.title && x.inputReasons == y.inputReasons &&
                                 std::equal(xf.begin(), xf.end(), yf.begin(), yf.end(),
                                            [](const WorkFeedbackRequest &p, const WorkFeedbackRequest &q) {
                                                return p.runId == q.runId && p.title == q.title &&
                                                       p.question == q.question && p.kind == q.kind;
                                            });
                      });
}

} // namespace

void installInputDetailsAccessibility() {
    ui::installAccessibleFactory<TeamInputDetails, TeamInputDetailsAccessible>();
}

TeamInputDetails::TeamInputDetails(AppModel &model, TeamOverviewMember member, QWidget *parent)
    : QFrame(parent, Qt::Dialog | Qt::FramelessWindowHint)
    , m_model(&model)
    , m_member(std::move(member)) {
    setObjectName(QStringLiteral("organization.input-details"));
    // close() therefore ends the object's life: code that goes on after it must work from locals.
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedWidth(440);
    // Without the window manager's frame, the panel draws the popover's edge.
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *panel = new QFrame(this);
    panel->setFrameShape(QFrame::StyledPanel);
    outer->addWidget(panel);
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);
    m_heading = ui::styledLabel(QString(), ui::TextStyle::Headline, panel);
    layout->addWidget(m_heading);
    auto *scroll = new QScrollArea(panel);
    ui::leaveFocusToControls(*scroll);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Caps the list at 400 pixels of height; beyond that it scrolls, while the heading above stays
    // in place.
    scroll->setMaximumHeight(400);
    auto *content = new QWidget(scroll);
    m_list = new QVBoxLayout(content);
    m_list->setContentsMargins(0, 0, 0, 0);
    m_list->setSpacing(12);
    // This stretch stays the last item for good; rebuild() inserts in front of it and never
    // removes it.
    m_list->addStretch(1);
    scroll->setWidget(content);
    layout->addWidget(scroll);
    rebuild();
}

QList<TeamOverviewConversation> TeamInputDetails::waiting(const TeamOverviewMember &member) {
    QList<TeamOverviewConversation> result;
    for (const TeamOverviewConversation &conversation : member.conversations) {
        if (conversation.needsInput)
            result.append(conversation);
    }
    return result;
}

// The record is stored even when rebuild() keeps the widgets, so the heading and the links made by
// openConversation() use the latest one. If no conversation waits any more, the window stays open
// with its heading alone.
void TeamInputDetails::setMember(const TeamOverviewMember &member) {
    m_member = member;
    rebuild();
}

void TeamInputDetails::rebuild() {
    const QString heading = joinedParts({QStringLiteral("Needs input"), m_member.name});
    // Set before the comparison below, which looks at conversations only; a changed member name
    // would otherwise not appear.
    m_heading->setText(heading);
    // A screen reader names the popover by its heading as it opens.
    setWindowTitle(heading);
    const QList<TeamOverviewConversation> shown = waiting(m_member);
    // A reload that changes nothing here keeps the widgets, and with them a selected question.
    if (m_built && sameShownOfInputDetails(shown, m_shown))
        return;
    // Without this flag, a first call with nothing waiting would equal the empty m_shown and
    // return before adjustSize().
    m_built = true;
    m_shown = shown;
    // Stops at one item, the stretch. Two conversations make block, divider, block, divider and
    // stretch, so four rounds empty the list. takeAt() hands over the item but does not delete its
    // widget, hence the two deletes.
    while (m_list->count() > 1) {
        QLayoutItem *item = m_list->takeAt(0);
        delete item->widget();
        delete item;
    }
    QWidget *content = m_list->parentWidget();
    // Counts the insert position ahead of the stretch: the first conversation takes 0 and 1, the
    // second 2 and 3, which keeps the record's order.
    int at = 0;
    for (const TeamOverviewConversation &conversation : shown) {
        auto *block = new QWidget(content);
        block->setObjectName(QStringLiteral("organization.input.") + conversation.id);
        auto *column = new QVBoxLayout(block);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(6);
        column->addWidget(ui::styledLabel(conversation.title, ui::TextStyle::Headline, block));
        column->addWidget(
            ui::styledLabel(joinedParts(conversation.inputReasons), ui::TextStyle::Caption, block, true));
        QPointer<TeamInputDetails> self(this);
        column->addWidget(new WorkFeedbackList(
            conversation.workFeedback.value_or(QList<WorkFeedbackRequest>{}),
            [self](const WorkDetailSelection &selection) {
                if (!self || !self->m_model)
                    return;
                // The run detail is a modal sheet of the window: the popup gives way to it.
                QPointer<AppModel> model = self->m_model;
                // The model was copied out above because nothing of this window is used after it
                // closes.
                self->close();
                model->sheets().setWorkDetail(selection);
            },
            block));
        auto *open = new QPushButton(QStringLiteral("Open conversation"), block);
        open->setAutoDefault(false);
        // A copy for the slot, since the conversation belongs to a local list that ends with this
        // call.
        const QString id = conversation.id;
        connect(open, &QPushButton::clicked, this, [this, id] { openConversation(id); });
        column->addWidget(open, 0, Qt::AlignLeft);
        m_list->insertWidget(at++, block);
        m_list->insertWidget(at++, ui::divider(content));
    }
    // The window does not follow its content by itself, so it is fitted again after the blocks
    // change.
    adjustSize();
}

void TeamInputDetails::changeEvent(QEvent *event) {
    QFrame::changeEvent(event);
    // A click elsewhere dismisses it, as it does a pop-up; the run detail it opens replaces it anyway.
    if (event->type() == QEvent::ActivationChange && isVisible() && !isActiveWindow())
        close();
}

// A QFrame, unlike a QDialog, does not close on Escape by itself. Escape with a modifier and other
// keys go on to the base class.
void TeamInputDetails::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QFrame::keyPressEvent(event);
}

void TeamInputDetails::openConversation(const QString &conversationID) {
    // The link is built before closing, while m_member is certain to exist. Without a link or a
    // model the window stays open.
    const std::optional<QString> link = organizationteam::conversationLink(m_member.id, conversationID);
    if (!link || !m_model)
        return;
    QPointer<AppModel> model = m_model;
    close();
    model->openTeamSession(*link);
}

} // namespace kelm
