// The sheet that edits one outline entry: its inspector, 560 by 560 points, for as long as the entry is a
// live entry of the projected outline, and the controls of a voice note recording for it. Escape closes it
// like "Close", keeping the draft.
#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>

namespace kelm {

class AppModel;
class DictationControls;
class EntryInspector;
class TeamDictation;

class EntryDetailSheet : public QDialog {
    Q_OBJECT
public:
    EntryDetailSheet(AppModel &model, QString entryID, QWidget *parent = nullptr);

    const QString &entryID() const { return m_entryID; }
    EntryInspector *inspector() const { return m_inspector; }
    // The recording controls, shown while a voice note for this entry records: the sheet covers the
    // window's own strip until it closes.
    DictationControls *recordingControls() const { return m_recording; }

    void reject() override;

    // The inspector's size; the recording controls add their own height below it.
    static constexpr int kWidth = 560;
    static constexpr int kHeight = 560;

private:
    void syncRecording();

    QString m_entryID;
    EntryInspector *m_inspector;
    DictationControls *m_recording;
    QPointer<TeamDictation> m_recorder;
};

} // namespace kelm
