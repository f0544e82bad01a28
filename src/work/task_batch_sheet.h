// Starts the queued outline tasks together in one new conversation of one member: the tasks in order
// (reorder, remove), the member, optional instructions, the core's preview of what starting changes, and
// the launch. A launch is known by one request id, made once per sheet and sent with every preview, start
// and lookup; while its outcome is unconfirmed the sheet offers only "Check launch", and it cannot be
// dismissed by the owner (quitting the application still closes it).
#pragma once

#include "model/project.h"
#include "model/task_batch_preview.h"
#include "model/team_records.h"

#include <QDialog>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace kelm {

class AppModel;
class InlineError;
class TaskBatchReview;
class TeamModel;

class TaskBatchSheet : public QDialog {
    Q_OBJECT
public:
    TaskBatchSheet(AppModel &model, TeamModel &team, QWidget *parent = nullptr);
    ~TaskBatchSheet() override;

    // The rules of the sheet, as plain functions.
    static bool eligible(const TeamMember &member);
    static QString reviewKey(const std::optional<QString> &projectID, const QString &memberID, int epoch,
                             const QList<Entry> &queue);
    static QJsonObject params(const QString &requestID, const std::optional<QString> &projectID,
                              const QString &memberID, const QList<Entry> &queue,
                              const QString &instructions);
    static QStringList capacityNotices(const QList<BatchPreviewItem> &selections);
    // "Fix login: mark as task, move to Roadmap", or none when starting changes nothing about the entry.
    static std::optional<QString> changeCaption(const BatchPreviewItem &item);
    static QString startTitle(qsizetype count); // "Start 1 task", "Start 3 tasks"

    QString reviewKey() const;
    const QString &requestID() const { return m_requestID; }
    const QList<TeamMember> &members() const { return m_members; }
    const QString &memberID() const { return m_memberID; }
    void setMemberID(const QString &id);
    bool working() const { return m_working; }
    bool launchPending() const { return m_launchPending; }
    std::optional<QString> error() const { return m_error; }
    int reviewEpoch() const { return m_reviewEpoch; }
    TaskBatchReview &review() const { return *m_review; }
    // The message shown: the sheet's own error, else the review's.
    std::optional<QString> shownError() const;
    QStringList previewTexts() const;

    QComboBox *memberPicker() const { return m_picker; }
    QPlainTextEdit *instructionsEditor() const { return m_instructions; }
    QPushButton *startButton() const { return m_start; }
    QPushButton *checkLaunchButton() const { return m_checkLaunch; }
    QPushButton *reloadButton() const { return m_reload; }
    QPushButton *closeButton() const { return m_close; }
    QLabel *checkingLabel() const { return m_checkingLabel; }
    QWidget *taskRows() const { return m_rows; }

    // The operations of the three buttons, each in a task of its own.
    void reloadSelection();
    void submit();
    void checkLaunch();
    void moveUp(qsizetype index);
    void removeEntry(const QString &entryID);

    // No interactive dismissal while working or while a launch is unconfirmed.
    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QCoro::Task<void> loadMembers();
    void preview();
    QCoro::Task<void> runReload();
    QCoro::Task<void> runSubmit();
    QCoro::Task<void> runCheckLaunch();
    void opened(const QString &memberID, const QString &conversationID);
    void setWorking(bool working, const QString &waitingFor = {});
    void queueChanged();
    void rebuildRows();
    void update();

    QPointer<AppModel> m_model;
    QPointer<TeamModel> m_team;
    QList<TeamMember> m_members;
    QString m_memberID;
    TaskBatchReview *m_review;
    int m_reviewEpoch = 0;
    std::optional<QString> m_error;
    bool m_working = false;
    QString m_waitingFor; // what the sheet is heard waiting for
    QString m_requestID;
    bool m_launchPending = false;
    std::optional<QString> m_previewKey; // the key the last preview task ran for

    QComboBox *m_picker;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_rows;
    QList<QPair<QToolButton *, QToolButton *>> m_rowButtons; // each row's move up and remove
    QVBoxLayout *m_rowsLayout;
    QPlainTextEdit *m_instructions;
    QWidget *m_checking;
    QLabel *m_checkingLabel;
    QWidget *m_preview;
    InlineError *m_errorView;
    QPushButton *m_close;
    QPushButton *m_reload;
    QProgressBar *m_progress;
    QPushButton *m_checkLaunch;
    QPushButton *m_start;
};

} // namespace kelm
