// Which display modes are tried, in which order, and what a switch leaves behind.
#include <allegro.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "App.h"
#include "app/Display.h"
#include "app/DisplaySeam.h"
#include "gfx/Assets.h"

namespace {

// One call to the gfx-mode setter as the fake saw it; width and height default to the window's
// 640x480, so a window attempt is written as just {card, depth}, and the defaulted == compares all
// four fields.
struct Attempt {
  int card;
  int depth;
  int width = 640;
  int height = 480;
  bool operator==(const Attempt&) const = default;
};

// Every call the fake got, in order; tests clear it before the switch whose calls they check.
std::vector<Attempt> attempts;
std::vector<Attempt> accepted;  // the attempts the fake display accepts
OutputSize output{1920, 1080};  // what the fake desktop says of its output

// set_gfx_mode takes no depth, so the fake reads the one set_color_depth left; the virtual sizes
// are ignored. It returns 0 like an accepted mode and -1 for any attempt not listed in accepted.
int fakeSetGfxMode(int card, int width, int height, int, int) {
  Attempt attempt{card, get_color_depth(), width, height};
  attempts.push_back(attempt);
  for (const Attempt& a : accepted)
    if (a == attempt) return 0;
  return -1;
}

OutputSize fakeOutputSize() { return output; }

class DisplayModeTest : public ::testing::Test {
 protected:
  // The fakes' state lives at file scope, so each test starts from an empty record, nothing
  // accepted and a 1920x1080 output; colorDepth is zeroed so a test sees only the depth its own
  // switch chose.
  void SetUp() override {
    attempts.clear();
    accepted.clear();
    output = {1920, 1080};
    setGfxModeSetter(fakeSetGfxMode);
    setOutputSizeReader(fakeOutputSize);
    colorDepth = 0;
  }
  // The seams are unset so later tests reach the real setter, and Allegro's depth goes back to 16
  // after attempts at 32.
  void TearDown() override {
    setGfxModeSetter(nullptr);
    setOutputSizeReader(nullptr);
    releaseDisplay();
    set_color_depth(16);
  }
};

// Full screen is the managed window at the output's size, 16 bits first, then 32.
const Attempt kFullScreen16{GFX_XWINDOWS, 16, 1920, 1080};
const Attempt kFullScreen32{GFX_XWINDOWS, 32, 1920, 1080};
// The full order of full-screen attempts; tests cut prefixes from it for switches that stop early.
const std::vector<Attempt> kAllFullScreenAttempts = {kFullScreen16, kFullScreen32};

TEST_F(DisplayModeTest, TheWindowIsSixteenBits) {
  accepted = {{GFX_XWINDOWS, 16}};
  ASSERT_TRUE(setDisplayMode(640, 480, true));
  EXPECT_EQ(attempts, (std::vector<Attempt>{{GFX_XWINDOWS, 16}}));
  EXPECT_EQ(colorDepth, 16);
  ASSERT_NE(backBuffer, nullptr);
  EXPECT_EQ(backBuffer->w, 640);
  EXPECT_EQ(backBuffer->h, 480);
  EXPECT_EQ(shownLayout(), (FrameLayout{2, 0, 0, 640, 480}));
}

// Nothing is accepted, so the only attempt is refused and no back buffer is left behind.
TEST_F(DisplayModeTest, ARefusedWindowFailsWithoutABackBuffer) {
  EXPECT_FALSE(setDisplayMode(640, 480, true));
  EXPECT_EQ(backBuffer, nullptr);
}

TEST_F(DisplayModeTest, FullScreenStopsAtTheFirstAcceptedDepth) {
  struct Case {
    Attempt accepts;
    size_t attemptsMade;
    int depth;
  };
  // Accepting only 16 bits stops after one attempt; accepting only 32 means 16 was tried and
  // refused first, so two attempts and a depth of 32.
  const Case cases[] = {{kFullScreen16, 1, 16}, {kFullScreen32, 2, 32}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attemptsMade);
    attempts.clear();
    accepted = {c.accepts};
    // Starting each case at 16 shows that the depth comes from the accepted attempt, not from what
    // was there.
    colorDepth = 16;
    ASSERT_TRUE(setDisplayMode(640, 480, false));
    EXPECT_EQ(attempts, std::vector<Attempt>(kAllFullScreenAttempts.begin(),
                                             kAllFullScreenAttempts.begin() + c.attemptsMade));
    EXPECT_EQ(colorDepth, c.depth);
  }
}

