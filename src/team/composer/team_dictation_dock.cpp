/*
 * Fills the strip with one thing at a time: a running recording, the recorder's error or the Team
 * model's notice, and hides its body when there is none of them. sync() alone picks the content;
 * the constructor connects it to the signals of the recorder and the Team model and runs it once
 * at the end. The target it picks is kept in m_target, which openRecipient() reads when the
 * recipient button is clicked. The host of the recorder's page lies beside the body, not in it, so
 * it stays shown while the body is hidden.
 */
#include "team/composer/team_dictation_dock.h"

#include "dictation/team_dictation.h"
#include "model/conversation_link.h"
#include "model/text_parts.h"
#include "platform/detached_task.h"
#include "platform/icons.h"
#include "state/app_model.h"
#include "team/composer/team_plain_tip.h"
#include "team/model/team_model.h"
#include "ui/accessibility/accessible_factory.h"
#include "ui/text/announced_label.h"
#include "ui/text/elided_label.h"
#include "ui/text/ui_style.h"
#include "ui/widgets/dictation_controls.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace kelm {

namespace {

// The pointer is taken by value, so the coroutine keeps its own guarded copy and does not depend
// on the callback that started it. Nothing touches the model after the await, so one check at the
// start is enough.
QCoro::Task<void> finishDictationNow(QPointer<TeamModel> team, bool sendImmediately) {
    if (!team)
        co_return;
    QCoro::Task<void> finishing = team->finishDictation(sendImmediately);
    co_await std::move(finishing);
}

// A question is tested before a note, so a target with both reads "Recording answer". With
// neither, a member named Ada gives "Dictating to Ada".
QString dockRecordingTitle(const TeamConversationTarget &target) {
    if (target.question)
        return QStringLiteral("Recording answer");
    if (target.note)
        return QStringLiteral("Recording note");
    return QStringLiteral("Dictating to ") + target.memberName;
}

// The strip as assistive technologies read it: its controls, without the recorder's page, which is there
// to run and is no part of what a person reads or reaches.
class DictationDockAccessible : public QAccessibleWidget {
public:
    explicit DictationDockAccessible(TeamDictationDock *dock)
        : QAccessibleWidget(dock) {}

    // The count, the child at an index and the index of a child all come from a fresh readable()
    // list, so they agree with each other without a cache to keep up to date.
    int childCount() const override { return int(readable().size()); }
    QAccessibleInterface *child(int index) const override {
        const QList<QWidget *> children = readable();
        return index >= 0 && index < children.size()
                   ? QAccessible::queryAccessibleInterface(children.at(index))
                   : nullptr;
    }
    // An interface without a widget behind it casts to null, which the list does not hold, so it
    // gives -1 like any stranger.
    int indexOfChild(const QAccessibleInterface *child) const override {
        return child ? int(readable().indexOf(qobject_cast<QWidget *>(child->object()))) : -1;
    }

private:
    // Direct children only: the recipient button and the controls are reached through the body's
    // own interface. Child windows are left out as well as the media host; a hidden body stays in
    // the list.
    QList<QWidget *> readable() const {
        auto *dock = static_cast<TeamDictationDock *>(widget());
        QList<QWidget *> children = dock->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
        children.removeIf([dock](QWidget *child) { return child->isWindow() || child == dock->mediaHost(); });
        return children;
    }
};

} // namespace

void installDictationDockAccessibility() {
    ui::installAccessibleFactory<TeamDictationDock, DictationDockAccessible>();
}

