/*
 * Performs one setup call, then returns the launcher's result as the exit code.
 */
#include "core/huge_pages.h"
#include "platform/sanitizer_options.h"
#include "shell/launcher.h"

int main(int argc, char **argv) {
    kelm::keepLargeListsInHeap();
    return kelm::CorvantaKelmLauncher::main(argc, argv);
}