TEST_F(DisplayModeTest, FullScreenCoversTheOutputItIsOn) {
  struct Case {
    OutputSize output;
    Attempt asked;  // what an output that does not say its size gets: the picture's own
    FrameLayout shown;
  };
  // 3840x2160 gives scale min(12, 9) = 9, a 2880x2160 picture and x = (3840 - 2880) / 2 = 480;
  // 1280x1024 gives scale 4 and y = (1024 - 960) / 2 = 32; an output of 0x0 asks for 640x480.
  const Case cases[] = {
      {{3840, 2160}, {GFX_XWINDOWS, 16, 3840, 2160}, {9, 480, 0, 2880, 2160}},
      {{1280, 1024}, {GFX_XWINDOWS, 16, 1280, 1024}, {4, 0, 32, 1280, 960}},
      {{0, 0}, {GFX_XWINDOWS, 16, 640, 480}, {2, 0, 0, 640, 480}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output.width);
    attempts.clear();
    output = c.output;
    accepted = {c.asked};
    ASSERT_TRUE(setDisplayMode(640, 480, false));
    EXPECT_EQ(attempts, std::vector<Attempt>{c.asked});
    EXPECT_EQ(shownLayout(), c.shown);
  }
}

// An output smaller than 640x480 makes no attempt at all, and the window's layout stays shown.
TEST_F(DisplayModeTest, AnOutputSmallerThanThePictureIsNoFullScreen) {
  accepted = {{GFX_XWINDOWS, 16}, {GFX_XWINDOWS, 16, 600, 400}, {GFX_XWINDOWS, 32, 600, 400}};
  ASSERT_TRUE(setDisplayMode(640, 480, true));
  attempts.clear();
  output = {600, 400};
  EXPECT_FALSE(setDisplayMode(640, 480, false));
  EXPECT_TRUE(attempts.empty());
  EXPECT_EQ(shownLayout(), (FrameLayout{2, 0, 0, 640, 480}));
}

// The window is made first, so the full-screen switch must replace an existing back buffer.
TEST_F(DisplayModeTest, ASwitchReplacesTheBackBufferAtTheDrawingDepth) {
  accepted = {{GFX_XWINDOWS, 16}, kFullScreen32};
  ASSERT_TRUE(setDisplayMode(640, 480, true));
  ASSERT_TRUE(setDisplayMode(640, 480, false));
  EXPECT_EQ(colorDepth, 32);
  // (The old buffer must be destroyed: the sanitizer build reports it as a leak otherwise.)
  ASSERT_NE(backBuffer, nullptr);
  EXPECT_EQ(backBuffer->w, 640);
  EXPECT_EQ(backBuffer->h, 480);
  // The stretch cannot change depth, so the back buffer stays at drawBuffer's 16 bits.
  EXPECT_EQ(bitmap_color_depth(backBuffer), 16);
}

// After both full-screen depths are refused, the window's buffer pointer and depth are untouched.
TEST_F(DisplayModeTest, AllFullScreenAttemptsRefusedKeepTheOldState) {
  accepted = {{GFX_XWINDOWS, 16}};
  ASSERT_TRUE(setDisplayMode(640, 480, true));
  BITMAP* windowBuffer = backBuffer;
  attempts.clear();
  EXPECT_FALSE(setDisplayMode(640, 480, false));
  EXPECT_EQ(attempts, kAllFullScreenAttempts);
  EXPECT_EQ(backBuffer, windowBuffer);
  EXPECT_EQ(colorDepth, 16);
}

