// "Status key": a menu in the Work screen's footer that explains the state symbols.
#pragma once

#include "model/work_indicator_state.h"

#include <QList>
#include <QPushButton>

namespace kelm {

class WorkLegend : public QPushButton {
    Q_OBJECT
public:
    // Failed has no item of its own: it shares its symbol with blocked.
    static QList<WorkIndicatorState> states();

    explicit WorkLegend(QWidget *parent = nullptr);
};

} // namespace kelm
