// "Unread replies": the replies of one conversation the core still counts unread, older ones included,
// page by page, each with "Mark reply read".
#pragma once

#include "model/team_records.h"
#include "model/team_unread_page.h"
#include "ui/markdown/team_link_actions.h"
#include "ui/text/announced_label.h"

#include <QDialog>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace kelm {

class TeamModel;

class TeamUnreadView : public QDialog {
    Q_OBJECT
public:
    TeamUnreadView(TeamModel &team, QString memberID, QString conversationID, TeamLinkActions links,
                   QWidget *parent = nullptr);

    QCoro::Task<void> load(qint64 after);
    QCoro::Task<void> mark(TeamMessage message);

    const QList<TeamMessage> &messages() const { return m_messages; }
    std::optional<qint64> nextAfter() const { return m_nextAfter; }
    std::optional<QString> error() const { return m_error; }
    bool busy() const { return m_busy; }
    bool showsEmptyText() const;
    QPushButton *loadMoreButton() const { return m_loadMore; }
    // The row of a loaded reply (its text, "Mark reply read" and the divider under it), and its button.
    QWidget *row(int index) const;
    QPushButton *markButton(int index) const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    // Rows are kept for as long as their reply is listed: a page adds rows, a mark removes its own.
    void appendRows(const QList<TeamMessage> &messages);
    void removeRows(qint64 seq);
    void refreshState();

    TeamModel &m_team;
    QString m_memberID;
    QString m_conversationID;
    TeamLinkActions m_links;
    QList<TeamMessage> m_messages;
    std::optional<qint64> m_nextAfter;
    std::optional<QString> m_error;
    bool m_busy = false;
    bool m_loadedOnce = false;

    struct Row {
        QWidget *widget = nullptr;
        QPushButton *mark = nullptr;
    };

    QVBoxLayout *m_list;
    QVBoxLayout *m_rowColumn;
    QList<Row> m_rows; // one a loaded reply, in the order of m_messages
    QLabel *m_empty;
    QPushButton *m_loadMore;
    QProgressBar *m_progress;
    ui::AnnouncedLabel *m_errorLabel;
};

} // namespace kelm
