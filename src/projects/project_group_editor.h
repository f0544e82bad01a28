// Names a new project group or renames one ("projectGroup.save").
#pragma once

#include "model/project.h"
#include "ui/text/announced_label.h"

#include <QDialog>
#include <QPointer>

#include <qcoro/qcorotask.h>

class QLabel;
class QLineEdit;
class QPushButton;

namespace kelm {

class AppModel;

class ProjectGroupEditor : public QDialog {
    Q_OBJECT
public:
    ProjectGroupEditor(AppModel &model, std::optional<ProjectGroup> group, QWidget *parent = nullptr);

    void save();
    bool saving() const { return m_saving; }
    // Refused while the save runs: the sheet closes with its result.
    void reject() override;

private:
    QCoro::Task<void> send(QJsonObject params);

    QPointer<AppModel> m_model;
    std::optional<ProjectGroup> m_group;
    bool m_saving = false;
    QLineEdit *m_name;
    ui::AnnouncedLabel *m_error;
    QPushButton *m_save;
};

} // namespace kelm
