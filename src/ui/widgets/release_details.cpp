/*
 * Builds the scrolling page for one release build and loads its record history in the background.
 * rebuild() makes the whole widget tree anew from m_build, while the loaded history, its error and
 * the open state live in members and so outlast the tree. startHistoryLoad() clears that state and
 * starts loadHistory(), whose reply is stored only if its generation is still the current one;
 * showHistoryContent() then refills the history body. Widget pointers kept in members refer to the
 * latest tree, so they are reset at the start of each rebuild.
 */
#include "ui/widgets/release_details.h"

#include "core/core_calling.h"
#include "core/core_error.h"
#include "core/failure_text.h"
#include "model/text_parts.h"
#include "model/work_links.h"
#include "platform/detached_task.h"
#include "platform/icons.h"
#include "ui/markdown/team_markdown_view.h"
#include "ui/text/as_written.h"
#include "ui/text/inline_error.h"
#include "ui/text/ui_style.h"
#include "ui/text/wrapping_label.h"

#include <QDesktopServices>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace kelm {

namespace {

QJsonObject historyParams(const QString &id) {
    return QJsonObject{{QStringLiteral("id"), id}};
}

QLabel *textLabel(const QString &text, ui::TextStyle style, QWidget *parent, bool secondary = false,
                  bool selectable = false) {
    return ui::styledLabel(text, style, parent, secondary, selectable);
}

// A link-styled label; activating it calls `open` with the address.
QLabel *linkLabel(const QString &text, const QString &href, QWidget *parent) {
    auto *label = new QLabel(parent);
    // Rich text is needed for the anchor, so both address and text are escaped. The newline is
    // replaced after escaping; done before, the "<br>" would itself be escaped and shown as text.
    // Opening the link is left to the caller, which connects linkActivated.
    label->setTextFormat(Qt::RichText);
    label->setWordWrap(true);
    label->setText(QStringLiteral("<a href=\"%1\">%2</a>")
                       .arg(href.toHtmlEscaped(), ui::breakAnywhere(text).toHtmlEscaped().replace(
                                                      QLatin1Char('\n'), QStringLiteral("<br>"))));
    // Read as written, without the break opportunities.
    label->setAccessibleName(text);
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    return label;
}

QWidget *webLink(const QString &text, const QString &symbol, const QUrl &url, QWidget *parent) {
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto *icon = new QLabel(row);
    icon->setPixmap(Icons::icon(symbol).pixmap(14, 14));
    layout->addWidget(icon, 0, Qt::AlignTop);
    // The address goes into the anchor fully encoded, so that the strict parse on activation reads
    // back the same URL.
    QLabel *link = linkLabel(text, url.toString(QUrl::FullyEncoded), row);
    QObject::connect(link, &QLabel::linkActivated, link,
                     [](const QString &href) { QDesktopServices::openUrl(QUrl(href, QUrl::StrictMode)); });
    layout->addWidget(link, 1);
    return row;
}

// The arrow follows the toggled signal, which also fires for setChecked() in code when the state
// changes. A caller that restores an open section therefore gets the down arrow without further
// work.
QToolButton *disclosure(const QString &title, QWidget *parent) {
    auto *button = new QToolButton(parent);
    button->setText(title);
    button->setCheckable(true);
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setArrowType(Qt::RightArrow);
    QObject::connect(button, &QToolButton::toggled, button,
                     [button](bool open) { button->setArrowType(open ? Qt::DownArrow : Qt::RightArrow); });
    return button;
}

} // namespace

