// Which sheets the window shows: one flag a sheet, and the collection the removal sheet asks about.
#pragma once

#include "model/project.h"

#include <QList>
#include <QObject>

#include <optional>

namespace kelm {

enum class Sheet {
    Feedback,
    Integrations,
    Connections,
    Companion,
    CodexSetup,
    Storage,
    NewProject,
    Projects,
    NewCollection,
    Trash,
    TaskBatch,
};

class Sheets final : public QObject {
    Q_OBJECT
public:
    static const QList<Sheet> &all(); // in declaration order

    explicit Sheets(QObject *parent = nullptr);

    bool showing(Sheet sheet) const;
    // Announces the sheet only when its flag changes.
    void setShowing(Sheet sheet, bool on);

    std::optional<Collection> collectionForRemoval() const { return m_collectionForRemoval; }
    // Collections have no equality of their own: every assignment is announced.
    void setCollectionForRemoval(std::optional<Collection> collection);

    // The collection whose steps editor is open, by id: the editor follows the collection's current record.
    std::optional<QString> stepsCollectionID() const { return m_stepsCollectionID; }
    void setStepsCollectionID(std::optional<QString> id);

signals:
    void sheetChanged(kelm::Sheet sheet);
    void collectionForRemovalChanged();
    void stepsCollectionIDChanged();

private:
    quint32 m_showing = 0; // one bit a sheet
    std::optional<Collection> m_collectionForRemoval;
    std::optional<QString> m_stepsCollectionID;
};

} // namespace kelm
