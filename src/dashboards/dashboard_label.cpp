/*
 * Builds one word-wrapping label, owned by its parent when one is given.
 */
#include "dashboards/dashboard_label.h"

#include <QLabel>

namespace kelm::dashboards {

QLabel *text(const QString &value, ui::TextStyle style, QWidget *parent, bool secondary) {
    auto *label = new QLabel(value, parent);
    // Otherwise QLabel guesses the format and would render markup in the value.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(ui::font(style, label->font()));
    if (secondary)
        ui::makeSecondary(label);
    return label;
}

} // namespace kelm::dashboards
