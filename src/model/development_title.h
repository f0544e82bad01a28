// The main window's title, which names the development workspace a build was made for.
#pragma once

#include <QString>

namespace kelm {

struct DevelopmentContext;

// "Corvanta Kelm", or "Corvanta Kelm — Dev · LABEL" in a development workspace.
QString developmentWindowTitle(const DevelopmentContext &context);

} // namespace kelm
