// Creates one outline entry with a title and notes, optionally as the child of an entry.
#pragma once

#include "collections/creation_sheet.h"
#include "model/new_entry_request.h"
#include "model/project.h"

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace kelm {

class NewEntrySheet : public CreationSheet {
    Q_OBJECT
public:
    NewEntrySheet(AppModel &model, Collection collection, NewEntryRequest request, QWidget *parent = nullptr);

    const NewEntryRequest &request() const { return m_request; }
    QLineEdit *titleField() const { return m_title; }
    QPlainTextEdit *notesField() const { return m_notes; }
    QPushButton *addButton() const { return confirmButton(); }

    // Presses "Add entry" when it is enabled.
    void add() { confirm(); }

protected:
    void submit() override;

private:
    Collection m_collection;
    NewEntryRequest m_request;
    QLineEdit *m_title;
    QPlainTextEdit *m_notes;
};

} // namespace kelm
