// Allegro's X lock macros (XLOCK, XUNLOCK) count on a volatile int, which C++20 deprecates:
// code that takes the lock sits between these two.
#pragma once

#ifdef __clang__
#define ALLOW_ALLEGRO_XLOCK_BEGIN \
  _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Wdeprecated-volatile\"")
#else
#define ALLOW_ALLEGRO_XLOCK_BEGIN \
  _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Wvolatile\"")
#endif
#define ALLOW_ALLEGRO_XLOCK_END _Pragma("GCC diagnostic pop")
