// Where an installed game finds its files.
#pragma once

// The folder of the pictures, effects, music and default score table in a system install (the
// Debian package): shared by every player and never written while the game runs. Empty where
// they sit beside the program: the build folder, a per-user install, and every test. Defined
// by the program alone (SharedDataFolder.cpp.in, from ZEPH_SYSTEM_INSTALL), so the tests of a
// system build test the same library as any other build.
extern const char kSharedDataFolder[];
