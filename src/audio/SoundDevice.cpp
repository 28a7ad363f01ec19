// How the sound device is opened, watched, let go of and taken back, and what SDL's drivers
// and ALSA need for that; the ten sound calls stand on it (SoundLibrary.cpp).
#include "audio/SoundDevice.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <string_view>

#include "audio/MixerHeartbeat.h"
#include "audio/SoundDeviceWatcher.h"
#include "audio/SoundLibrary.h"

namespace {

// How long the game waits on a sound server when it starts and when it quits.
constexpr auto kOpenDeadline = std::chrono::seconds(1);
constexpr auto kCloseDeadline = std::chrono::milliseconds(500);
constexpr int kOutputChannels = 2;
constexpr int kMixBufferFrames = 1024;

bool deviceOpen = false;  // the mixer is open and the main thread's
bool leftBehind = false;  // a device was left to the process's end: SDL's audio is not ours
int mixRate = 0;
int channelCount = 0;
void* alsa = nullptr;  // libasound, held for the whole run
SoundDeviceWatcher watcher;
MixerHeartbeat heartbeat;
std::function<MixerHeartbeat::Clock::time_point()> clockSeam;

MixerHeartbeat::Clock::time_point now() {
  return clockSeam ? clockSeam() : MixerHeartbeat::Clock::now();
}

void ignoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

// Where no sound card answers, ALSA prints its own device errors to stderr while SDL looks for
// one; the game then starts silent, so those lines tell the player nothing. SDL opens the same
// libasound.so.2, which this reference keeps loaded with the quiet handler for the whole run.
// Without ALSA there is nothing to quiet.
void quietAlsaErrors() {
  using ErrorHandler = void (*)(const char*, int, const char*, int, const char*, ...);
  if (!alsa) alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
  if (!alsa) return;
  auto setHandler =
      reinterpret_cast<int (*)(ErrorHandler)>(dlsym(alsa, "snd_lib_error_set_handler"));
  if (setHandler) setHandler(ignoreAlsaError);
}

// ALSA reads its configuration once per process, and with libasound2-plugins that reading
// decides whether its default device is the sound server (only when one runs then). Read
// afresh before each open, ALSA's default finds a server that came late or came back. Only
// while no ALSA device is open, as here: SDL's audio is closed between two attempts.
void rereadAlsaConfig() {
  if (!alsa) return;
  auto freeConfig = reinterpret_cast<int (*)()>(dlsym(alsa, "snd_config_update_free_global"));
  if (freeConfig) freeConfig();
}

// Asked when audio did not start. A driver SDL does not have can never start: the library
// failed. One it has may only be waiting for its server (SDL's PipeWire driver does not start
// without one). SDL_AUDIODRIVER is a comma-separated list of names in any case.
bool audioDriverMayStart() {
  const char* wanted = SDL_GetHint(SDL_HINT_AUDIODRIVER);
  if (!wanted || !*wanted) return true;
  std::string_view names(wanted);
  while (!names.empty()) {
    const size_t comma = names.find(',');
    const std::string_view name = names.substr(0, comma);
    for (int i = 0; !name.empty() && i < SDL_GetNumAudioDrivers(); ++i) {
      const char* driver = SDL_GetAudioDriver(i);
      if (driver && std::strlen(driver) == name.size() &&
          SDL_strncasecmp(driver, name.data(), name.size()) == 0)
        return true;
    }
    names = comma == std::string_view::npos ? std::string_view() : names.substr(comma + 1);
  }
  return false;
}

// On the watcher's thread. SDL picks its driver when its audio starts: a server that has just
// appeared is found only by a fresh start.
bool openSoundDevice() {
  rereadAlsaConfig();
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  if (Mix_OpenAudio(mixRate, MIX_DEFAULT_FORMAT, kOutputChannels, kMixBufferFrames) == 0) {
    Mix_AllocateChannels(channelCount);
    return true;
  }
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  return false;
}

// On the watcher's thread: closes the mixer and SDL's audio, so the next open picks its driver
// afresh.
void closeSoundDevice() {
  Mix_CloseAudio();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SDLCALL mixerAsked(void*, Uint8*, int) { heartbeat.beat(); }

// The mixer just became the main thread's: its callback is watched from now on.
void takeMixer() {
  deviceOpen = true;
  Mix_SetPostMix(mixerAsked, nullptr);
  heartbeat.restart(now());
}

bool deviceRemoved() {
  SDL_Event events[8];
  bool removed = false;
  int got = 0;
  while ((got = SDL_PeepEvents(events, 8, SDL_GETEVENT, SDL_AUDIODEVICEADDED,
                               SDL_AUDIODEVICEREMOVED)) > 0) {
    for (int i = 0; i < got; ++i)
      removed |= events[i].type == SDL_AUDIODEVICEREMOVED && !events[i].adevice.iscapture;
  }
  return removed;
}

void quitSdl() {
  Mix_Quit();
  SDL_Quit();
}

}  // namespace

void setSoundClock(std::function<std::chrono::steady_clock::time_point()> clock) {
  clockSeam = std::move(clock);
}

bool soundDeviceOpen() { return deviceOpen; }
int soundDeviceAttempts() { return watcher.attempts(); }

bool startSoundDevice(int rate, int channels) {
  if (leftBehind) return false;
  // The game installs its own SIGINT/SIGTERM handler; SDL's would fight it.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  quietAlsaErrors();
  // A driver without a device (no server yet, no card) is a device that may still come.
  if (SDL_Init(SDL_INIT_EVENTS) != 0) return false;
  Mix_Init(MIX_INIT_MP3);  // without an MP3 decoder the effects still work
  mixRate = rate;
  channelCount = std::max(channels, 1);
  const auto until = SoundDeviceWatcher::Clock::now() + kOpenDeadline;
  watcher.start({}, openSoundDevice);
  watcher.awaitFirstAttempt(until);
  if (watcher.ready()) {
    watcher.stop();
    takeMixer();
    return true;
  }
  // Failed, or still waiting on its server: the watcher goes on trying unless the driver can
  // never start. A failed attempt has closed SDL's audio again, so stopping never waits long.
  if (watcher.attempts() > 0 && !audioDriverMayStart()) {
    const bool ended = watcher.stop(SoundDeviceWatcher::Clock::now() + kCloseDeadline);
    if (ended && watcher.ready()) {
      takeMixer();  // it opened after all
      return true;
    }
    leftBehind = !ended;
    if (ended) quitSdl();
    return false;
  }
  return true;
}

DeviceChange watchSoundDevice() {
  if (deviceOpen) {
    // Either SDL says the device went, or the mixer stopped asking for sound without a word.
    if (!deviceRemoved() && !heartbeat.stopped(now())) return DeviceChange::None;
    deviceOpen = false;
    return DeviceChange::Lost;
  }
  if (!watcher.ready()) return DeviceChange::None;
  watcher.stop();
  SDL_FlushEvents(SDL_AUDIODEVICEADDED, SDL_AUDIODEVICEREMOVED);
  takeMixer();
  return DeviceChange::Back;
}

void letGoOfSoundDevice(std::function<void()> release) {
  watcher.start(
      [release = std::move(release)] {
        if (release) release();
        closeSoundDevice();
      },
      openSoundDevice);
}

void stopSoundDevice(const std::function<void(bool mixerOpen)>& release) {
  const auto until = SoundDeviceWatcher::Clock::now() + kCloseDeadline;
  if (!watcher.stop(until)) {
    // Stuck opening or closing on its server: SDL's audio stays with it to the process's end.
    leftBehind = true;
  } else if (watcher.ready()) {
    deviceOpen = true;
  }
  if (release) release(deviceOpen);
  if (!leftBehind && deviceOpen) {
    watcher.start(closeSoundDevice, {});
    leftBehind = !watcher.stop(until);
  }
  if (!leftBehind) quitSdl();
  deviceOpen = false;
  channelCount = 0;
}