// switchToFullScreen tries both full-screen depths, then the 16-bit window; only when that is
// refused too does the box's text appear.
TEST_F(DisplayModeTest, FullScreenChoiceFallsBackToTheWindowOrGivesUpWithTheBox) {
  const char* box = "Error: Cannot find a suitable graphicmode!";
  struct Case {
    const char* what;
    std::vector<Attempt> accepted;
    bool switched;
  };
  const Case cases[] = {
      {"full screen accepted", {kFullScreen16}, true},
      {"back in the window", {{GFX_XWINDOWS, 16}}, true},
      {"every mode refused", {}, false},
  };
  const char* display = std::getenv("DISPLAY");
  const std::string savedDisplay = display ? display : "";
  unsetenv("DISPLAY");  // the box's text then goes to stderr alone
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    attempts.clear();
    accepted = c.accepted;
    testing::internal::CaptureStderr();
    const bool switched = switchToFullScreen();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(switched, c.switched);
    EXPECT_EQ(err.find(box) != std::string::npos, !c.switched) << err;
    if (!c.switched) {
      std::vector<Attempt> expected = kAllFullScreenAttempts;
      expected.push_back({GFX_XWINDOWS, 16});
      EXPECT_EQ(attempts, expected);
    }
  }
  // DISPLAY is put back only if it was set before the test.
  if (display) setenv("DISPLAY", savedDisplay.c_str(), 1);
}

