#include "team/conversation/mermaid_web_view.h"

#include "platform/bundle_paths.h"

namespace kelm {

QUrl MermaidWebView::rendererUrl() {
    const QString path =
        BundlePaths::current().resourceFile(QStringLiteral("DiagramResources"), QStringLiteral("mermaid.js"));
    return path.isEmpty() ? QUrl() : QUrl::fromLocalFile(path);
}

} // namespace kelm
