// An occurrence's run controls: dismiss or restore attention, open its session, change the assignment,
// retry and stop. The acting flag, the error and the open editor belong to the occurrence id, so they
// survive the rows being built again after a refresh.
#pragma once

#include "model/maintenance_rules.h"
#include "model/schedule_request.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

class QHBoxLayout;
class QPushButton;
class QTimer;

namespace kelm {

class AppModel;
class InlineError;

// What the controls of each occurrence hold between redraws.
class MaintenanceRunState : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    struct Entry {
        bool acting = false;
        std::optional<QString> error;
    };
    Entry entry(const QString &occurrenceID) const { return m_entries.value(occurrenceID); }
    void setActing(const QString &occurrenceID, bool acting);
    void setError(const QString &occurrenceID, const QString &message);

signals:
    void changed(const QString &occurrenceID);

private:
    QHash<QString, Entry> m_entries;
};

class MaintenanceRunControls : public QWidget {
    Q_OBJECT
public:
    // `state` outlives the controls (the screen or sheet holding them); `closeContainer` closes the sheet
    // around them before a session opens.
    MaintenanceRunControls(AppModel &model, MaintenanceRunState &state, Occurrence occurrence,
                           std::function<void()> closeContainer = nullptr, QWidget *parent = nullptr);

    void setOccurrence(Occurrence occurrence);
    const Occurrence &occurrence() const { return m_occurrence; }
    // The offered buttons' labels, in order.
    QStringList offeredButtons() const;

private:
    void rebuild();
    void act(const QString &method, QJsonObject params);
    static QCoro::Task<void> run(QPointer<AppModel> model, QPointer<MaintenanceRunState> state,
                                 QString occurrenceID, QString method, QJsonObject params);

    QPointer<AppModel> m_model;
    QPointer<MaintenanceRunState> m_state;
    Occurrence m_occurrence;
    std::function<void()> m_closeContainer;
    QHBoxLayout *m_buttons;
    InlineError *m_error;
    QTimer *m_claimTimer;
};

} // namespace kelm
