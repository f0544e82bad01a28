// The plain, wrapping text label the dashboards build their figures and notes from.
#pragma once

#include "ui/ui_style.h"

#include <QString>

class QLabel;
class QWidget;

namespace kelm::dashboards {

// Secondary labels recede like captions.
QLabel *text(const QString &value, ui::TextStyle style, QWidget *parent, bool secondary = false);

} // namespace kelm::dashboards
