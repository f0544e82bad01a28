// The tray of outline tasks queued to start together, under the detail column: how many for which
// project, "Clear" and "Choose agent…". Shows nothing while the queue is empty.
#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;

namespace kelm {

class AppModel;

class TaskQueueTray : public QWidget {
    Q_OBJECT
public:
    explicit TaskQueueTray(AppModel &model, QWidget *parent = nullptr);

    QString countText() const;
    QString projectText() const;
    QPushButton *clearButton() const { return m_clear; }
    QPushButton *chooseButton() const { return m_choose; }

private:
    void update();

    QPointer<AppModel> m_model;
    QLabel *m_icon;
    QLabel *m_count;
    QLabel *m_project;
    QPushButton *m_clear;
    QPushButton *m_choose;
};

} // namespace kelm
