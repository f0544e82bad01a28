// The rules that hold for every window and widget of the application, put in at one place in a fixed
// order: by the application at start and by every test program, so that a test sees what a person does.
// Nothing installs such a rule on its own, on first use or from a start-up hook: a start-up hook in a
// static library is dropped with its object file when nothing else in that file is referenced.
#pragma once

namespace kelm {

// Puts every application-wide rule in, once the application object exists; calling it again keeps the
// same order.
void installApplicationRules();

} // namespace kelm
