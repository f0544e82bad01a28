// The content of the licence window. Not built yet: a placeholder that says so.
#pragma once

#include <QWidget>

namespace kelm {

class OpenSourceLicensesView : public QWidget {
    Q_OBJECT
public:
    explicit OpenSourceLicensesView(QWidget *parent = nullptr);
};

} // namespace kelm
