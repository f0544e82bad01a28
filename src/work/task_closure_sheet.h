// Confirms closing a task run by hand, as completed or cancelled, with an optional note.
#pragma once

#include "model/task_closure.h"

#include <QDialog>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <optional>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QProgressBar;

namespace kelm {

class AppModel;
class InlineError;

class TaskClosureSheet : public QDialog {
    Q_OBJECT
public:
    TaskClosureSheet(AppModel &model, TaskClosureRequest request, QWidget *parent = nullptr);

    const TaskClosureRequest &request() const { return m_request; }
    bool saving() const { return m_saving; }
    std::optional<QString> error() const { return m_error; }
    bool noteTooLong() const;
    QPlainTextEdit *noteEditor() const { return m_note; }
    QPushButton *confirmButton() const { return m_confirm; }
    QPushButton *keepOpenButton() const { return m_keepOpen; }
    QLabel *limitWarning() const { return m_limit; }

    // Starts the close; used by the confirm button.
    void save();

    // No interactive dismissal while the close runs.
    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void update();
    QCoro::Task<void> sendClose(QJsonObject params);

    QPointer<AppModel> m_model;
    TaskClosureRequest m_request;
    bool m_saving = false;
    std::optional<QString> m_error;

    QPlainTextEdit *m_note;
    QLabel *m_limit;
    InlineError *m_errorView;
    QPushButton *m_keepOpen;
    QPushButton *m_confirm;
    QProgressBar *m_progress;
};

} // namespace kelm
