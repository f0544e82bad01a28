// The recording strip: cancel, the live level meter with the elapsed time (or what is happening while
// connecting or finishing), stop and edit, and finish, whose symbol and help follow the kind of target. The
// dictation strip and an entry's detail sheet both show it.
#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QStackedWidget;
class QTimer;
class QToolButton;

namespace kelm {

class Defaults;
class DictationLevelMeter;
class TeamDictation;

class DictationControls : public QWidget {
    Q_OBJECT
public:
    // `finish(false)` stops and leaves the text to edit; `finish(true)` sends, saves or opens the review.
    DictationControls(TeamDictation &dictation, std::function<void(bool sendImmediately)> finish,
                      Defaults &defaults, QWidget *parent = nullptr);

    QToolButton *cancelButton() const { return m_cancel; }
    QToolButton *stopAndEditButton() const { return m_stopAndEdit; }
    QToolButton *finishButton() const { return m_finish; }
    DictationLevelMeter *meter() const { return m_meter; }
    // The time since listening began, and the line shown while connecting or finishing.
    QLabel *elapsedLabel() const { return m_elapsed; }
    QLabel *progressLabel() const { return m_progress; }
    bool showsMeter() const;
    // The finish button's symbol, as the icon map names it.
    QString finishSymbol() const { return m_finishSymbol; }
    double finishOpacity() const;

    // "m:ss" of a recording's running time.
    static QString elapsedText(qint64 seconds);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void sync();
    void syncLevels();
    void syncElapsed();

    QPointer<TeamDictation> m_dictation;
    std::function<void(bool)> m_onFinish;
    Defaults &m_defaults;
    QToolButton *m_cancel;
    QStackedWidget *m_centre;
    DictationLevelMeter *m_meter;
    QLabel *m_elapsed;
    QLabel *m_progress;
    QToolButton *m_stopAndEdit;
    QToolButton *m_finish;
    QTimer *m_tick;
    QString m_finishSymbol;
};

} // namespace kelm
