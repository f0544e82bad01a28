// What the conversation screen shows in its transcript: "Load earlier messages", the empty state, the
// message and activity rows, the working indicator and the pending cards, as rows of the virtualized
// transcript view, with the "Latest" button over it. It also reports the shown replies read while the
// owner follows the end, the application is active and its window is on screen.
#pragma once

#include "model/team_chat_row.h"
#include "model/team_records.h"
#include "model/team_transcript_rows.h"
#include "platform/owned_delays.h"
#include "team/conversation/team_transcript_view.h"
#include "ui/markdown/team_link_actions.h"
#include "ui/markdown/team_selectable_prose_document.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QPushButton;
class QTextDocument;

namespace kelm {

class TeamModel;

// The read signature: whether the transcript follows, the conversation, and each message's sequence
// number, revisions and status, hashed. A report runs each time it changes.
QString teamReadSignature(bool following, const std::optional<TeamState> &state);
// The same, given teamMessagesReadHash of the state's messages.
QString teamReadSignature(bool following, const std::optional<TeamState> &state, size_t messagesReadHash);

class TeamTranscriptPanel : public QWidget, private TranscriptRowFactory {
    Q_OBJECT
public:
    TeamTranscriptPanel(TeamModel &team, TeamLinkActions links, QWidget *parent = nullptr);

    // A conversation this long is worked into rows on a worker thread, so no frame walks all its
    // messages; what was shown stays until they are ready.
    static constexpr qsizetype backgroundMessages = 1000;

    // `state` is the record of `member` only (nothing while another member's record is loaded).
    void showConversation(const TeamMember &member, const std::optional<TeamState> &state);
    // Rows still being worked out, built or given up; the benchmark and tests wait for it.
    bool workPending() const { return m_pending || m_deriving || m_view->idleWorkPending(); }
    // The member settings, Codex set-up or loops sheet is open: nothing is reported read meanwhile.
    void setBlockingSheetOpen(bool open);
    // Whether the application is frontmost; tests replace it.
    std::function<bool()> applicationActive;

    TeamTranscriptView *view() const { return m_view; }
    QPushButton *latestButton() const { return m_latest; }
    bool followingLatest() const { return m_view->follows(); }
    QString readSignature() const { return m_signature; }
    // A read report started and not yet ended, whether it reports or stops at a closed gate; tests wait
    // for it to tell a report kept back from one still on its way.
    bool readReportPending() const { return m_readReports > 0; }
    void jumpToLatest();
    // Ids of the rows in order, for tests and the selection.
    QStringList rowIds() const;
    // The chat rows shown.
    const QList<TeamChatRow> &chatRows() const { return m_transcript.rows(); }

    // The messages' text as the transcript shows it, for select-all and copy; the rows and style are
    // copies, so it runs on any thread.
    static std::unique_ptr<QTextDocument> transcriptDocument(const QList<TeamChatRow> &rows,
                                                             const TeamProseStyle &style);
    // One chat row's text as the transcript shows it, or null for a row without text to copy.
    static std::unique_ptr<QTextDocument>
    chatRowDocument(const TeamChatRow &row, const TeamProseStyle &style = TeamProseStyle::application());

    QCoro::Task<void> markVisibleMessagesRead();
    // False when the panel went while the report waited: nothing of it may be touched after.
    QCoro::Task<bool> reportVisibleMessagesRead();
    // The application came to the front: report, ask for the Git status, refresh.
    QCoro::Task<void> applicationBecameActive();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Item {
        enum class Kind { Earlier, Empty, Chat, Working, Approval };
        Kind kind = Kind::Chat;
        QString id;
        QString version;
        int chatIndex = -1;
        int approvalIndex = -1; // into the shown state's approvals

        bool operator==(const Item &) const = default;
    };
    struct Shown {
        TeamMember member;
        std::optional<TeamState> state;
    };

    QWidget *createRow(const QString &id, QWidget *parent) override;
    void updateRow(const QString &id, QWidget *widget) override;
    int estimatedHeight(const QString &id, int width) const override;
    bool heightProvisional(const QString &id, const QWidget *widget) const override;

    // Shows `state`, whose chat rows m_transcript already holds, the first `unchangedChat` of them as
    // last shown.
    void apply(const TeamMember &member, const std::optional<TeamState> &state, qsizetype unchangedChat,
               QDeadlineTimer deadline);
    // Works the pending snapshot's rows out on a worker thread, going on from `from`.
    void derive(TeamTranscriptRows from);
    std::optional<Item> item(const QString &id) const;
    void push(QDeadlineTimer deadline, qsizetype unchangedRows);
    void placeLatest();
    void signatureMayHaveChanged();
    // Shown in a window that is mapped and not minimised.
    bool onScreen() const;
    // Every condition of a read report, as things stand now.
    bool mayReport();
    // Reports what a hidden or minimised window kept back, once it is on screen again.
    void reportHeldBack();
    QWidget *content(const Item &item, QWidget *parent);

    TeamModel &m_team;
    TeamLinkActions m_links;
    TeamMember m_member;
    std::optional<TeamState> m_state;
    TeamTranscriptRows m_transcript;
    QList<Item> m_lead;  // above the chat rows: "Load earlier messages" or the empty state
    QList<Item> m_trail; // below them: the working indicator and the pending cards
    // A long conversation's snapshot whose rows a worker is working out, and the latest one to follow.
    std::optional<Shown> m_deriving;
    std::optional<Shown> m_pending;
    quint64 m_derivation = 0; // moves on whenever a worker's result would be stale
    qint64 m_jump = 0;
    std::optional<qint64> m_sentGeneration;
    bool m_blocking = false;
    bool m_heldBack = false;
    QPointer<QWidget> m_watchedWindow;
    QString m_signature;
    int m_readReports = 0;
    TeamTranscriptView *m_view;
    QPushButton *m_latest;
    OwnedDelays m_delays{this}; // last: its waits end while the rest of the panel is still there
};

} // namespace kelm
