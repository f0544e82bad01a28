/*
 * Runs either a self-check, which answers by exit status and one line of output, or the whole
 * application.
 */
#include "shell/launcher.h"

#include "shell/application.h"
#include "team/conversation/mermaid_web_view.h"

#include <cstdio>
#include <cstring>

namespace kelm::CorvantaKelmLauncher {

int main(int argc, char **argv) {
    // With a further argument the count is no longer 2, and the flag goes to runApplication.
    if (argc == 2 && std::strcmp(argv[1], "--kelm-startup-check") == 0) {
        // No application object, window, core or defaults on this path.
        if (MermaidWebView::rendererUrl().isEmpty()) {
            std::fputs("The bundled diagram renderer is missing.\n", stderr);
            return 1;
        }
        std::fputs("kelm-native-startup-ok\n", stdout);
        return 0;
    }
    return runApplication(argc, argv);
}

} // namespace kelm::CorvantaKelmLauncher
