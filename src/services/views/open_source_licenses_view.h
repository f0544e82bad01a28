// The content of the licence window. Not built yet: a placeholder that says so.
#pragma once

#include "ui/placeholder_view.h"

namespace kelm {

class OpenSourceLicensesView : public PlaceholderView {
    Q_OBJECT
public:
    explicit OpenSourceLicensesView(QWidget *parent = nullptr);
};

} // namespace kelm