ReleaseCard::ReleaseCard(const QString &title, const QString &symbol, QWidget *parent)
    : QFrame(parent)
    , m_title(title)
    , m_content(nullptr) {
    setObjectName(QStringLiteral("releaseCard"));
    setFrameShape(QFrame::StyledPanel);
    // The rule selects by object name, so the border and background apply to the card and not to
    // the labels and rows inside it.
    setStyleSheet(QStringLiteral("#releaseCard { background: palette(base); border: 1px solid palette(mid); "
                                 "border-radius: 10px; }"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(12);
    auto *heading = new QWidget(this);
    auto *headingLayout = new QHBoxLayout(heading);
    headingLayout->setContentsMargins(0, 0, 0, 0);
    headingLayout->setSpacing(6);
    auto *icon = new QLabel(heading);
    icon->setPixmap(Icons::icon(symbol).pixmap(16, 16));
    headingLayout->addWidget(icon);
    QLabel *titleLabel = textLabel(title, ui::TextStyle::Headline, heading);
    titleLabel->setObjectName(QStringLiteral("releaseCardTitle"));
    headingLayout->addWidget(titleLabel, 1);
    layout->addWidget(heading);
    // Created without a parent because the card already has its top-level layout; addLayout()
    // takes ownership. Widgets that callers add through content() become children of the card.
    m_content = new QVBoxLayout;
    m_content->setSpacing(8);
    layout->addLayout(m_content);
}

ReleaseDetails::ReleaseDetails(ReleaseServices services, ReleaseBuild build, QWidget *parent)
    : QWidget(parent)
    , m_services(std::move(services))
    , m_build(std::move(build))
    , m_scroll(new QScrollArea(this)) {
    setObjectName(QStringLiteral("releaseDetails"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_scroll->setAccessibleName(QStringLiteral("Release details"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // A bar that is always present keeps the width for wrapped text the same when an opened
    // history entry makes the page longer.
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout->addWidget(m_scroll);
    // The tree comes first, so that the load finds a history section to reset and fill.
    rebuild();
    startHistoryLoad();
}

// The page is rebuilt for every new value, but the history loads again only when the key differs:
// "b7:3" to "b7:4" loads, "b7:3" to "b7:3" keeps the entries and the open state. In the second
// case the generation stays too, so a load still under way is accepted and lands in the new
// history body.
void ReleaseDetails::setBuild(ReleaseBuild build) {
    m_build = std::move(build);
    rebuild();
    if (historyKey() != m_loadedKey)
        startHistoryLoad();
    else
        showHistoryContent();
}

QString ReleaseDetails::historyKey() const {
    return m_build.id + QLatin1Char(':') + QString::number(m_build.revision);
}

QString ReleaseDetails::versionLabel(const ReleaseBuild &build) {
    return withNote(build.version, build.buildNumber);
}

// The order matters: a task that is both "planned" and "carried" reads "Planned change". A value
// that matches neither test falls through to the last label.
QString ReleaseDetails::inclusionLabel(const ReleaseTaskLink &task) {
    if (task.inclusion == QLatin1String("planned"))
        return QStringLiteral("Planned change");
    if (task.changeType == QLatin1String("carried"))
        return QStringLiteral("From baseline");
    return QStringLiteral("Changed in this build");
}

bool ReleaseDetails::showHistory() const {
    return m_showHistory;
}

// When the button's state changes, its toggled handler sets the flag and the body's visibility.
// The assignment below covers the case without a button, so the choice is kept for the next
// makeHistorySection().
void ReleaseDetails::setShowHistory(bool open) {
    if (m_historyToggle)
        m_historyToggle->setChecked(open);
    m_showHistory = open;
}

QStringList ReleaseDetails::cardTitles() const {
    QStringList titles;
    for (const ReleaseCard *card : m_cards)
        titles.append(card->title());
    return titles;
}

void ReleaseDetails::rebuild() {
    // These pointers refer to widgets of the old tree and are dropped before it goes.
    m_cards.clear();
    m_historyToggle = nullptr;
    m_historyBody = nullptr;
    // takeWidget() hands the old tree to the caller. Its deletion is deferred so that a rebuild
    // started from a signal of one of its own widgets does not destroy the sender during the call.
    if (QWidget *old = m_scroll->takeWidget())
        old->deleteLater();
    // Set before the make functions run, since they use it as the parent of what they create. It
    // has no parent itself until setWidget() gives it to the scroll area.
    m_column = new QWidget;
    m_column->setObjectName(QStringLiteral("releaseDetailsColumn"));
    auto *column = new QVBoxLayout(m_column);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(18);
    column->addWidget(makeHeader());

    const QList<ReleaseTaskLink> included = m_build.includedTasks();
    const QList<ReleaseTaskLink> planned = m_build.plannedTasks();
    // The included card is always shown, with a line of text when it is empty, while the planned
    // card is left out when it has no tasks. Cards enter m_cards in the order they are placed in
    // the column, which is the order cardTitles() promises.
    column->addWidget(makeTaskCard(included, QStringLiteral("Included tasks (%1)").arg(included.size()),
                                   QStringLiteral("checkmark.circle")));
    if (!planned.isEmpty())
        column->addWidget(makeTaskCard(planned, QStringLiteral("Planned tasks (%1)").arg(planned.size()),
                                       QStringLiteral("clock")));
    column->addWidget(makeEvidenceCard());
    if (!m_build.internalNotes.isEmpty()) {
        auto *notes =
            new ReleaseCard(QStringLiteral("Internal notes"), QStringLiteral("note.text"), m_column);
        TeamLinkActions links = TeamLinkActions::application();
        // Session links are sent to the host's opener in place of the action that application()
        // supplies. The lambda holds its own copy of the function, not `this`, and does nothing
        // when the host gave none.
        links.openSession = [openLink = m_services.openLink](const QString &link) {
            if (openLink)
                openLink(link);
        };
        auto *view = new TeamMarkdownView(m_build.internalNotes, std::move(links), notes);
        view->setObjectName(QStringLiteral("releaseInternalNotes"));
        notes->content()->addWidget(view);
        m_cards.append(notes);
        column->addWidget(notes);
    }
    column->addWidget(makeHistorySection());
    column->addStretch(1);
    // The column gets its layout and contents before it is handed over, as QScrollArea requires
    // the layout to be in place by then.
    m_scroll->setWidget(m_column);
}

QWidget *ReleaseDetails::makeHeader() {
    auto *header = new QWidget(m_column);
    auto *layout = new QVBoxLayout(header);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    QLabel *title = textLabel(m_build.title, ui::TextStyle::Title2, header, false, true);
    // Starts from the label's own font so that only the weight changes and the size of the text
    // style stays.
    QFont bold = title->font();
    bold.setWeight(QFont::Bold);
    title->setFont(bold);
    title->setObjectName(QStringLiteral("releaseTitle"));
    layout->addWidget(title);

    auto *row = new QWidget(header);
    auto *rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(8);
    QLabel *version = textLabel(versionLabel(m_build), ui::TextStyle::Callout, row);
    version->setWordWrap(false);
    QFont semibold = version->font();
    semibold.setWeight(QFont::DemiBold);
    version->setFont(semibold);
    version->setObjectName(QStringLiteral("releaseVersion"));
    rowLayout->addWidget(version);
    QLabel *channel = textLabel(capitalizedValue(m_build.channel), ui::TextStyle::Callout, row);
    channel->setWordWrap(false);
    // The chip and the state keep their words; a long version gives way, ending in "…".
    channel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    channel->setObjectName(QStringLiteral("releaseChannelBadge"));
    channel->setStyleSheet(
        QStringLiteral("#releaseChannelBadge { background: palette(midlight); border-radius: 9px; "
                       "padding: 3px 7px; }"));
    rowLayout->addWidget(channel);
    QLabel *status = textLabel(capitalizedValue(m_build.status), ui::TextStyle::Callout, row, true);
    status->setWordWrap(false);
    status->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    status->setObjectName(QStringLiteral("releaseStatus"));
    rowLayout->addWidget(status);
    rowLayout->addStretch(1);
    layout->addWidget(row);

    QLabel *date = textLabel(m_build.date, ui::TextStyle::Callout, header, true);
    date->setObjectName(QStringLiteral("releaseDate"));
    layout->addWidget(date);
    return header;
}

ReleaseCard *ReleaseDetails::makeTaskCard(const QList<ReleaseTaskLink> &tasks, const QString &title,
                                          const QString &symbol) {
    auto *card = new ReleaseCard(title, symbol, m_column);
    m_cards.append(card);
    if (tasks.isEmpty()) {
        card->content()->addWidget(textLabel(QStringLiteral("No tasks recorded as included in this build."),
                                             ui::TextStyle::Body, card, true));
        return card;
    }
    bool first = true;
    for (const ReleaseTaskLink &task : tasks) {
        // The line is added before each row but the first, so three tasks have two lines and none
        // hangs at either end.
        if (!first) {
            auto *line = new QFrame(card);
            line->setFrameShape(QFrame::HLine);
            line->setFrameShadow(QFrame::Sunken);
            card->content()->addWidget(line);
        }
        first = false;
        auto *row = new QWidget(card);
        row->setObjectName(QStringLiteral("releaseTaskRow"));
        auto *rowLayout = new QVBoxLayout(row);
        rowLayout->setContentsMargins(0, 2, 0, 2);
        rowLayout->setSpacing(6);
        auto *top = new QHBoxLayout;
        top->setSpacing(8);
        QLabel *collection = textLabel(task.collectionName, ui::TextStyle::Caption, row, true);
        QFont semibold = collection->font();
        semibold.setWeight(QFont::DemiBold);
        collection->setFont(semibold);
        top->addWidget(collection, 1);
        QLabel *inclusion = textLabel(inclusionLabel(task), ui::TextStyle::Caption, row, true);
        inclusion->setWordWrap(false);
        // The inclusion label keeps the width of its words, and the collection name, which has the
        // stretch, takes the rest of the row.
        inclusion->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        inclusion->setObjectName(QStringLiteral("releaseTaskInclusion"));
        top->addWidget(inclusion, 0, Qt::AlignRight);
        rowLayout->addLayout(top);

        QLabel *titleLink = linkLabel(task.title, QStringLiteral("kelm://entry/") + task.entryId, row);
        QFont medium = titleLink->font();
        medium.setWeight(QFont::Medium);
        titleLink->setFont(medium);
        titleLink->setObjectName(QStringLiteral("releaseTaskTitle"));
        // Copied for the lambda, which then needs nothing from this view. An activation is passed
        // on only when an opener was given and the address, built from the entry id, parses
        // strictly.
        const auto openLink = m_services.openLink;
        connect(titleLink, &QLabel::linkActivated, titleLink, [openLink](const QString &href) {
            if (openLink && QUrl(href, QUrl::StrictMode).isValid())
                openLink(href);
        });
        rowLayout->addWidget(titleLink);
        rowLayout->addWidget(textLabel(task.summary, ui::TextStyle::Body, row, false, true));
        card->content()->addWidget(row);
    }
    return card;
}

// Each part depends on its own field: an empty source revision, an address for which outputURL()
// gives no URL, or an absent baseline id leaves its part out. The card itself is always made.
ReleaseCard *ReleaseDetails::makeEvidenceCard() {
    auto *card =
        new ReleaseCard(QStringLiteral("Build details & links"), QStringLiteral("shippingbox"), m_column);
    m_cards.append(card);
    QVBoxLayout *content = card->content();
    if (!m_build.sourceRevision.isEmpty()) {
        auto *block = new QVBoxLayout;
        block->setSpacing(4);
        block->addWidget(textLabel(QStringLiteral("Source revision"), ui::TextStyle::Caption, card, true));
        QLabel *revision = textLabel(m_build.sourceRevision, ui::TextStyle::Callout, card, false, true);
        QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        // The system's fixed font has a size of its own; taking the label's size keeps the
        // revision in step with the other Callout text.
        mono.setPointSizeF(revision->font().pointSizeF());
        revision->setFont(mono);
        block->addWidget(revision);
        content->addLayout(block);
    }
    if (const auto url = outputURL(m_build.artifactUrl, false))
        content->addWidget(
            webLink(QStringLiteral("Build artifact"), QStringLiteral("arrow.down.circle"), *url, card));
    if (const auto url = outputURL(m_build.publicNotesUrl, false))
        content->addWidget(
            webLink(QStringLiteral("Public release notes"), QStringLiteral("doc.text"), *url, card));
    // The list is optional, and an absent one is treated like an empty one: no line and no
    // heading. An entry that yields no URL is skipped, and the others keep their order.
    if (m_build.pullRequestUrls && !m_build.pullRequestUrls->isEmpty()) {
        auto *line = new QFrame(card);
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Sunken);
        content->addWidget(line);
        content->addWidget(textLabel(QStringLiteral("Pull requests"), ui::TextStyle::Caption, card, true));
        for (const QString &entry : *m_build.pullRequestUrls) {
            const auto url = outputURL(entry, false);
            if (!url)
                continue;
            QWidget *link =
                webLink(pullRequestLabel(*url), QStringLiteral("arrow.triangle.pull"), *url, card);
            // The link shows a label derived from the URL, so the help gives the address as it was
            // recorded.
            link->setToolTip(entry);
            link->setObjectName(QStringLiteral("releasePullRequest"));
            content->addWidget(link);
        }
    }
    if (m_build.baselineBuildId) {
        content->addWidget(textLabel(QStringLiteral("Includes tasks carried forward from a previous build."),
                                     ui::TextStyle::Caption, card, true));
    }
    return card;
}

QWidget *ReleaseDetails::makeHistorySection() {
    auto *section = new QWidget(m_column);
    auto *layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    m_historyToggle = disclosure(QStringLiteral("Record history"), section);
    m_historyToggle->setObjectName(QStringLiteral("recordHistory"));
    m_historyToggle->setFont(ui::font(ui::TextStyle::Callout, m_historyToggle->font()));
    // Restored before the handler below is connected, so the body's visibility is set separately
    // further down. The arrow still turns, because disclosure() has already made its own
    // connection.
    m_historyToggle->setChecked(m_showHistory);
    layout->addWidget(m_historyToggle, 0, Qt::AlignLeft);
    m_historyBody = new QWidget(section);
    m_historyBody->setObjectName(QStringLiteral("recordHistoryBody"));
    auto *body = new QVBoxLayout(m_historyBody);
    body->setContentsMargins(16, 0, 0, 0);
    body->setSpacing(12);
    m_historyBody->setVisible(m_showHistory);
    layout->addWidget(m_historyBody);
    connect(m_historyToggle, &QToolButton::toggled, this, [this](bool open) {
        m_showHistory = open;
        if (m_historyBody)
            m_historyBody->setVisible(open);
    });
    // Fills the new body from the members, so a rebuild shows history that was loaded earlier
    // without asking the core again.
    showHistoryContent();
    return section;
}

// Replaces the whole body with the present error and entries. Entries are created closed, so those
// a person had opened close again whenever this runs.
void ReleaseDetails::showHistoryContent() {
    if (!m_historyBody)
        return;
    QLayout *body = m_historyBody->layout();
    // Deleting a layout item does not delete its widget, so both are disposed of here. Taking the
    // first item until none is left avoids skipping items as the rest move up.
    while (QLayoutItem *item = body->takeAt(0)) {
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    // Error and entries do not appear together: startHistoryLoad() clears both, and a reply then
    // sets just one of them.
    if (m_historyError) {
        auto *error = new InlineError(m_historyBody);
        error->setObjectName(QStringLiteral("historyError"));
        error->setText(m_historyError);
        body->addWidget(error);
    }
    for (const ReleaseRevision &revision : std::as_const(m_history)) {
        auto *entry = new QWidget(m_historyBody);
        auto *entryLayout = new QVBoxLayout(entry);
        entryLayout->setContentsMargins(0, 0, 0, 0);
        entryLayout->setSpacing(6);
        QToolButton *toggle = disclosure(
            ui::asWritten(joinedParts({QStringLiteral("Revision ") + QString::number(revision.revision),
                                       revision.actor, revision.reason})),
            entry);
        toggle->setObjectName(QStringLiteral("historyRevision"));
        entryLayout->addWidget(toggle, 0, Qt::AlignLeft);
        auto *content = new QWidget(entry);
        auto *contentLayout = new QVBoxLayout(content);
        contentLayout->setContentsMargins(16, 0, 0, 0);
        contentLayout->setSpacing(6);
        // A revision may hold no recorded build; its row then opens onto an empty area. The pull
        // request addresses are plain selectable text here, unlike the links on the evidence card.
        if (const std::optional<ReleaseBuild> recorded = revision.recordedBuild()) {
            contentLayout->addWidget(
                textLabel(joinedParts({versionLabel(*recorded), recorded->status, recorded->sourceRevision}),
                          ui::TextStyle::Caption, content));
            for (const QString &url : recorded->pullRequestUrls.value_or(QList<QString>()))
                contentLayout->addWidget(textLabel(url, ui::TextStyle::Caption, content, false, true));
            contentLayout->addWidget(
                textLabel(recorded->internalNotes, ui::TextStyle::Callout, content, false, true));
            for (const ReleaseTaskLink &task : recorded->tasks)
                contentLayout->addWidget(textLabel(task.title + QStringLiteral(": ") + task.summary,
                                                   ui::TextStyle::Caption, content));
        }
        content->setVisible(false);
        connect(toggle, &QToolButton::toggled, content, &QWidget::setVisible);
        entryLayout->addWidget(content);
        body->addWidget(entry);
    }
}

// Raising the generation makes any earlier load stale, even when the early return below means that
// no new one starts. The key is recorded before the outcome is known, so a failed load is not
// repeated by setBuild() with the same id and revision. Without a client or an id the history
// stays empty and historyLoaded() is not emitted.
void ReleaseDetails::startHistoryLoad() {
    m_loadedKey = historyKey();
    ++m_generation;
    m_history.clear();
    m_historyError.reset();
    setShowHistory(false);
    showHistoryContent();
    if (!m_services.client || m_build.id.isEmpty())
        return;
    detach(loadHistory(m_generation), "Loading a build's record history");
}

// The view may be destroyed or given another build while the call is awaited, so members are
// reached through `self` after that point and only once it is checked. For example, revision 3
// loads as generation 1, then setBuild() with revision 4 raises it to 2; the first reply finds 2
// where it expects 1 and ends without touching the new history.
QCoro::Task<void> ReleaseDetails::loadHistory(quint64 generation) {
    QPointer<ReleaseDetails> self(this);
    CoreCalling *client = m_services.client;
    const QJsonObject params = historyParams(m_build.id);
    std::optional<QByteArray> bytes;
    // The failure waits in a local variable, because writing m_historyError before the check below
    // could put an old error on a new build, or reach a view that is gone.
    QString failure;
    try {
        QCoro::Task<QByteArray> call = client->call(QStringLiteral("release.history"), params);
        bytes = co_await std::move(call);
    } catch (const std::exception &error) {
        failure = failureText(error);
    }
    // A reply for a build or revision no longer shown is dropped: every new one starts another load.
    if (!self || self->m_generation != generation)
        co_return;
    // A reply that arrives but is rejected by the decoder with a CoreError is shown in the same
    // place as a failed call, and m_history stays empty.
    if (bytes) {
        try {
            self->m_history = decodeRecord<ReleaseHistoryResponse>(*bytes).history;
        } catch (const CoreError &error) {
            self->m_historyError = error.message();
        }
    } else {
        self->m_historyError = failure;
    }
    // The body is refilled before the signal, so listeners find view and members in agreement. The
    // signal follows failures as well, so a listener must look at historyError() to tell them
    // apart. Nothing uses `self` afterwards, which leaves a listener free to delete the view.
    self->showHistoryContent();
    emit self->historyLoaded();
}

} // namespace kelm
