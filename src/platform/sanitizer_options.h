// Included once, by a program's main file. The web engine's browser side runs inside our process and
// frees objects through base pointers the sanitizer reads as mismatched; those reports are not ours.
// ASAN_OPTIONS from the environment still adds to or overrides these.
#pragma once

#include "platform/sanitizers.h"

#if KELM_ADDRESS_SANITIZER
extern "C" const char *__asan_default_options() {
    return "new_delete_type_mismatch=0:alloc_dealloc_mismatch=0";
}
#endif
