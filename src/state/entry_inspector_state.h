// The editing state of one entry's inspector: the title and notes being edited, the revision they began
// from, and the draft in AppModel::entryDrafts that keeps them across closing, refreshes and dictation.
// The inspector widget shows it; every rule of the draft's life lives here, free of widgets.
#pragma once

#include "model/project.h"
#include "outline/outline_change.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace kelm {

class AppModel;

class EntryInspectorState final : public QObject {
    Q_OBJECT
public:
    // Fresh state for the entry; call appear() once the editor shows.
    EntryInspectorState(AppModel &model, QString entryID, QObject *parent = nullptr);

    const QString &entryID() const { return m_entryID; }
    // The entry as the projected outline has it, while it is live.
    std::optional<Entry> entry() const;

    const QString &title() const { return m_title; }
    const QString &notes() const { return m_notes; }
    qint64 revision() const { return m_revision; }
    bool saving() const { return m_saving; }
    const std::optional<QString> &error() const { return m_error; }

    // The text differs from the entry's (exactly, without trimming).
    bool dirty() const;
    // The entry moved on while the draft kept an older revision.
    bool conflict() const;

    // Restores the entry's draft, or takes the entry's own values. A draft begun from a revision older than
    // the entry's now (newer notes were saved since, by an agent say) is not put over them: the saved text
    // shows and the draft is offered beside it.
    void appear();
    // The kept draft offered beside newer saved text, until it is taken.
    const std::optional<EntryDraft> &offeredDraft() const { return m_offered; }
    // Puts the offered draft's text in the editor as an edit of the entry's current revision.
    void takeOfferedDraft();
    // The owner's typing: each change keeps the draft current.
    void setTitle(const QString &title);
    void setNotes(const QString &notes);
    // Keeps the draft while the text is dirty and a revision has been loaded, else drops it.
    void storeDraft();
    // Takes the entry's current values and drops the draft.
    void loadFresh();
    // Saves title and notes with "entry.update"; runs on by itself.
    void save();
    // The same, for a caller that waits for its end.
    QCoro::Task<void> saveAndWait();

signals:
    // Title, notes, revision, saving or error changed.
    void changed();
    // The text was replaced from outside the editor (a draft, a reload, a newer revision).
    void textReplaced();
    // A save left nothing newer to edit: the host closes.
    void dismissRequested();

private:
    std::optional<EntryDraft> draft() const;
    void setText(const QString &title, const QString &notes, qint64 revision);
    void setSaving(bool saving);
    void setError(std::optional<QString> error);
    void followDrafts();
    void followEntry();

    QPointer<AppModel> m_model;
    QString m_entryID;
    QString m_title;
    QString m_notes;
    qint64 m_revision = 0;
    bool m_saving = false;
    std::optional<QString> m_error;
    // What the hooks last saw, so that they act on changes only.
    std::optional<qint64> m_seenEntryRevision;
    std::optional<QString> m_seenDraftNotes;
    std::optional<EntryDraft> m_offered;
    bool m_showingSaved = false; // the editor shows the saved text beside the offered draft, untouched
};

} // namespace kelm
