#include "platform/sanitizer_options.h"
#include "shell/launcher.h"

int main(int argc, char **argv) {
    return kelm::CorvantaKelmLauncher::main(argc, argv);
}
