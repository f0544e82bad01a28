// Whether the build runs under the address sanitizer (and with it the leak checker), said alike by every
// compiler: GCC defines __SANITIZE_ADDRESS__, clang answers only through __has_feature. Every guard of a
// sanitizer's interface reads KELM_ADDRESS_SANITIZER, never the compilers' own names.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define KELM_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KELM_ADDRESS_SANITIZER 1
#endif
#endif

#ifndef KELM_ADDRESS_SANITIZER
#define KELM_ADDRESS_SANITIZER 0
#endif
