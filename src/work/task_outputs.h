// The outputs reported on run steps: the grid of a run's links (its session and the outputs that are web
// addresses) and the labelled listing of the output fields of one or more steps.
#pragma once

#include "model/task_output.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

class QGridLayout;
class QVBoxLayout;

namespace kelm {

class AppModel;

class TaskLinks : public QWidget {
    Q_OBJECT
public:
    TaskLinks(AppModel &model, QString sessionUrl, QList<TaskOutput> outputs, bool compact,
              QWidget *parent = nullptr);

    // The outputs shown as links: "link" fields whose value is a web address, in order.
    static QList<TaskOutput> links(const QList<TaskOutput> &outputs);
    // The labels of the cells, in order, for tests and accessibility.
    QStringList cellTexts() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void arrange();

    QPointer<AppModel> m_model;
    QGridLayout *m_grid;
    QList<QWidget *> m_cells;
    int m_columns = 0;
};

class StepOutputs : public QWidget {
    Q_OBJECT
public:
    StepOutputs(QList<RunStep> steps, bool includeEmpty, QWidget *parent = nullptr);

    // One line per entry shown: "label[ · Required]: value" with "Not reported" for a missing value.
    QStringList entryTexts() const { return m_texts; }

private:
    QStringList m_texts;
};

} // namespace kelm
