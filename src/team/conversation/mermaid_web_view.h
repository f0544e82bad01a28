#pragma once

#include <QUrl>

namespace kelm {

// The diagram view. Its renderer script ships in the bundle, not in the binary.
class MermaidWebView {
public:
    // The bundled renderer script, or an empty URL when the bundle lacks it.
    static QUrl rendererUrl();
};

} // namespace kelm
