// The unread replies of the conversation the activity panel shows, page by page as Markdown. A reply whose
// marker (just under its text) stays inside the panel's scroll area for a moment, with the application in
// front, is reported read.
#pragma once

#include "model/team_question_records.h"
#include "model/team_records.h"
#include "platform/owned_delays.h"
#include "ui/text/announced_label.h"

#include <QMap>
#include <QRectF>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace kelm {

class TeamMarkdownView;
class TeamModel;

class DockUnreadReplies : public QWidget {
    Q_OBJECT
public:
    DockUnreadReplies(TeamModel &team, QString memberID, QString conversationID,
                      std::optional<QString> replyKey, QWidget *parent = nullptr);

    QString conversationID() const { return m_conversationID; }
    // A new reply key reloads from the start, merging into what is loaded.
    void setReplyKey(const std::optional<QString> &replyKey);
    void setQuestions(const QList<TeamApproval> &questions);
    // The panel's scroll area in window coordinates; markers outside it are not seen.
    void setViewport(const QRectF &viewport);
    // Finds where each marker is now; the panel calls it on scroll, resize and layout.
    void retest();
    // Whether the application counts as in front; by default the application's state.
    void setApplicationActive(std::function<bool()> isActive);
    void setReadDelay(std::chrono::milliseconds delay) { m_readDelay = delay; }

    QCoro::Task<void> load(qint64 after);
    void retry();

    const QList<TeamMessage> &messages() const { return m_messages; }
    std::optional<qint64> nextAfter() const { return m_nextAfter; }
    std::optional<QString> error() const { return m_error; }
    bool loading() const { return m_loading; }
    bool foreground() const { return m_foreground; }
    QList<TeamMessage> visibleUnread() const;
    QWidget *marker(qint64 seq) const;
    QWidget *row(qint64 seq) const;
    QPushButton *loadMoreButton() const { return m_loadMore; }
    QPushButton *retryButton() const { return m_retry; }

protected:
    bool event(QEvent *event) override;

private:
    struct Row {
        QWidget *widget = nullptr;
        QLabel *label = nullptr;
        TeamMarkdownView *text = nullptr;
        QWidget *marker = nullptr;
    };

    void renderRows();
    void renderState();
    void scheduleRetest();
    void restartRead();
    QCoro::Task<void> markRead(quint64 generation, QList<TeamMessage> taken);

    TeamModel &m_team;
    QString m_memberID;
    QString m_conversationID;
    std::optional<QString> m_replyKey;
    QList<TeamApproval> m_questions;
    QRectF m_viewport;
    std::function<bool()> m_isActive;
    std::chrono::milliseconds m_readDelay{350};

    QList<TeamMessage> m_messages;
    std::optional<qint64> m_nextAfter;
    QMap<qint64, qreal> m_bottoms;
    bool m_foreground = false;
    bool m_loading = false;
    quint64 m_loadGeneration = 0;
    std::optional<QString> m_error;
    int m_readAttempt = 0;
    QString m_readIdentity;
    quint64 m_readGeneration = 0;
    bool m_retestPending = false;

    QMap<qint64, Row> m_rows;
    QVBoxLayout *m_rowColumn;
    QPushButton *m_loadMore;
    QProgressBar *m_progress;
    ui::AnnouncedLabel *m_errorLabel;
    QPushButton *m_retry;
    // Last, so its waits are cancelled first, while the rest is still in place.
    OwnedDelays m_delays{this};
};

} // namespace kelm
