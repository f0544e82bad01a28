// The scheduled tasks screen ("Loops"). Not built yet: a placeholder that says so.
#pragma once

#include <QString>
#include <QWidget>

#include <optional>

namespace kelm {

class AppModel;

class MaintenanceView : public QWidget {
    Q_OBJECT
public:
    MaintenanceView(AppModel &model, QWidget *parent = nullptr);
};

} // namespace kelm
