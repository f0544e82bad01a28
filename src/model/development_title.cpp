/*
 * Chooses between the plain window title and one joined with the workspace label, by whether a
 * label exists.
 */
#include "model/development_title.h"

#include "core/development_context.h"
#include "model/text_parts.h"

namespace kelm {

QString developmentWindowTitle(const DevelopmentContext &context) {
    if (!context.label)
        return QStringLiteral("Corvanta Kelm");
    return joinedParts({QStringLiteral("Corvanta Kelm \u2014 Dev"), *context.label});
}

} // namespace kelm
