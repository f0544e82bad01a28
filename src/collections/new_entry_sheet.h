// Creates one outline entry with a title and notes, optionally as the child of an entry.
#pragma once

#include "collections/new_entry_request.h"
#include "model/project.h"

#include <QDialog>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <optional>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace kelm {

class AppModel;
class InlineError;

class NewEntrySheet : public QDialog {
    Q_OBJECT
public:
    NewEntrySheet(AppModel &model, Collection collection, NewEntryRequest request, QWidget *parent = nullptr);

    const NewEntryRequest &request() const { return m_request; }
    bool saving() const { return m_saving; }
    std::optional<QString> error() const { return m_error; }
    QLineEdit *titleField() const { return m_title; }
    QPlainTextEdit *notesField() const { return m_notes; }
    QPushButton *addButton() const { return m_add; }

    // Presses "Add entry" when it is enabled.
    void add();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QCoro::Task<void> run(QString title, QString notes);
    void setSaving(bool saving);
    void setError(std::optional<QString> error);
    void updateAdd();

    QPointer<AppModel> m_model;
    Collection m_collection;
    NewEntryRequest m_request;
    bool m_saving = false;
    std::optional<QString> m_error;
    QLineEdit *m_title;
    QPlainTextEdit *m_notes;
    InlineError *m_errorView;
    QPushButton *m_cancel;
    QPushButton *m_add;
};

} // namespace kelm
