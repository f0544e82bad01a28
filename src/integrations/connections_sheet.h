// Agent connections that let outside agents reach the core. Not built yet: a placeholder sheet that says so.
#pragma once

#include "ui/placeholder_sheet.h"

namespace kelm {

class AppModel;

class ConnectionsSheet : public PlaceholderSheet {
    Q_OBJECT
public:
    ConnectionsSheet(AppModel &model, QWidget *parent = nullptr);
};

} // namespace kelm
