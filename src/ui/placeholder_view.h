// A screen whose subsystem is not built yet: the not-yet-built state in all the room it is given.
#pragma once

#include <QString>
#include <QWidget>

namespace kelm {

class PlaceholderView : public QWidget {
    Q_OBJECT
public:
    explicit PlaceholderView(const QString &screen, QWidget *parent = nullptr);
};

} // namespace kelm
