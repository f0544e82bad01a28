// The sheet that records a build or edits a build record: its fields, pull requests, notes and the tasks
// it includes or plans. It edits a private copy; "Save build" sends it, and the sheet cannot be closed
// and the form does not change while the save runs.
#pragma once

#include "model/project.h"
#include "model/release_build.h"

#include <QDialog>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace kelm {

class AppModel;
class InlineError;

class ReleaseEditor : public QDialog {
    Q_OBJECT
public:
    enum class Mode { NewRecord, DraftRecord, Correction };

    ReleaseEditor(AppModel &model, ReleaseBuild initial, QWidget *parent = nullptr);

    static Mode modeFor(const ReleaseBuild &initial);
    static QString titleFor(Mode mode);
    static constexpr qsizetype maxCandidates = 20;

    Mode mode() const { return m_mode; }
    const ReleaseBuild &initial() const { return m_initial; }
    const ReleaseBuild &build() const { return m_build; }
    QString pullRequests() const;
    QString correction() const;
    bool saving() const { return m_saving; }
    const std::optional<QString> &error() const { return m_error; }

    // The unlinked live tasks of the snapshot that match the task search, at most 20, in snapshot order.
    QList<Entry> candidates() const;
    void setTaskSearch(const QString &text);
    // Links a task as a planned change.
    void addCandidate(const Entry &entry);
    // Unlinks every card of this entry.
    void removeTask(const QString &entryID);

    // Starts the save; the sheet closes when the core took the record.
    void save();
    // Refused while a save runs.
    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QWidget *buildForm();
    void rebuildTaskCards();
    void rebuildCandidates();
    void setSaving(bool saving);
    QCoro::Task<void> runSave();
    QComboBox *picker(const QStringList &values, const QString &current, const QString &label);

    QPointer<AppModel> m_model;
    ReleaseBuild m_initial;
    ReleaseBuild m_build;
    Mode m_mode;
    QString m_taskSearch;
    bool m_saving = false;
    std::optional<QString> m_error;
    // Entry id → folded title, made by the first search that reads it: opening the sheet folds nothing.
    mutable QHash<QString, QString> m_foldedTitles;

    QWidget *m_form = nullptr;
    QPlainTextEdit *m_pullRequests = nullptr;
    QPlainTextEdit *m_correction = nullptr;
    QWidget *m_cards = nullptr;
    QVBoxLayout *m_cardsLayout = nullptr;
    QWidget *m_candidates = nullptr;
    QVBoxLayout *m_candidatesLayout = nullptr;
    QLineEdit *m_search = nullptr;
    InlineError *m_errorView = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_saveButton = nullptr;
};

} // namespace kelm
