// The thread that does what may wait on a sound server: opening the sound device (a server that
// restarts, is late or hangs) and letting go of one. The game's main thread only ever looks at
// how far it got, or waits for it until a deadline, and leaves a thread that is stuck behind.
#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class SoundDeviceWatcher {
 public:
  using Clock = std::chrono::steady_clock;

  SoundDeviceWatcher() = default;
  // At the process's end: a thread still stuck on its server is not waited for.
  ~SoundDeviceWatcher() { stop(Clock::now() + std::chrono::milliseconds(200)); }
  SoundDeviceWatcher(const SoundDeviceWatcher&) = delete;
  SoundDeviceWatcher& operator=(const SoundDeviceWatcher&) = delete;

  // On the watcher's thread: letGo first, when given, then tryOpen twice a second until it
  // succeeds, when given. SDL's audio and the mixer belong to the watcher until it has ended.
  void start(std::function<void()> letGo, std::function<bool()> tryOpen);
  // True once tryOpen succeeded; the watcher has then ended, and stop() hands the mixer back.
  bool ready() const { return state->opened.load(std::memory_order_acquire); }
  bool running() const { return worker.joinable(); }
  // Attempts finished since the last start, failed or not.
  int attempts() const { return state->tries.load(std::memory_order_acquire); }
  // Waits until the first attempt has finished (or the watcher ended), at most until then.
  void awaitFirstAttempt(Clock::time_point until);
  // Ends the attempts and waits for the work under way until the deadline. False when it did
  // not end by then: the thread is left to itself (to the process's end), and whatever SDL's
  // audio it held must never be touched again.
  bool stop(Clock::time_point until = Clock::time_point::max());

 private:
  struct State {
    std::mutex lock;
    std::condition_variable wake;      // the watcher's: stop asked
    std::condition_variable progress;  // the caller's: an attempt or the whole work ended
    bool stopping = false;
    bool ended = false;
    std::atomic<bool> opened{false};
    std::atomic<int> tries{0};
  };
  static void run(State& state, const std::function<void()>& letGo,
                  const std::function<bool()>& tryOpen);

  std::thread worker;
  // Shared with the thread, so that one left behind never reaches into a watcher that moved on.
  std::shared_ptr<State> state = std::make_shared<State>();
};
