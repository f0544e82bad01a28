// The controls of a running recording: Finish, Finish and send, Cancel, and for a note whether it opens
// for review afterwards ("notes.reviewAfterRecording", on unless turned off).
#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;

namespace kelm {

class Defaults;
class TeamDictation;

class DictationControls : public QWidget {
    Q_OBJECT
public:
    // `finish` takes true to send the transcript at once.
    DictationControls(TeamDictation &dictation, std::function<void(bool sendImmediately)> finish,
                      Defaults &defaults, QWidget *parent = nullptr);

    QLabel *phaseLabel() const { return m_phase; }
    QPushButton *finishButton() const { return m_finish; }
    QPushButton *finishAndSendButton() const { return m_finishAndSend; }
    QPushButton *cancelButton() const { return m_cancel; }
    QCheckBox *reviewBox() const { return m_review; }

private:
    void sync();

    QPointer<TeamDictation> m_dictation;
    std::function<void(bool)> m_onFinish;
    Defaults &m_defaults;
    QLabel *m_phase;
    QPushButton *m_finish;
    QPushButton *m_finishAndSend;
    QPushButton *m_cancel;
    QCheckBox *m_review;
};

} // namespace kelm
