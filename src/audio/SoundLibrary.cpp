// The game's ten sound library calls on SDL2_mixer: samples are chunks on free channels,
// streams are SDL_mixer's one music track. Every call is a no-op until audio has started.
// Each handle keeps its file's checked bytes, so that a device that goes away and comes back
// (a sound server restarting) gets every sample and the current track again.
#include "audio/SoundLibrary.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "audio/QuietMp3Decoder.h"
#include "audio/SoundDevice.h"
#include "audio/SoundFileRead.h"

struct FSOUND_SAMPLE {
  Mix_Chunk* chunk = nullptr;  // null while the device is away, and until decoded for a new one
  std::string file;
  std::string path;
  std::vector<uint8_t> bytes;
  bool refused = false;  // SDL would not decode it: it stays silent
};

struct FSOUND_STREAM {
  Mix_Music* music = nullptr;  // null while the device is away; it reads from bytes
  std::string file;
  std::string path;
  bool loop = false;
  double resumeAt = 0;  // seconds into the track where a lost device left it
  // Shared with a lost device's music until the watcher has released it.
  std::shared_ptr<const std::vector<uint8_t>> bytes;
};

namespace {

// SDL_mixer has a single music track; this channel number stands for it in FSOUND_SetVolume.
constexpr int kMusicChannel = 1000;
constexpr int kFullVolume = 255;

bool audioStarted = false;  // FSOUND_Init succeeded: the layer runs, with or without a device
int channelCount = 0;
int musicVolume = MIX_MAX_VOLUME;  // kept for the track when the device comes back
// Every live handle, so that FSOUND_Close can release them and a stale or foreign
// pointer is recognised and ignored instead of being dereferenced.
std::vector<std::unique_ptr<FSOUND_SAMPLE>> samples;
std::vector<std::unique_ptr<FSOUND_STREAM>> streams;
FSOUND_STREAM* playingStream = nullptr;  // the track the game wants heard, device or not
std::function<void(const SoundCall&)> observer;

std::string baseName(const char* path) {
  if (!path) return "";
  std::string name(path);
  size_t slash = name.find_last_of('/');
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

template <typename T>
bool isLive(const std::vector<std::unique_ptr<T>>& list, const T* handle) {
  return handle && std::any_of(list.begin(), list.end(),
                               [handle](const auto& owned) { return owned.get() == handle; });
}

template <typename T>
void forget(std::vector<std::unique_ptr<T>>& list, const T* handle) {
  std::erase_if(list, [handle](const auto& owned) { return owned.get() == handle; });
}

std::string sampleFile(const FSOUND_SAMPLE* sample) {
  return isLive(samples, sample) ? sample->file : "";
}

std::string streamFile(const FSOUND_STREAM* stream) {
  return isLive(streams, stream) ? stream->file : "";
}

void report(const char* call, std::string file, int value, int result) {
  if (observer) observer(SoundCall{call, std::move(file), value, result});
}

int mixerVolume(int volume) {
  return std::clamp(volume, 0, kFullVolume) * MIX_MAX_VOLUME / kFullVolume;
}

// SDL decodes from the bytes in place; the handle keeps them alive as long as SDL reads them.
bool decodeSample(FSOUND_SAMPLE& sample) {
  if (sample.chunk || sample.refused) return sample.chunk != nullptr;
  SDL_RWops* source = SDL_RWFromConstMem(sample.bytes.data(), int(sample.bytes.size()));
  sample.chunk = source ? Mix_LoadWAV_RW(source, 1) : nullptr;
  sample.refused = !sample.chunk;
  if (sample.refused) reportSilentSound(sample.path, SoundKind::Effect, "damaged");
  return sample.chunk != nullptr;
}

// After the device came back, one sample a tick is decoded for it (up to about 2 ms each), so
// the return never holds a tick up; a sample played before its turn is decoded then.
void decodeNextSample() {
  auto pending = std::find_if(samples.begin(), samples.end(), [](const auto& sample) {
    return !sample->chunk && !sample->refused;
  });
  if (pending != samples.end()) decodeSample(**pending);
}

bool decodeStream(FSOUND_STREAM& stream) {
  SDL_RWops* source = SDL_RWFromConstMem(stream.bytes->data(), int(stream.bytes->size()));
  stream.music = source ? Mix_LoadMUSType_RW(source, MUS_MP3, 1) : nullptr;
  if (!stream.music) reportSilentSound(stream.path, SoundKind::Track, "damaged");
  return stream.music != nullptr;
}

// A track the game started again plays from its beginning; one a lost device cut off carries
// on from where it was.
bool startTrack(FSOUND_STREAM& stream) {
  if (!stream.music && !decodeStream(stream)) return false;
  Mix_VolumeMusic(musicVolume);
  if (Mix_PlayMusic(stream.music, stream.loop ? -1 : 0) != 0) return false;
  if (stream.resumeAt > 0) Mix_SetMusicPosition(stream.resumeAt);
  stream.resumeAt = 0;
  return true;
}

void haltStream(FSOUND_STREAM* stream) {
  if (stream != playingStream) return;
  if (soundDeviceOpen()) Mix_HaltMusic();
  playingStream = nullptr;
}

void releaseStream(FSOUND_STREAM* stream) {
  haltStream(stream);
  if (stream->music) Mix_FreeMusic(stream->music);
  forget(streams, stream);
}

// The device is gone: what SDL decoded for it goes, the bytes and the handles stay, and so does
// where the track was. The watcher releases the decoded sound and the dead mixer on its own
// thread (on a dead or hung server that takes longer than a tick) and then waits for a device.
void loseDevice() {
  if (playingStream && !playingStream->loop && !Mix_PlayingMusic()) playingStream = nullptr;
  if (playingStream && playingStream->music)
    playingStream->resumeAt = std::max(Mix_GetMusicPosition(playingStream->music), 0.0);
  std::vector<Mix_Chunk*> chunks;
  for (auto& sample : samples) {
    if (sample->chunk) chunks.push_back(sample->chunk);
    sample->chunk = nullptr;
  }
  struct DecodedTrack {
    Mix_Music* music;
    std::shared_ptr<const std::vector<uint8_t>> bytes;  // what the music reads, until freed
  };
  std::vector<DecodedTrack> tracks;
  for (auto& stream : streams) {
    if (stream->music) tracks.push_back({stream->music, stream->bytes});
    stream->music = nullptr;
  }
  letGoOfSoundDevice([chunks = std::move(chunks), tracks = std::move(tracks)] {
    Mix_HaltChannel(-1);
    Mix_HaltMusic();
    for (Mix_Chunk* chunk : chunks) Mix_FreeChunk(chunk);
    for (const DecodedTrack& track : tracks) Mix_FreeMusic(track.music);
  });
}

// The watcher opened a device: the wanted track plays on, the samples follow tick by tick.
void takeDeviceBack() {
  if (playingStream && !startTrack(*playingStream)) playingStream = nullptr;
}

}  // namespace

void setSoundObserver(std::function<void(const SoundCall&)> newObserver) {
  observer = std::move(newObserver);
}

void keepSoundInStep() {
  if (!audioStarted) return;
  switch (watchSoundDevice()) {
    case DeviceChange::Lost:
      loseDevice();
      break;
    case DeviceChange::Back:
      takeDeviceBack();
      break;
    case DeviceChange::None:
      if (soundDeviceOpen()) decodeNextSample();
      break;
  }
}

signed char FSOUND_Init(int rate, int maxChannels, unsigned int /*flags: none apply*/) {
  if (!audioStarted) {
    // Asked here so that the decoder's quieting wrapper is linked into every program with sound.
    static_cast<void>(mp3DecoderIsQuiet());
    channelCount = std::max(maxChannels, 1);
    audioStarted = startSoundDevice(rate, channelCount);
    musicVolume = MIX_MAX_VOLUME;
    if (!audioStarted) channelCount = 0;
  }
  report("FSOUND_Init", "", audioStarted, audioStarted);
  return audioStarted ? 1 : 0;
}

// Never waits on the sound server for more than about a second: what the device cannot
// release by then is left to the process's end.
void FSOUND_Close() {
  if (audioStarted) {
    stopSoundDevice([](bool mixerOpen) {
      if (mixerOpen) {
        Mix_HaltChannel(-1);
        Mix_HaltMusic();
      }
      for (auto& sample : samples)
        if (sample->chunk) Mix_FreeChunk(sample->chunk);
      for (auto& stream : streams)
        if (stream->music) Mix_FreeMusic(stream->music);
    });
    playingStream = nullptr;
    samples.clear();
    streams.clear();
    audioStarted = false;
    channelCount = 0;
  }
  report("FSOUND_Close", "", 0, 0);
}

FSOUND_SAMPLE* FSOUND_Sample_Load(int, const char* name, unsigned int mode, int, int) {
  FSOUND_SAMPLE* handle = nullptr;
  std::vector<uint8_t> bytes;
  if (audioStarted && name && readSoundFile(name, SoundKind::Effect, bytes)) {
    auto sample = std::make_unique<FSOUND_SAMPLE>(
        FSOUND_SAMPLE{nullptr, baseName(name), name, std::move(bytes)});
    // While the device is away the sample waits, checked, for the device's return.
    if (!soundDeviceOpen() || decodeSample(*sample)) {
      samples.push_back(std::move(sample));
      handle = samples.back().get();
    }
  }
  report("FSOUND_Sample_Load", baseName(name), static_cast<int>(mode), handle != nullptr);
  return handle;
}

int FSOUND_PlaySound(int channel, FSOUND_SAMPLE* sample) {
  int used = -1;
  if (audioStarted && soundDeviceOpen() && isLive(samples, sample) && decodeSample(*sample)) {
    // Any free channel: the same sample may sound on several at once.
    int wanted = channel >= 0 && channel < channelCount ? channel : -1;
    used = Mix_PlayChannel(wanted, sample->chunk, 0);
    if (used < 0) used = -1;
  }
  report("FSOUND_PlaySound", sampleFile(sample), used, used);
  return used;
}

void FSOUND_Sample_Free(FSOUND_SAMPLE* sample) {
  std::string file = sampleFile(sample);
  if (audioStarted && isLive(samples, sample)) {
    if (sample->chunk) Mix_FreeChunk(sample->chunk);  // also halts the channels still playing it
    forget(samples, sample);
  }
  report("FSOUND_Sample_Free", std::move(file), 0, 0);
}

FSOUND_STREAM* FSOUND_Stream_Open(const char* name, unsigned int mode, int, int) {
  FSOUND_STREAM* handle = nullptr;
  std::vector<uint8_t> bytes;
  if (audioStarted && name && readSoundFile(name, SoundKind::Track, bytes)) {
    bool loop = (mode & FSOUND_LOOP_NORMAL) != 0;
    auto stream = std::make_unique<FSOUND_STREAM>(
        FSOUND_STREAM{nullptr, baseName(name), name, loop, 0,
                      std::make_shared<const std::vector<uint8_t>>(std::move(bytes))});
    if (!soundDeviceOpen() || decodeStream(*stream)) {
      streams.push_back(std::move(stream));
      handle = streams.back().get();
    }
  }
  report("FSOUND_Stream_Open", baseName(name), static_cast<int>(mode), handle != nullptr);
  return handle;
}

int FSOUND_Stream_Play(int, FSOUND_STREAM* stream) {
  int used = -1;
  if (audioStarted && isLive(streams, stream)) {
    musicVolume = MIX_MAX_VOLUME;
    stream->resumeAt = 0;
    // Without a device the track is what the game wants heard: it starts when one comes.
    if (!soundDeviceOpen() || startTrack(*stream)) {
      playingStream = stream;
      used = kMusicChannel;
    } else {
      playingStream = nullptr;
    }
  }
  report("FSOUND_Stream_Play", streamFile(stream), used, used);
  return used;
}

signed char FSOUND_SetVolume(int channel, int volume) {
  bool ok = false;
  if (audioStarted) {
    if (channel == kMusicChannel) {
      musicVolume = mixerVolume(volume);
      if (soundDeviceOpen()) Mix_VolumeMusic(musicVolume);
      ok = true;
    } else if (soundDeviceOpen() && channel >= 0 && channel < channelCount) {
      Mix_Volume(channel, mixerVolume(volume));
      ok = true;
    }
  }
  std::string file = channel == kMusicChannel && playingStream ? playingStream->file : "";
  report("FSOUND_SetVolume", std::move(file), volume, ok);
  return ok ? 1 : 0;
}

signed char FSOUND_Stream_Stop(FSOUND_STREAM* stream) {
  bool ok = audioStarted && isLive(streams, stream);
  if (ok) haltStream(stream);
  report("FSOUND_Stream_Stop", streamFile(stream), ok, ok);
  return ok ? 1 : 0;
}

signed char FSOUND_Stream_Close(FSOUND_STREAM* stream) {
  std::string file = streamFile(stream);
  bool ok = audioStarted && isLive(streams, stream);
  if (ok) releaseStream(stream);
  report("FSOUND_Stream_Close", std::move(file), ok, ok);
  return ok ? 1 : 0;
}
