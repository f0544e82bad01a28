// The planning sheet of one entry: flags it as a milestone and gives it a target day, or clears either,
// with one "entry.planning" call and a refresh. Days are read and written at noon in one time zone (this
// computer's), so the day picked is the day sent and the day shown again.
#pragma once

#include "model/project.h"

#include <QDateTime>
#include <QDialog>
#include <QJsonObject>
#include <QPointer>
#include <QTimeZone>

#include <qcoro/qcorotask.h>

#include <optional>

class QAbstractButton;
class QCalendarWidget;
class QLabel;
class QPushButton;
class QWidget;

namespace kelm {

class AppModel;
class InlineError;

class EntryPlanningView : public QDialog {
    Q_OBJECT
public:
    // Opens with the milestone switch on when `markAsMilestone` or the entry is one already.
    EntryPlanningView(AppModel &model, Entry entry, bool markAsMilestone, QWidget *parent = nullptr,
                      QTimeZone timeZone = QTimeZone::systemTimeZone());

    // "entry.planning" parameters; a cleared target goes as JSON null, never as an empty text.
    static QJsonObject planningParams(const Entry &entry, bool milestone,
                                      const std::optional<QString> &target);

    const Entry &entry() const { return m_entry; }
    bool milestone() const;
    bool hasTarget() const;
    QDateTime target() const { return m_target; }
    // The day the picker shows, "yyyy-MM-dd".
    QString targetDay() const;
    bool saving() const { return m_saving; }
    std::optional<QString> error() const { return m_error; }

    QAbstractButton *milestoneSwitch() const { return m_milestone; }
    QAbstractButton *targetSwitch() const { return m_hasTarget; }
    QCalendarWidget *picker() const { return m_picker; }
    QPushButton *saveButton() const { return m_save; }
    QPushButton *cancelButton() const { return m_cancel; }

    void save();

private:
    QCoro::Task<void> send(QJsonObject params);
    void setSaving(bool saving);
    void setError(std::optional<QString> error);
    void syncPicker();

    QPointer<AppModel> m_model;
    Entry m_entry;
    QTimeZone m_zone;
    QDateTime m_target;
    bool m_saving = false;
    std::optional<QString> m_error;

    QAbstractButton *m_milestone;
    QAbstractButton *m_hasTarget;
    QCalendarWidget *m_picker;
    QLabel *m_noTarget;
    InlineError *m_errorView;
    QWidget *m_buttons;
    QPushButton *m_cancel;
    QPushButton *m_save;
};

} // namespace kelm