// The scale is the smaller of width / 320 and height / 240 in whole numbers, and the leftover is
// split evenly with odd pixels rounding down: 959x720 gives min(2, 3) = 2 and x = (959 - 640) / 2
// = 159. Any size below scale 2 in either direction, zero or negative included, gives the empty
// layout.
TEST(FrameLayout, TheLargestWholeScaleThatFitsCentredBetweenBars) {
  struct Case {
    int width, height;
    FrameLayout layout;
  };
  const Case cases[] = {
      // The scale is screen pixels per game pixel (320x240); the window's is 2.
      {640, 480, {2, 0, 0, 640, 480}},
      {800, 600, {2, 80, 60, 640, 480}},
      {959, 720, {2, 159, 120, 640, 480}},
      {960, 719, {2, 160, 119, 640, 480}},
      {960, 720, {3, 0, 0, 960, 720}},
      {1024, 768, {3, 32, 24, 960, 720}},
      {1366, 768, {3, 203, 24, 960, 720}},
      {1600, 900, {3, 320, 90, 960, 720}},
      {1280, 1024, {4, 0, 32, 1280, 960}},
      {1920, 1080, {4, 320, 60, 1280, 960}},
      {2560, 1440, {6, 320, 0, 1920, 1440}},
      {3840, 2160, {9, 480, 0, 2880, 2160}},
      {1080, 1920, {3, 60, 600, 960, 720}},  // a monitor on its side
      // Smaller than the window: no full screen, even where 320x240 itself would fit.
      {639, 480, {}},
      {640, 479, {}},
      {320, 240, {}},
      {1000, 400, {}},
      {0, 0, {}},
      {-640, -480, {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(frameLayout(c.width, c.height), c.layout) << c.width << "x" << c.height;
}

// Each game pixel becomes a 2x2 block: (10, 20) fills (20..21, 40..41), (319, 239) fills the last
// corner, and (22, 40) belongs to the black game pixel (11, 20).
TEST(PresentFrame, StretchesTheFrameTwiceInEachDirection) {
  drawBuffer = create_bitmap_ex(16, 320, 240);
  backBuffer = create_bitmap_ex(16, 640, 480);
  clear_to_color(drawBuffer, makecol16(0, 0, 0));
  clear_to_color(backBuffer, makecol16(255, 255, 255));
  const int red = makecol16(255, 0, 0);
  putpixel(drawBuffer, 10, 20, red);
  putpixel(drawBuffer, 319, 239, red);
  presentFrame();  // no screen in tests: only the stretch runs
  for (auto [x, y] : {std::pair{20, 40}, {21, 41}, {638, 478}, {639, 479}})
    EXPECT_EQ(getpixel(backBuffer, x, y), red) << x << "," << y;
  EXPECT_EQ(getpixel(backBuffer, 22, 40), makecol16(0, 0, 0));
  destroy_bitmap(drawBuffer);
  destroy_bitmap(backBuffer);
  // The globals are nulled so no later test sees freed bitmaps.
  drawBuffer = nullptr;
  backBuffer = nullptr;
}

// Allegro's screen is a memory bitmap here, and presentFrame draws into it at the layout
// setDisplayMode chose.
TEST_F(DisplayModeTest, EachGamePixelIsAWholeBlockBetweenBlackBars) {
  struct Case {
    bool windowed;
    int width, height;  // of the memory bitmap standing in for the screen
    FrameLayout shown;
  };
  const Case cases[] = {
      {false, 1024, 768, {3, 32, 24, 960, 720}},
      {false, 1920, 1080, {4, 320, 60, 1280, 960}},
      {false, 640, 480, {2, 0, 0, 640, 480}},
      {true, 640, 480, {2, 0, 0, 640, 480}},  // back in the window after full screen
  };
  const int red = makecol16(255, 0, 0), blue = makecol16(0, 0, 255);
  drawBuffer = create_bitmap_ex(16, 320, 240);
  clear_to_color(drawBuffer, blue);
  putpixel(drawBuffer, 10, 20, red);
  putpixel(drawBuffer, 319, 239, red);
  // accepted keeps the window and gains each case's size, so the last case can go back to the
  // window after full screen.
  accepted = {{GFX_XWINDOWS, 16}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) +
                 (c.windowed ? " window" : " full screen"));
    // A new screen per case, filled white, so any pixel the present does not touch shows up as
    // neither blue, red nor black.
    screen = create_bitmap_ex(16, c.width, c.height);
    clear_to_color(screen, makecol16(255, 255, 255));
    output = {c.width, c.height};
    accepted.push_back({GFX_XWINDOWS, 16, c.width, c.height});
    ASSERT_TRUE(setDisplayMode(640, 480, c.windowed));
    ASSERT_EQ(shownLayout(), c.shown);
    presentFrame();
    const int s = c.shown.scale, x0 = c.shown.x, y0 = c.shown.y;
    const int right = x0 + c.shown.width, bottom = y0 + c.shown.height;
    // Game pixel (x, y) is the s x s block at (x0 + s x, y0 + s y).
    for (int dy = 0; dy < s; ++dy)
      for (int dx = 0; dx < s; ++dx) {
        // The first red pixel's block starts at (x0 + 10s, y0 + 20s); the last game pixel's block
        // ends at the picture's bottom-right corner.
        EXPECT_EQ(getpixel(screen, x0 + 10 * s + dx, y0 + 20 * s + dy), red) << dx << "," << dy;
        EXPECT_EQ(getpixel(screen, right - s + dx, bottom - s + dy), red) << dx << "," << dy;
      }
    // The points just right of, below and left of the first red block, and the picture's corners,
    // are blue, so each block is exactly s wide.
    for (auto [x, y] : {std::pair{x0 + 11 * s, y0 + 20 * s},
                        {x0 + 10 * s, y0 + 21 * s},
                        {x0 + 10 * s - 1, y0 + 20 * s},
                        {x0, y0},
                        {right - s - 1, bottom - 1}})
      EXPECT_EQ(getpixel(screen, x, y), blue) << x << "," << y;
    // Black bars all round the picture, where there is room for them.
    const int midX = c.width / 2, midY = c.height / 2;
    for (auto [x, y] : {std::pair{x0 - 1, midY},
                        {right, midY},
                        {midX, y0 - 1},
                        {midX, bottom},
                        {0, 0},
                        {c.width - 1, c.height - 1}}) {
      // At 640x480 every bar point falls off the screen or inside the picture, so that case checks
      // no bars.
      const bool inPicture = x >= x0 && x < right && y >= y0 && y < bottom;
      if (x >= 0 && y >= 0 && x < c.width && y < c.height && !inPicture) {
        // Black in 16 bits is 0.
        EXPECT_EQ(getpixel(screen, x, y), 0) << "bar at " << x << "," << y;
      }
    }
    destroy_bitmap(screen);
    screen = nullptr;
  }
  destroy_bitmap(drawBuffer);
  drawBuffer = nullptr;
}

}  // namespace
