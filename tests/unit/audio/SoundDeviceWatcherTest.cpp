// The watcher's deadlines: work stuck on a sound server (an open or a close that never returns
// while the server is stopped) holds the caller only until its deadline, and the thread left
// behind finishes on its own without reaching into the watcher that moved on.
#include "audio/SoundDeviceWatcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace {
using Clock = SoundDeviceWatcher::Clock;
using std::chrono::milliseconds;

// Work that stays stuck until the test lets the server go on.
struct StoppedServer {
  std::promise<void> goOn;
  std::shared_future<void> resumed = goOn.get_future().share();
  std::atomic<bool> finished{false};
  std::function<void()> stuck() {
    return [this] {
      resumed.wait();
      finished = true;
    };
  }
};

bool within(Clock::time_point since, Clock::duration bound) { return Clock::now() - since < bound; }
}  // namespace

TEST(SoundDeviceWatcher, StuckWorkHoldsTheCallerOnlyUntilItsDeadline) {
  // A close that never returns (letGo), and an open that never returns (tryOpen).
  for (bool stuckOpening : {false, true}) {
    SCOPED_TRACE(stuckOpening ? "stuck opening" : "stuck letting go");
    StoppedServer server;
    SoundDeviceWatcher watcher;
    std::function<bool()> open = [&server] {
      server.stuck()();
      return true;
    };
    if (stuckOpening)
      watcher.start({}, open);
    else
      watcher.start(server.stuck(), [] { return true; });

    auto asked = Clock::now();
    watcher.awaitFirstAttempt(asked + milliseconds(100));
    EXPECT_EQ(watcher.attempts(), 0);
    EXPECT_FALSE(watcher.ready());

    asked = Clock::now();
    EXPECT_FALSE(watcher.stop(asked + milliseconds(100))) << "stuck work counted as ended";
    // Only a hang takes a minute: the deadline itself is no part of the test.
    EXPECT_TRUE(within(asked, std::chrono::minutes(1)));
    EXPECT_FALSE(watcher.running());
    EXPECT_FALSE(watcher.ready()) << "what the left thread does is no longer the caller's";

    // The server goes on: the left thread ends by itself while the watcher starts afresh.
    watcher.start({}, [] { return true; });
    server.goOn.set_value();
    watcher.awaitFirstAttempt(Clock::time_point::max());
    EXPECT_TRUE(watcher.ready()) << "a watcher started afresh does not open";
    EXPECT_TRUE(watcher.stop());
    const auto giveUp = Clock::now() + std::chrono::minutes(1);
    while (!server.finished && Clock::now() < giveUp) std::this_thread::sleep_for(milliseconds(5));
    EXPECT_TRUE(server.finished) << "the thread left behind did not finish its work";
  }
}

TEST(SoundDeviceWatcher, AFailingOpenIsTriedAgainUntilItOpens) {
  std::atomic<int> calls{0};
  SoundDeviceWatcher watcher;
  watcher.start({}, [&calls] { return ++calls >= 3; });
  watcher.awaitFirstAttempt(Clock::time_point::max());
  EXPECT_GE(watcher.attempts(), 1);
  const auto giveUp = Clock::now() + std::chrono::minutes(1);
  while (!watcher.ready() && Clock::now() < giveUp) std::this_thread::sleep_for(milliseconds(10));
  ASSERT_TRUE(watcher.ready());
  EXPECT_TRUE(watcher.stop(Clock::now() + std::chrono::minutes(1)));
  EXPECT_EQ(calls.load(), 3);
  EXPECT_EQ(watcher.attempts(), 3);
}

TEST(SoundDeviceWatcher, StoppingBetweenAttemptsEndsAtOnce) {
  SoundDeviceWatcher watcher;
  watcher.start({}, [] { return false; });
  watcher.awaitFirstAttempt(Clock::time_point::max());
  // In its pause between two attempts: stopping wakes it, far before the deadline.
  EXPECT_TRUE(watcher.stop(Clock::now() + std::chrono::minutes(1)));
  EXPECT_FALSE(watcher.ready());
}
