// The sound device's life under the ten sound calls: opened with a deadline, lost, stalled,
// taken back, closed at quit. Every call that may wait on a sound server (starting SDL's audio
// driver, opening and closing the mixer) runs on the watcher's thread; the main thread waits
// for one at most a deadline, so a hung server never holds the game.
#pragma once
#include <functional>

// Starts SDL's events and the decoders and opens the device, waiting for it at most about a
// second: a server that does not answer by then is one that is not there yet. False when the
// library cannot start at all.
bool startSoundDevice(int rate, int channels);

enum class DeviceChange { None, Lost, Back };
// Once a tick: Lost when SDL reports the device gone or its mixer stopped asking for sound
// (the caller then hands what was decoded for it to letGoOfSoundDevice), Back when the watcher
// has opened a device again.
DeviceChange watchSoundDevice();
// The release (the lost device's decoded sound) runs on the watcher's thread, then the watcher
// closes the device and waits for one to come.
void letGoOfSoundDevice(std::function<void()> release);
// At quit, within about a second whatever the server does. release runs here first, told
// whether the mixer is open (it only halts and frees, which takes the mixer's lock and never
// waits on the server); the device then closes on the watcher's thread. What is not closed by
// the deadline is left to the process's end.
void stopSoundDevice(const std::function<void(bool mixerOpen)>& release);
