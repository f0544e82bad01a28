// Names and creates a new project or a new collection, then takes the owner there.
#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace kelm {

class AppModel;
class InlineError;

class NameSheet : public QDialog {
    Q_OBJECT
public:
    enum class Kind { Project, Collection };

    NameSheet(AppModel &model, Kind kind, QWidget *parent = nullptr);

    Kind kind() const { return m_kind; }
    bool saving() const { return m_saving; }
    std::optional<QString> error() const { return m_error; }
    QLineEdit *nameField() const { return m_name; }
    QPushButton *createButton() const { return m_create; }
    QPushButton *cancelButton() const { return m_cancel; }

    // The time zone a new project is created in: the computer's, as an IANA name.
    static QString currentTimeZone();

    // Presses "Create" when it is enabled.
    void create();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QCoro::Task<void> run(QString name);
    void setSaving(bool saving);
    void setError(std::optional<QString> error);
    void updateCreate();

    QPointer<AppModel> m_model;
    Kind m_kind;
    bool m_saving = false;
    std::optional<QString> m_error;
    QLineEdit *m_name;
    InlineError *m_errorView;
    QPushButton *m_cancel;
    QPushButton *m_create;
};

} // namespace kelm
