// Names and creates a new project or a new collection, then takes the owner there.
#pragma once

#include "collections/creation_sheet.h"

#include <QString>

class QLineEdit;
class QPushButton;

namespace kelm {

class NameSheet : public CreationSheet {
    Q_OBJECT
public:
    enum class Kind { Project, Collection };

    NameSheet(AppModel &model, Kind kind, QWidget *parent = nullptr);

    Kind kind() const { return m_kind; }
    QLineEdit *nameField() const { return m_name; }
    QPushButton *createButton() const { return confirmButton(); }

    // The time zone a new project is created in: the computer's, as an IANA name.
    static QString currentTimeZone();

    // Presses "Create" when it is enabled.
    void create() { confirm(); }

signals:
    // The project it created is the window's now; `name` as the project list has it. Not sent once the
    // sheet was cancelled: the person has gone on elsewhere.
    void projectOpened(const QString &projectID, const QString &name);
    // The collection it created, in the project `projectID`, is the one shown now; as above.
    void collectionOpened(const QString &projectID, const QString &name);

protected:
    void submit() override;

private:
    Kind m_kind;
    QLineEdit *m_name;
};

} // namespace kelm
