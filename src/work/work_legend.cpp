/*
 * Makes a flat button whose menu pairs each state's symbol with its label, in the order states()
 * returns them.
 */
#include "work/work_legend.h"

#include "ui/widgets/work_symbols.h"

#include <QMenu>

namespace kelm {

QList<WorkIndicatorState> WorkLegend::states() {
    using S = WorkIndicatorState;
    return {S::completed, S::running, S::needsInput, S::external, S::blocked,
            S::ready,     S::stale,   S::pending,    S::skipped,  S::cancelled};
}

WorkLegend::WorkLegend(QWidget *parent)
    : QPushButton(parent) {
    setObjectName(QStringLiteral("workLegend"));
    setText(QStringLiteral("Status key"));
    setIcon(WorkSymbols::icon(QStringLiteral("info.circle")));
    setToolTip(QStringLiteral("Work status symbols"));
    setFlat(true);
    auto *menu = new QMenu(this);
    // The actions are connected to nothing here: they serve as a legend, and picking one just
    // closes the menu.
    for (const WorkIndicatorState state : states())
        menu->addAction(WorkSymbols::icon(state.symbol()), state.label());
    setMenu(menu);
}

} // namespace kelm