TeamDictationDock::TeamDictationDock(AppModel &model, TeamModel &team, TeamDictation &dictation,
                                     QWidget *parent)
    : QWidget(parent)
    , m_model(&model)
    , m_team(&team)
    , m_dictation(&dictation) {
    setObjectName(QStringLiteral("dictationDock"));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // Everything a person sees goes into this one widget. Hiding it takes its height out of the
    // layout, while the dock and the media host stay shown.
    m_body = new QWidget(this);
    auto *column = new QVBoxLayout(m_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(ui::divider(m_body));
    auto *row = new QHBoxLayout;
    row->setContentsMargins(22, 12, 22, 12);
    row->setSpacing(16);

    m_recipient = new QPushButton(m_body);
    m_recipient->setFlat(true);
    m_recipient->setAutoDefault(false);
    // Wide enough for "Dictating to" and a name beside the strip's controls, which take the rest.
    m_recipient->setMinimumWidth(190);
    m_recipient->setMaximumWidth(230);
    m_recipient->setObjectName(QStringLiteral("dockRecipient"));
    auto *lines = new QVBoxLayout(m_recipient);
    lines->setContentsMargins(4, 2, 4, 2);
    lines->setSpacing(4);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(4);
    auto *bubble = new QLabel(m_recipient);
    bubble->setPixmap(Icons::icon(QStringLiteral("bubble.left")).pixmap(14, 14));
    titleRow->addWidget(bubble);
    // Each on one line, a name too long for it ending in "…": its whole text is the button's help.
    m_title = new ui::ElidedLabel(QString(), m_recipient);
    m_title->setFont(ui::font(ui::TextStyle::Callout, m_title->font()));
    QFont medium = m_title->font();
    medium.setWeight(QFont::Medium);
    m_title->setFont(medium);
    titleRow->addWidget(m_title, 1);
    lines->addLayout(titleRow);
    m_detail = new ui::ElidedLabel(QString(), m_recipient);
    m_detail->setFont(ui::font(ui::TextStyle::Caption, m_detail->font()));
    ui::makeSecondary(m_detail);
    lines->addWidget(m_detail);
    // The labels cover the button, so the mouse passes through them: press, hover and tool tip all
    // belong to the button.
    for (QLabel *label : {bubble, m_title, m_detail})
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    // A push button takes its size from its own text and icon, not from a layout placed inside it.
    // Without this minimum the two lines could be cut off.
    m_recipient->setMinimumHeight(lines->sizeHint().height());
    connect(m_recipient, &QPushButton::clicked, this, &TeamDictationDock::openRecipient);
    row->addWidget(m_recipient, 0, Qt::AlignLeft | Qt::AlignVCenter);

    m_controls = new DictationControls(
        dictation,
        [team = QPointer<TeamModel>(&team)](bool sendImmediately) {
            detach(finishDictationNow(team, sendImmediately), "finishing a dictation");
        },
        model.defaults(), m_body);
    row->addWidget(m_controls, 1);

    m_symbol = new QLabel(m_body);
    row->addWidget(m_symbol);
    m_message = new ui::AnnouncedLabel(m_body);
    m_message->setObjectName(QStringLiteral("dockMessage"));
    m_message->setTextFormat(Qt::PlainText);
    m_message->setWordWrap(true);
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_message->setFont(ui::font(ui::TextStyle::Callout, m_message->font()));
    row->addWidget(m_message, 1);
    m_dismiss = new QToolButton(m_body);
    m_dismiss->setAutoRaise(true);
    m_dismiss->setIcon(Icons::icon(QStringLiteral("xmark")));
    m_dismiss->setToolTip(QStringLiteral("Dismiss"));
    m_dismiss->setAccessibleName(QStringLiteral("Dismiss dictation status"));
    // Clears the source of what is shown and hides nothing itself; that is left to sync(), run by
    // the change signals. With a recorder error gone, a notice still set in the model comes up
    // next.
    connect(m_dismiss, &QToolButton::clicked, this, [this] {
        if (m_content == Content::RecorderError && m_dictation) {
            m_dictation->setError(std::nullopt);
        } else if (m_content == Content::Notice && m_team) {
            m_team->setComposerNotice(std::nullopt); // also settles the pending dismissal
        }
    });
    row->addWidget(m_dismiss);
    column->addLayout(row);
    outer->addWidget(m_body);

    // Outside the layout: a page of one pixel that the eye cannot see and the window never hides.
    m_mediaHost = new QWidget(this);
    m_mediaHost->setObjectName(QStringLiteral("dictationMediaHost"));
    m_mediaHost->setGeometry(0, 0, 1, 1);
    auto *opacity = new QGraphicsOpacityEffect(m_mediaHost);
    // Not 0: the effect skips drawing altogether when fully transparent, and the page would no
    // longer be painted.
    opacity->setOpacity(0.01);
    m_mediaHost->setGraphicsEffect(opacity);
    m_mediaHost->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_mediaHost->lower();

    connect(&dictation, &TeamDictation::phaseChanged, this, &TeamDictationDock::sync);
    connect(&dictation, &TeamDictation::targetChanged, this, &TeamDictationDock::sync);
    connect(&dictation, &TeamDictation::errorChanged, this, &TeamDictationDock::sync);
    connect(&team, &TeamModel::composerNoticeChanged, this, &TeamDictationDock::sync);
    // Signals tell only of later changes, so the present state is read once here. It must come
    // last, because sync() touches nearly all the widgets built above.
    sync();
}

QString TeamDictationDock::recipientTitle() const {
    return m_title->text();
}

QString TeamDictationDock::recipientDetail() const {
    return m_detail->text();
}

// Takes a copy of the target, so a later click does not depend on the recorder or the notice still
// holding it. For a note, the second line names the note in place of the conversation.
void TeamDictationDock::showRecipient(const TeamConversationTarget &target, const QString &title) {
    m_target = target;
    m_title->setText(title);
    const QString where = target.note ? target.note->title : target.conversationTitle;
    m_detail->setText(joinedParts({target.projectName, where}));
    if (target.note) {
        m_recipient->setToolTip(QStringLiteral("Open note draft"));
        m_recipient->setAccessibleName(QStringLiteral("Open note draft"));
    } else {
        m_recipient->setToolTip(plainToolTip(
            joinedParts({QStringLiteral("Open ") + target.memberName, target.conversationTitle})));
        m_recipient->setAccessibleName(QStringLiteral("Open conversation with ") + target.memberName);
    }
}

void TeamDictationDock::sync() {
    if (!m_team || !m_dictation)
        return;
    const std::optional<TeamConversationTarget> &recording = m_dictation->target();
    const std::optional<TeamComposerNotice> &notice = m_team->composerNotice();
    // Cleared first, so that the branch without content leaves no old recipient for
    // openRecipient().
    m_target.reset();
    // The order is the priority. With a recording running, an error and a notice set, the
    // recording shows; once the phase is idle the error shows, and once that is cleared the
    // notice. An error without a target has no recipient to name and falls through to the notice.
    if (m_dictation->phase() != TeamDictation::Phase::Idle && recording) {
        m_content = Content::Recording;
        showRecipient(*recording, dockRecordingTitle(*recording));
    } else if (m_dictation->error() && recording) {
        m_content = Content::RecorderError;
        showRecipient(*recording, recording->memberName);
        m_message->setText(*m_dictation->error());
    } else if (notice) {
        m_content = Content::Notice;
        showRecipient(notice->target, notice->target.memberName);
        m_message->setText(notice->message);
    } else {
        m_content = Content::None;
    }
    // The notice is read only behind the Notice test, which holds only when the optional has a
    // value.
    const bool isError =
        m_content == Content::RecorderError || (m_content == Content::Notice && notice->isError);
    const bool showsNotice = m_content == Content::RecorderError || m_content == Content::Notice;
    // The body is hidden rather than the dock, since hiding the dock would hide the recorder's
    // page with it.
    m_body->setVisible(m_content != Content::None);
    m_controls->setVisible(m_content == Content::Recording);
    m_symbol->setVisible(showsNotice);
    m_message->setVisible(showsNotice);
    m_dismiss->setVisible(showsNotice);
    if (showsNotice) {
        const QColor colour = isError ? ui::attentionColor() : ui::secondaryTextColor(this);
        m_symbol->setPixmap(Icons::tinted(isError ? QStringLiteral("exclamationmark.circle")
                                                  : QStringLiteral("checkmark.circle"),
                                          colour)
                                .pixmap(16, 16));
        // One label serves errors and plain notices, so its colour is set each time; otherwise a
        // notice could keep the colour of the error before it.
        QPalette palette = m_message->palette();
        palette.setColor(QPalette::WindowText, colour);
        m_message->setPalette(palette);
    }
    // The body fills the dock from its top left corner, where the host's pixel lies, so the host
    // is put back on top.
    m_mediaHost->raise();
}

void TeamDictationDock::openRecipient() {
    if (!m_model || !m_target)
        return;
    if (m_target->note) {
        m_model->commitInlineDrafts();
        m_model->openNoteDestination(*m_target->note);
        return;
    }
    // Without a URL for the target, or a link made from its two IDs, the click does nothing.
    if (m_target->url())
        if (const std::optional<QString> link =
                conversationLink(m_target->key.memberID, m_target->key.conversationID))
            m_model->openTeamSession(*link, false);
}

// The host becomes the page's parent and so its owner. A page hosted earlier is deleted once
// control returns to the event loop; handing over the same page again keeps it.
void TeamDictationDock::hostMediaPage(QWidget *page) {
    if (!page)
        return;
    for (QWidget *old : m_mediaHost->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        if (old != page)
            old->deleteLater();
    page->setParent(m_mediaHost);
    page->setGeometry(0, 0, 1, 1);
    // Giving a widget a new parent hides it, so it has to be shown again.
    page->show();
    m_mediaHost->show();
    m_mediaHost->raise();
}

} // namespace kelm
