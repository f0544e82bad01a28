// The sheet that creates a scheduled task or changes one, and sends it as "schedule.save".
#pragma once

#include "model/schedule_request.h"

#include <QDialog>
#include <QPointer>

#include <qcoro/qcorotask.h>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QHBoxLayout;

namespace kelm {

class AppModel;
class InlineError;
class SwitchButton;

class ScheduleEditor : public QDialog {
    Q_OBJECT
public:
    ScheduleEditor(AppModel &model, ScheduleRequest request, QWidget *parent = nullptr);

    // These accessors hand out references to the dialog's own members, so a caller must not keep
    // one after the sheet is destroyed.
    const ScheduleRequest &request() const { return m_request; }
    const ScheduleForm &form() const { return m_form; }
    bool saving() const { return m_saving; }
    std::optional<QString> error() const;
    const QList<TeamMember> &members() const { return m_members; }

    // Sends "schedule.save" when a project is selected; returns at once.
    void save();

private:
    QCoro::Task<void> loadMembers();
    // Static, with guarded pointers and its own copy of the parameters, so the coroutine doesn't
    // depend on the sheet outliving the request. Either pointer can turn null while it is
    // suspended and has to be checked again after each co_await.
    static QCoro::Task<void> send(QPointer<ScheduleEditor> self, QPointer<AppModel> model,
                                  QJsonObject params);
    void fillRunWith();
    void updateControls();
    void setError(const QString &message);

    // Turns null by itself when the model is destroyed; test it before use.
    QPointer<AppModel> m_model;
    ScheduleRequest m_request;
    ScheduleForm m_form;
    QList<TeamMember> m_members;
    bool m_saving = false;

    // None of these widget pointers has an initialiser, so each is indeterminate until the
    // constructor assigns it.
    QLineEdit *m_title;
    QComboBox *m_runWith;
    QComboBox *m_policy;
    QPlainTextEdit *m_notes;
    QComboBox *m_repeat;
    QLineEdit *m_time;
    SwitchButton *m_enabled;
    QLabel *m_dateLabel;
    QDateEdit *m_date;
    QLabel *m_onLabel;
    QComboBox *m_weekday;
    QHBoxLayout *m_targets;
    InlineError *m_error;
    QProgressBar *m_progress;
    QPushButton *m_save;
};

} // namespace kelm
