// The small symbols of the transcript. The shared icon set is used where it has a drawing; the few
// transcript-only symbols it lacks are drawn here, so no row ever shows a placeholder.
#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

namespace kelm {

QIcon teamSymbol(const QString &symbol, const QColor &colour);

} // namespace kelm
