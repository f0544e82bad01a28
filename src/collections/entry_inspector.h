// The editor of one outline entry: its title and notes with their unsaved draft, its task run, suggestion,
// task boundary, moves, planning, history and voice notes. Shown in the entry detail sheet and as a pane
// of the collection screen; while queued outline changes of the entry are still being written it shows a
// small saving panel instead, and nothing once the entry is gone or trashed.
#pragma once

#include "collections/entry_history.h"
#include "model/project.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QBoxLayout;
class QCheckBox;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace kelm {

class AppModel;
class EntryInspectorState;
class InlineError;

class EntryInspector : public QWidget {
    Q_OBJECT
public:
    enum class Form { Nothing, Saving, Editor };

    explicit EntryInspector(AppModel &model, QWidget *parent = nullptr);
    ~EntryInspector() override;

    // Another id starts the editor afresh (restoring that entry's draft, if any); none shows nothing.
    void setEntryID(const std::optional<QString> &entryID);
    const std::optional<QString> &entryID() const { return m_entryID; }

    // Records a voice note for the entry; "Record note" is enabled only while it is set and the workspace
    // gives agents access.
    std::function<void(const Entry &)> recordNote;

    Form form() const { return m_form; }
    // The editing state while the editor shows, else null.
    EntryInspectorState *state() const { return m_state.get(); }
    // "Close": keeps the draft, then asks the host to close; nothing while a save runs.
    void closeEditor();

    QPlainTextEdit *titleField() const { return m_title; }
    QPlainTextEdit *notesField() const { return m_notes; }
    QPushButton *saveButton() const { return m_save; }
    QPushButton *reloadButton() const { return m_reload; }
    QPushButton *closeButton() const { return m_close; }
    QPushButton *planningButton() const { return m_planning; }
    QPushButton *historyButton() const { return m_history; }
    QPushButton *recordButton() const { return m_record; }
    QPushButton *taskButton() const { return m_task; }
    QCheckBox *reviewAfterRecording() const { return m_review; }
    QLabel *conflictNotice() const { return m_conflict; }
    InlineError *errorView() const { return m_error; }
    QWidget *runSection() const { return m_runSection; }
    QWidget *closingButtons() const { return m_closing; }
    QWidget *suggestionSection() const { return m_suggestion; }
    // Where the task's release links go.
    QWidget *releasesSection() const { return m_releases; }
    QMenu *actionsMenu() const { return m_menu; }
    QLabel *savingTitle() const { return m_savingTitle; }
    InlineError *savingError() const { return m_savingError; }
    QPushButton *retryButton() const { return m_retry; }
    HistorySheet *historySheet() const { return m_historySheet; }

signals:
    // "Close", or a save that left nothing newer to edit: the host closes its sheet or hides its pane.
    void dismissRequested();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *buildEditor();
    QWidget *buildSavingPanel();
    std::optional<Entry> liveEntry() const;
    // Picks the form for the entry as the model has it now, and fills it in.
    void sync();
    void startEditing();
    void showText();
    void updateEditor();
    void fillMenu();
    void openHistory();

    QPointer<AppModel> m_model;
    std::optional<QString> m_entryID;
    Form m_form = Form::Nothing;
    std::unique_ptr<EntryInspectorState> m_state;
    QPointer<HistorySheet> m_historySheet;

    QStackedWidget *m_pages = nullptr;
    // Editor.
    QLabel *m_origin = nullptr;
    QPushButton *m_close = nullptr;
    QPlainTextEdit *m_title = nullptr;
    QWidget *m_runSection = nullptr;
    QLabel *m_runSymbol = nullptr;
    QLabel *m_runLabel = nullptr;
    QWidget *m_closing = nullptr;
    QWidget *m_releases = nullptr;
    QWidget *m_suggestion = nullptr;
    QPushButton *m_task = nullptr;
    QToolButton *m_menuButton = nullptr;
    QMenu *m_menu = nullptr;
    QBoxLayout *m_noteTools = nullptr;
    QPushButton *m_record = nullptr;
    QCheckBox *m_review = nullptr;
    QPlainTextEdit *m_notes = nullptr;
    QLabel *m_conflict = nullptr;
    QPushButton *m_offeredDraft = nullptr;
    InlineError *m_error = nullptr;
    QPushButton *m_reload = nullptr;
    QPushButton *m_save = nullptr;
    QPushButton *m_planning = nullptr;
    QPushButton *m_history = nullptr;
    QLabel *m_updated = nullptr;
    // Saving panel.
    QLabel *m_savingTitle = nullptr;
    InlineError *m_savingError = nullptr;
    QPushButton *m_retry = nullptr;
    QWidget *m_progress = nullptr;
};

} // namespace kelm
