// The one alert that reports failed actions: shown while AppModel.errorMessage holds a message (an empty
// one included); closing it in any way clears the message. A newer message replaces the shown one. A message
// a window in view already says beside what failed (a sheet whose save the core's end cut short) is not said
// again: it is cleared without an alert, and an alert open with it closes when the outline's banner comes to
// say it. A failure that comes while a field has the keyboard is shown without taking it.
#pragma once

#include <QMessageBox>
#include <QObject>
#include <QPointer>

class QPushButton;

namespace kelm {

class AppModel;

class ErrorAlert : public QObject {
    Q_OBJECT
public:
    ErrorAlert(AppModel &model, QWidget *window);

    static QString title(); // "Kelm couldn’t complete that"
    QMessageBox *box() const { return m_box; }

private:
    void sync();
    void setMessage(const QString &message);

    QPointer<AppModel> m_model;
    QPointer<QWidget> m_window;
    QPointer<QMessageBox> m_box;
    QPointer<QPushButton> m_discard; // offered while a switch of projects waits on queued changes
};

} // namespace kelm
