// The releases of one project. Not built yet: a placeholder that says so.
#pragma once

#include <QString>
#include <QWidget>

#include <optional>

namespace kelm {

class AppModel;

class ReleasesView : public QWidget {
    Q_OBJECT
public:
    ReleasesView(AppModel &model, QString projectID, QWidget *parent = nullptr);
};

} // namespace kelm
