// What code that sees every object of the application carries.
#pragma once

// An application filter (or accessibility factory) sees every object, the web engine's among them, whose
// classes are built without run-time type information: the sanitizer's type check would take each call made
// on them for a fault. Every application filter's eventFilter() carries it (the rules check refuses one that
// does not).
#define KELM_SEES_EVERY_OBJECT __attribute__((no_sanitize("vptr")))
