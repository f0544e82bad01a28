// What the sheets that create one thing share: an error line, a Cancel/confirm row whose confirm button
// waits for a non-blank required field and for the running request, and the request itself.
#pragma once

#include <QDialog>
#include <QJsonObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QJsonValue;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace kelm {

class AppModel;
class InlineError;

class CreationSheet : public QDialog {
    Q_OBJECT
public:
    bool saving() const { return m_saving; }
    std::optional<QString> error() const { return m_error; }
    QPushButton *cancelButton() const { return m_cancel; }

protected:
    CreationSheet(AppModel &model, QWidget *parent);

    // The sheet's layout, with the window title as its headline.
    QVBoxLayout *beginForm(int spacing);
    // Appends a line of small print.
    QLabel *addCaption(QVBoxLayout *layout, const QString &text);
    // Appends the error line and the button row to `layout`. Call once the form's fields exist, so the
    // buttons follow them in tab order.
    void addActions(QVBoxLayout *layout, QLineEdit *required, const QString &confirmTitle);
    QPushButton *confirmButton() const { return m_confirm; }
    AppModel *model() const;

    // Presses the confirm button when it is enabled.
    void confirm();
    // Sends the request of the sheet; runs with saving already set.
    virtual void submit() = 0;

    // What the sheet does with the model once the new thing is in it; `id` is the reply's, if any.
    using Created = std::function<void(AppModel &model, const QJsonValue &id)>;
    // Calls `method`, refreshes the model, hands the new id to `created` and closes; a failure stays on
    // the sheet so the owner can retry. The request outlives the sheet when the sheet is cancelled.
    QCoro::Task<void> send(QString method, QJsonObject params, Created created);

    void setSaving(bool saving);
    void setError(std::optional<QString> error);

    void showEvent(QShowEvent *event) override;

private:
    void updateConfirm();

    QPointer<AppModel> m_model;
    bool m_saving = false;
    std::optional<QString> m_error;
    QLineEdit *m_required = nullptr;
    InlineError *m_errorView = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_confirm = nullptr;
};

} // namespace kelm
