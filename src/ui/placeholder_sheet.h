// A sheet whose subsystem is not built yet: says so and closes.
#pragma once

#include <QDialog>
#include <QString>

namespace kelm {

class PlaceholderSheet : public QDialog {
    Q_OBJECT
public:
    explicit PlaceholderSheet(const QString &title, QWidget *parent = nullptr);
};

} // namespace kelm
