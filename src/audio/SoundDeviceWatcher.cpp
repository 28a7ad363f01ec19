// The sound device's own thread, and the deadlines the main thread keeps with it.
#include "audio/SoundDeviceWatcher.h"

#include <SDL.h>

namespace {
constexpr auto kRetryPause = std::chrono::milliseconds(500);
}  // namespace

// Stops any earlier watcher first, waiting without a deadline, then makes a fresh State so the
// attempt count starts again at zero.
void SoundDeviceWatcher::start(std::function<void()> letGo, std::function<bool()> tryOpen) {
  stop();
  state = std::make_shared<State>();
  // The thread holds its own share of State, so a thread left behind after a timed-out stop still
  // has live fields to write to.
  worker = std::thread([shared = state, letGo = std::move(letGo), tryOpen = std::move(tryOpen)] {
    run(*shared, letGo, tryOpen);
    {
      std::lock_guard<std::mutex> hold(shared->lock);
      shared->ended = true;
    }
    shared->progress.notify_all();
    // SDL keeps an error text per thread, freed by itself only on threads it made.
    SDL_TLSCleanup();
  });
}

void SoundDeviceWatcher::run(State& state, const std::function<void()>& letGo,
                             const std::function<bool()>& tryOpen) {
  if (letGo) letGo();
  if (!tryOpen) return;
  std::unique_lock<std::mutex> hold(state.lock);
  while (!state.stopping) {
    // The lock is dropped while tryOpen may hang, so stop can still set stopping and wait on its
    // deadline.
    hold.unlock();
    const bool open = tryOpen();
    hold.lock();
    // opened is set before tries is counted, so a caller who sees the attempt also sees that it
    // succeeded.
    if (open) state.opened.store(true, std::memory_order_release);
    state.tries.fetch_add(1, std::memory_order_release);
    state.progress.notify_all();
    if (open) return;
    state.wake.wait_for(hold, kRetryPause, [&state] { return state.stopping; });
  }
}

void SoundDeviceWatcher::awaitFirstAttempt(Clock::time_point until) {
  std::unique_lock<std::mutex> hold(state->lock);
  state->progress.wait_until(hold, until, [this] {
    // ended counts too: a watcher given no tryOpen makes no attempts and would otherwise be waited
    // for until the deadline.
    return state->ended || state->tries.load(std::memory_order_relaxed) > 0;
  });
}

bool SoundDeviceWatcher::stop(Clock::time_point until) {
  if (!worker.joinable()) return true;
  std::unique_lock<std::mutex> hold(state->lock);
  state->stopping = true;
  state->wake.notify_all();
  const auto ended = [this] { return state->ended; };
  if (until == Clock::time_point::max()) {
    state->progress.wait(hold, ended);
  } else if (!state->progress.wait_until(hold, until, ended)) {
    hold.unlock();
    worker.detach();
    // The stuck thread keeps the old State, and later calls get one it never touches.
    state = std::make_shared<State>();
    return false;
  }
  hold.unlock();
  worker.join();
  return true;
}
