// Removes one collection of the selected project after the owner chose what happens to its entries: they
// move to another live collection, or the collection goes to the trash with them. Work that a removal
// would strand blocks it: unfinished runs block the trash, a running intake task blocks both.
#pragma once

#include "model/collection_removal.h"
#include "model/project.h"

#include <QDialog>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <optional>

class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QWidget;

namespace kelm {

class AppModel;
class InlineError;

class RemoveCollectionSheet : public QDialog {
    Q_OBJECT
public:
    // `collection` is the copy whose revision the removal sends.
    RemoveCollectionSheet(AppModel &model, Collection collection, QWidget *parent = nullptr);

    const Collection &collection() const { return m_collection; }
    const QString &disposition() const { return m_disposition; }
    void setDisposition(const QString &disposition);
    const QString &targetID() const { return m_targetID; }
    void setTargetID(const QString &id);
    bool saving() const { return m_saving; }
    const std::optional<QString> &error() const { return m_error; }

    // Recomputed from the model at each call.
    CollectionRemoval removal() const;
    bool canRemove() const;

    // Presses the confirm button when it is enabled.
    void remove();
    // Escape, like "Cancel", waits for the running request.
    void reject() override;

    QLabel *countLabel() const { return m_count; }
    QRadioButton *moveOption() const { return m_move; }
    QRadioButton *trashOption() const { return m_trash; }
    QComboBox *destinationChoice() const { return m_destination; }
    QPushButton *confirmButton() const { return m_confirm; }
    QPushButton *cancelButton() const { return m_cancel; }
    InlineError *unfinishedWorkError() const { return m_unfinished; }
    InlineError *intakeError() const { return m_intake; }

private:
    void update();
    void setSaving(bool saving);
    void setError(std::optional<QString> error);
    QCoro::Task<void> runRemove(QString disposition, QString targetID, bool onScreen);

    QPointer<AppModel> m_model;
    Collection m_collection;
    QString m_disposition = QStringLiteral("trash");
    QString m_targetID;
    bool m_saving = false;
    std::optional<QString> m_error;

    QLabel *m_count;
    QRadioButton *m_move;
    QRadioButton *m_trash;
    QWidget *m_movePart;
    QWidget *m_trashPart;
    QComboBox *m_destination;
    InlineError *m_unfinished;
    InlineError *m_intake;
    InlineError *m_errorView;
    QPushButton *m_cancel;
    QPushButton *m_confirm;
};

} // namespace kelm
