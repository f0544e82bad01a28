// The usage and delivery dashboard. Not built yet: a placeholder that says so.
#pragma once

#include <QString>
#include <QWidget>

#include <optional>

namespace kelm {

class AppModel;

class UsageDashboardView : public QWidget {
    Q_OBJECT
public:
    UsageDashboardView(AppModel &model, QWidget *parent = nullptr);
};

} // namespace kelm
